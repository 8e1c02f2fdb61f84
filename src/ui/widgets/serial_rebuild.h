#pragma once

#include <utility>

namespace qm::ui {

// Runs a screen's rebuild one at a time. A rebuild reads cells, and a cell computed by that read may announce a
// new value whose listener asks for another rebuild: that one runs after the current one ends instead of inside
// it, where it would empty the layout half-way and leave the outer rebuild adding its entries a second time.
class SerialRebuild {
public:
    template <typename Rebuild>
    void run(Rebuild &&rebuild) {
        if (m_running) {
            m_again = true;
            return;
        }
        struct Running {
            bool &flag;
            explicit Running(bool &f) : flag(f) { flag = true; }
            ~Running() { flag = false; }
        } running(m_running);
        do {
            m_again = false;
            rebuild();
        } while (m_again);
    }

private:
    bool m_running = false;
    bool m_again = false;
};

}  // namespace qm::ui
