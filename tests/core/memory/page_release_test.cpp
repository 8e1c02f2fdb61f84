// Giving back the pages of bytes read once: whole pages inside the range only, never a byte outside it.

#include "core/memory/page_release.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using qm::core::PageRelease;

TEST(PageRelease, GivesBackWholePagesInsideTheRangeOnly) {
    const qsizetype page = sysconf(_SC_PAGESIZE);
    struct Case {
        const char *name;
        qsizetype begin;
        qsizetype end;
        qsizetype step;  // how far each upTo() reaches beyond the last
    };
    const Case cases[] = {
        {"oneCallOverAll", 100, 3 * 1024 * 1024 + 5, 0},
        {"smallStepsOffPageEdges", page / 2 + 3, 2 * 1024 * 1024 - 7, 64 * 1024 + 11},
        {"shorterThanAPage", 10, page - 10, 0},
        {"betweenPageEdgesExactly", page, 200 * page, 3 * page},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray buffer(4 * 1024 * 1024, 'x');
        const char *base = buffer.constData();
        PageRelease release(base + c.begin, base + c.end);
        if (c.step > 0) {
            // Each upTo() reaches step bytes further, starting at begin; the final partial step is
            // left to all().
            for (qsizetype reached = c.begin; reached < c.end; reached += c.step) {
                release.upTo(base + reached);
            }
        }
        release.all();
        // Rounds an offset down to the start of its page, relative to base. This needs the page
        // size to be a power of two.
        const auto pageStart = [&](qsizetype offset) {
            return (quintptr(base + offset) & ~quintptr(page - 1)) - quintptr(base);
        };
        // Rounds begin up to a page start. For example, with base on a page edge and a page of
        // 4096, begin 100 gives 4096.
        const qsizetype firstWhole = pageStart(c.begin + page - 1);
        // Rounds end down, so a partly covered last page counts as outside.
        const qsizetype lastWhole = pageStart(c.end);
        qsizetype outsideChanged = 0;
        qsizetype insideKept = 0;
        for (qsizetype i = 0; i < buffer.size(); ++i) {
            const bool inside = i >= firstWhole && i < lastWhole;
            if (!inside && base[i] != 'x') {
                ++outsideChanged;
            }
#ifdef Q_OS_LINUX
            if (inside && base[i] != '\0') {
                ++insideKept;
            }
#endif
        }
        EXPECT_EQ(outsideChanged, 0);
        EXPECT_EQ(insideKept, 0);
    }
}

}  // namespace
