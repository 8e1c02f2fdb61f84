#pragma once

namespace qm::core {

// A process-wide handle to one object that a layer above installs (the root view's notice bar, router and
// composer launcher). current() is null until it is installed and after it is removed, so callers below can
// reach it without knowing its type's implementation or lifetime.
template <typename T>
class ProcessHandle {
public:
    T *current() const { return m_current; }
    void install(T *object) { m_current = object; }
    // Removes the object only if it is still the installed one.
    void uninstall(T *object) {
        if (m_current == object) {
            m_current = nullptr;
        }
    }

private:
    T *m_current = nullptr;
};

}  // namespace qm::core
