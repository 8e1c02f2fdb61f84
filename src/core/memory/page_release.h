#pragma once

#include <QtGlobal>

namespace qm::core {

// Gives the memory of bytes that are read once back to the system while they are being read, so that a large
// input and what is made of it are not both held in full. Only the whole pages between `begin` and the point
// reached so far go back; afterwards they read as zeros (on systems that cannot do this, nothing happens and
// the bytes stay). Only for memory its owner will not read again and that nobody else holds.
class PageRelease {
public:
    PageRelease(const char *begin, const char *end) : m_from(begin), m_end(end) {}

    // Everything before `reached` has been read for the last time.
    void upTo(const char *reached);
    void all() { upTo(m_end); }

private:
    const char *m_from;
    const char *m_end;
};

}  // namespace qm::core
