#include "core/memory/page_release.h"

#include <algorithm>
#include <cstdint>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qm::core {

namespace {

// Small releases cost a system call each and give back little.
constexpr std::uintptr_t kMinimumRelease = 256 * 1024;

}  // namespace

void PageRelease::upTo(const char *reached) {
#ifdef Q_OS_LINUX
    static const auto pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
    reached = std::min(reached, m_end);
    const auto from = (reinterpret_cast<std::uintptr_t>(m_from) + pageSize - 1) & ~(pageSize - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(reached) & ~(pageSize - 1);
    if (to <= from || (to - from < kMinimumRelease && reached != m_end)) {
        return;
    }
    // Private anonymous memory: the pages are dropped now and come back as zeros if ever touched again.
    if (madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED) == 0) {
        m_from = reinterpret_cast<const char *>(to);
    }
#else
    Q_UNUSED(reached);
#endif
}

}  // namespace qm::core
