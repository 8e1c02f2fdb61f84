// The reading pane over fixed mail: which messages open, what survives a rebuild, errors per entry, the
// buttons a message offers, reading directions and the re-layout of HTML bodies.

#include "core/theme/reading_tokens.h"
#include "reading_fixture.h"
#include "support/pixels.h"
#include "ui/reading/html_body_view.h"
#include "ui/reading/mail_web_engine.h"
#include "ui/reading/plain_body_view.h"
#include "ui/theme/app_theme.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cmath>

namespace qm::test {
namespace {

using ui::reading::ConversationEntry;

// Reads isOpen() from each entry in the order pane.entries() returns them, so a test can compare
// the whole open pattern of a thread with one QList equality.
QList<bool> openStates(ui::ReadingPane &pane) {
    QList<bool> states;
    for (auto *entry : pane.entries()) {
        states.append(entry->isOpen());
    }
    return states;
}

// Each case gives three messages, and index i of seen, open and messages names the same message:
// the one built in loop pass i, oldest first.
TEST_F(ReadingPaneTest, TheNewestAndEveryUnreadMessageStartOpenOldestFirst) {
    const struct {
        const char *name;
        QList<bool> seen;  // oldest first; the last is the newest
        QList<bool> open;
    } cases[] = {
        {"only the newest unread", {true, true, false}, {false, false, true}},
        {"the middle one unread", {true, false, true}, {false, true, true}},
        {"all read", {true, true, true}, {false, false, true}},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        // A fresh pane per case, and the load counts are cleared, so the per-key counts checked
        // below hold only this case's downloads.
        m_pane.reset();
        m_table->loads.clear();
        QList<domain::MailSummary> messages;
        for (int i = 0; i < tc.seen.size(); ++i) {
            // The fourth argument is std::nullopt for index 0 and the index itself for indexes 1
            // and 2.
            messages.append(message(i + 1, 9 + i, tc.seen[i], i ? std::optional<qint64>(i) : std::nullopt));
            m_table->details.insert(messages.last().key(), plainDetail(messages.last(), QStringLiteral("Hello")));
        }
        useMessages(messages);
        ASSERT_TRUE(waitForOpenEntries());
        QStringList keys;
        for (auto *entry : pane().entries()) {
            keys.append(entry->key());
        }
        // The entries are in the order the messages were built, oldest first, whatever their open
        // state.
        EXPECT_EQ(keys, (QStringList{messages[0].key(), messages[1].key(), messages[2].key()}));
        EXPECT_EQ(openStates(pane()), tc.open);
        // Only open messages are downloaded.
        for (int i = 0; i < messages.size(); ++i) {
            // An open entry is loaded exactly once and a collapsed one never; in "the middle one
            // unread" the counts are 0, 1, 1.
            EXPECT_EQ(m_table->loads.value(messages[i].key()), tc.open[i] ? 1 : 0) << i;
        }
    }
}

// The 300-line bodies make the column tall enough to scroll past 400 pixels. The first message is
// read and older, so it starts collapsed and is opened by hand.
TEST_F(ReadingPaneTest, OpenEntriesSurviveRebuildsAndAnotherThreadStartsAtTheTop) {
    const auto first = message(1, 9, true);
    const auto second = message(2, 10, true, 1);
    const auto other = message(3, 8, true);
    QStringList lines;
    for (int i = 0; i < 300; ++i) {
        lines.append(QStringLiteral("Line %1").arg(i));
    }
    for (const auto &m : {first, second, other}) {
        m_table->details.insert(m.key(), plainDetail(m, lines.join(u'\n')));
    }
    useMessages({second, first, other});
    // This opening by hand is the state that must outlive the list change below.
    pane().entry(first.key())->setOpen(true);
    ASSERT_TRUE(waitForOpenEntries());
    ConversationEntry *kept = pane().entry(first.key());
    ASSERT_TRUE(kept->messageView());
    QScrollBar *bar = pane().scrollArea()->verticalScrollBar();
    // Waits for the layout first; otherwise setValue(400) would be clamped to a smaller maximum,
    // and the later check for 400 would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 400; }));
    bar->setValue(400);

    // The list changes (the older message is flagged): same widgets, still open, not downloaded again.
    m_graph->controller(app::messageListProvider).patch({first.key()}, [](const domain::MailSummary &s) {
        domain::MailSummary flagged = s;
        flagged.isFlagged = true;
        return flagged;
    });
    // The same pointer means the entry widget was kept, not built again.
    EXPECT_EQ(pane().entry(first.key()), kept);
    EXPECT_TRUE(kept->isOpen());
    EXPECT_TRUE(kept->summary().isFlagged);
    // Still one load: the patch did not fetch the body again.
    EXPECT_EQ(m_table->loads.value(first.key()), 1);
    // The scroll position is kept too.
    EXPECT_EQ(bar->value(), 400);

    // Selecting a different thread replaces the entries and sends the scroll bar back to 0.
    m_graph->controller(app::selectedThreadKeyProvider).select(domain::MailThread({other}));
    ASSERT_EQ(pane().entries().size(), 1);
    EXPECT_EQ(pane().entries()[0]->key(), other.key());
    EXPECT_EQ(bar->value(), 0);

    // Back again: the first message starts collapsed once more and downloads again when opened.
    m_graph->controller(app::selectedThreadKeyProvider).select(domain::MailThread({second, first}));
    // {false, true} in oldest-first order: the first message is collapsed again and only the
    // newest is open.
    EXPECT_EQ(openStates(pane()), (QList<bool>{false, true}));
}

// No detail is stored for the older message. The test expects its entry alone to show the error
// and the retry button, while the newer one opens normally. Both are unread, so both start open.
TEST_F(ReadingPaneTest, ALoadErrorStaysInItsEntryAndTryAgainLoadsAgain) {
    const auto older = message(1, 9, false);
    const auto newer = message(2, 10, false, 1);
    m_table->details.insert(newer.key(), plainDetail(newer, QStringLiteral("Fine")));
    useMessages({newer, older});
    ASSERT_TRUE(waitForOpenEntries());
    ConversationEntry *failed = pane().entry(older.key());
    auto *retry = failed->findChild<QPushButton *>(QStringLiteral("retryButton"));
    ASSERT_TRUE(retry);
    // findChild returns the first QLabel under the entry, so this relies on the error text being
    // that label.
    EXPECT_EQ(failed->findChild<QLabel *>()->text(), QStringLiteral("Couldn't open this email."));
    EXPECT_EQ(retry->text(), QStringLiteral("Try again"));
    EXPECT_TRUE(pane().entry(newer.key())->messageView());

    // A detail stored before the click lets the second attempt succeed. The count of 2 covers both
    // the failed load and the retried one.
    m_table->details.insert(older.key(), plainDetail(older, QStringLiteral("Now it loads")));
    retry->click();
    ASSERT_TRUE(waitUntil([&] { return failed->messageView() != nullptr; }));
    EXPECT_EQ(m_table->loads.value(older.key()), 2);
}

// The QPointer turns null once the web view is deleted, and MailPages counts live pages, so
// together they show the page was released, not just hidden.
TEST_F(ReadingPaneTest, CollapsingDropsTheWebPage) {
    const auto m = message(1, 9, true);
    m_table->details.insert(m.key(), htmlDetail(m, QStringLiteral("<p>Hello</p>")));
    useMessages({m});
    ASSERT_TRUE(waitForOpenEntries());
    ConversationEntry *entry = pane().entries().value(0);
    ASSERT_TRUE(entry && entry->messageView() && entry->messageView()->htmlBody());
    QPointer<QWebEngineView> web = entry->messageView()->htmlBody()->webView();
    const int pages = ui::reading::MailPages::instance().count();

    QWidget *header = entry->messageView()->findChild<QWidget *>(QStringLiteral("messageHeader"));
    // A click at x = 300 near the top of the header collapses the message.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(300, 5));
    ASSERT_TRUE(waitUntil([&] { return !entry->isOpen(); }));
    EXPECT_TRUE(web.isNull());
    // One page fewer than before collapsing.
    EXPECT_EQ(ui::reading::MailPages::instance().count(), pages - 1);
    EXPECT_EQ(entry->messageView(), nullptr);
}

// Reply all is expected when To and Cc together hold at least two people. The To and Cc lines
// exist only when their list is non-empty.
TEST_F(ReadingPaneTest, ReplyAllNeedsTwoRecipientsAndAttachmentsShowTheirSize) {
    const domain::MailPerson a{QStringLiteral("a@example.org"), std::nullopt};
    const domain::MailPerson b{QStringLiteral("b@example.org"), QStringLiteral("Bea")};
    const struct {
        const char *name;
        QList<domain::MailPerson> to;
        QList<domain::MailPerson> cc;
        bool replyAll;
    } cases[] = {
        {"one in To", {a}, {}, false},
        {"two in To", {a, b}, {}, true},
        {"one each", {a}, {b}, true},
        {"nobody", {}, {}, false},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        m_pane.reset();
        const auto m = message(1, 9, true);
        auto detail = plainDetail(m, QStringLiteral("x"));
        detail.to = tc.to;
        detail.cc = tc.cc;
        // Only the attachment whose second value is "2" has a size. It shows as "plan.pdf · 1.0
        // MB" (1048576 bytes). The unnamed one shows "attachment" with no size part.
        detail.attachments = {{QStringLiteral("plan.pdf"), QStringLiteral("2")}, {QString(), QStringLiteral("3")}};
        detail.attachmentSizes.insert(QStringLiteral("2"), 1048576);
        m_table->details.insert(m.key(), detail);
        useMessages({m});
        ASSERT_TRUE(waitForOpenEntries());
        auto *view = pane().entries()[0]->messageView();
        EXPECT_EQ(view->findChild<QPushButton *>(QStringLiteral("replyAllButton")) != nullptr, tc.replyAll);
        EXPECT_EQ(view->findChild<QWidget *>(QStringLiteral("toLine")) != nullptr, !tc.to.isEmpty());
        EXPECT_EQ(view->findChild<QWidget *>(QStringLiteral("ccLine")) != nullptr, !tc.cc.isEmpty());
        QStringList chips;
        for (auto *chip : view->findChildren<QToolButton *>(QStringLiteral("attachmentChip"))) {
            chips.append(chip->text());
        }
        EXPECT_EQ(chips, (QStringList{QStringLiteral("plan.pdf · 1.0 MB"), QStringLiteral("attachment")}));
    }
}

// Body direction comes from the text. The subject label's direction comes from the subject text,
// but which side it sits on follows the UI language. For example, an English subject in the Arabic
// UI is left-to-right yet aligned right.
TEST_F(ReadingPaneTest, BodiesAndSubjectsReadInTheirOwnDirection) {
    const QString arabic = QStringLiteral("مرحبا بك في الاجتماع");
    // The style block's Latin letters come before the Arabic paragraph, so the direction must be
    // taken from the shown text, not from the first letters in the markup.
    const QString latinCssArabicText =
        QStringLiteral("<style>body{font-family:Arial} .a{color:red}</style><p>") + arabic + QStringLiteral("</p>");
    const struct {
        const char *name;
        l10n::Language ui;
        QString subject;
        std::optional<QString> plain;
        std::optional<QString> html;
        Qt::LayoutDirection body;
        Qt::LayoutDirection subjectDirection;
        Qt::Alignment subjectSide;
        // Of each paragraph with letters, when they differ from the body's.
        QList<Qt::LayoutDirection> paragraphs = {};
    } cases[] = {
        {"Arabic plain text in the English UI", l10n::Language::en, QStringLiteral("Meeting"), arabic, std::nullopt,
         Qt::RightToLeft, Qt::LeftToRight, Qt::AlignLeft},
        {"English subject in the Arabic UI", l10n::Language::ar, QStringLiteral("Meeting"), QStringLiteral("See you"),
         std::nullopt, Qt::LeftToRight, Qt::LeftToRight, Qt::AlignRight},
        {"Latin CSS before Arabic text", l10n::Language::en, arabic, std::nullopt, latinCssArabicText, Qt::RightToLeft,
         Qt::RightToLeft, Qt::AlignLeft},
        {"digits only take the UI's direction", l10n::Language::ar, QStringLiteral("2026"), QStringLiteral("12 34"),
         std::nullopt, Qt::RightToLeft, Qt::RightToLeft, Qt::AlignRight},
        {"an Arabic paragraph in an English mail",
         l10n::Language::en,
         QStringLiteral("Meeting"),
         QStringLiteral("Hello team,\n\n") + arabic + QStringLiteral("\n2026\nThanks"),
         std::nullopt,
         Qt::LeftToRight,
         Qt::LeftToRight,
         Qt::AlignLeft,
         {Qt::LeftToRight, Qt::RightToLeft, Qt::LeftToRight, Qt::LeftToRight}},
        {"an English paragraph in an Arabic mail",
         l10n::Language::ar,
         arabic,
         arabic + QStringLiteral("\nSee you at 10"),
         std::nullopt,
         Qt::RightToLeft,
         Qt::RightToLeft,
         Qt::AlignRight,
         {Qt::RightToLeft, Qt::LeftToRight}},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        m_pane.reset();
        auto m = message(1, 9, true);
        m.subject = tc.subject;
        // Starts from an empty plain body, then sets plainText and html from the case, so each
        // case picks which bodies exist.
        auto detail = plainDetail(m, QString());
        detail.plainText = tc.plain;
        detail.html = tc.html;
        m_table->details.insert(m.key(), detail);
        // The second argument sets the UI language the pane is built under.
        useMessages({m}, tc.ui);
        ASSERT_TRUE(waitForOpenEntries());
        auto *view = pane().entries()[0]->messageView();
        EXPECT_EQ(view->bodyDirection(), tc.body);
        if (auto *plain = view->findChild<ui::reading::PlainBodyView *>()) {
            const QTextOption option = plain->document()->defaultTextOption();
            EXPECT_EQ(option.textDirection(), tc.body);
            // Only the horizontal alignment bits are compared: a right-to-left body is aligned
            // right, any other is aligned left.
            EXPECT_EQ(option.alignment() & (Qt::AlignLeft | Qt::AlignRight),
                      tc.body == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
            QList<Qt::LayoutDirection> paragraphs;
            // Blank blocks are skipped. So "Hello team,\n\n…" yields four paragraphs: the
            // greeting, the Arabic line, "2026" and "Thanks". Digits alone take the body's
            // left-to-right direction.
            for (QTextBlock block = plain->document()->begin(); block.isValid(); block = block.next()) {
                if (!block.text().trimmed().isEmpty())
                    paragraphs.append(block.textDirection());
            }
            // Cases without a paragraphs list skip this check.
            if (!tc.paragraphs.isEmpty()) {
                EXPECT_EQ(paragraphs, tc.paragraphs);
            }
        }
        // The subject label belongs to the pane, not to the message view.
        auto *subject = pane().findChild<QLabel *>(QStringLiteral("threadSubject"));
        EXPECT_EQ(subject->layoutDirection(), tc.subjectDirection);
        EXPECT_EQ(subject->alignment() & (Qt::AlignLeft | Qt::AlignRight), tc.subjectSide);
    }
}

// generation() counts fresh layouts after the first render. A width change of 4 pixels or less
// from the last layout is ignored. A larger one is laid out once, after the width has stayed still
// for 150 ms.
TEST_F(ReadingPaneTest, AnHtmlBodyIsLaidOutAfreshOnlyAfterTheWidthSettlesByMoreThanFourPixels) {
    ui::reading::HtmlBodyView view(app::display::sanitizeMailHtml(u"<p>Hello</p>"), {}, false, Qt::LeftToRight);
    view.resize(500, 100);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.isRendered(); }));
    ASSERT_EQ(view.generation(), 0);

    // 503 is 3 pixels from the laid-out 500, so no layout is scheduled.
    view.resize(503, 100);  // 3 pixels: nothing
    QTest::qWait(250);
    EXPECT_EQ(view.generation(), 0);

    // The second resize 100 ms later restarts the 150 ms wait. So 200 ms after the first change
    // nothing has happened yet, and then exactly one layout follows for 520.
    view.resize(513, 100);  // 10 pixels: once, 150 ms after the last change
    QTest::qWait(100);
    view.resize(520, 100);
    QTest::qWait(100);
    EXPECT_EQ(view.generation(), 0);
    ASSERT_TRUE(waitUntil([&] { return view.generation() == 1; }, std::chrono::milliseconds(1000)));
    QTest::qWait(250);
    EXPECT_EQ(view.generation(), 1);

    // 522 is within 4 pixels of 520, the last laid-out width, so the layout that 540 started is
    // dropped.
    view.resize(540, 100);  // moving back within 4 pixels of the last layout cancels the pending one
    view.resize(522, 100);
    QTest::qWait(250);
    EXPECT_EQ(view.generation(), 1);
}

// A page wider than the 500-pixel view is zoomed out until its content fits, but never below
// htmlMinZoom. Widening the view restores zoom 1.
TEST_F(ReadingPaneTest, APageWiderThanThePaneIsScaledDownToFitAndBackWhenThePaneWidens) {
    const struct {
        const char *name;
        int pageWidth;  // CSS pixels the mail insists on; 0 for text that wraps
        double zoom;    // expected at a 500-pixel view: 1, or 0 for "below 1, above the floor"
    } cases[] = {
        {"text that wraps", 0, 1.0},
        {"a 600-pixel newsletter", 600, 0.0},
        {"a 3000-pixel table stops at the floor", 3000, core::theme::reading::htmlMinZoom},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A table with a fixed width attribute forces the page width. The paragraph wraps to any
        // width.
        const QString html = c.pageWidth
                                 ? QStringLiteral("<table width=\"%1\"><tr><td>Wide</td></tr></table>").arg(c.pageWidth)
                                 : QStringLiteral("<p>Hello there</p>");
        ui::reading::HtmlBodyView view(app::display::sanitizeMailHtml(html), {}, false, Qt::LeftToRight);
        view.resize(500, 100);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return view.isRendered(); }));
        QWebEnginePage *page = view.webView()->page();
        // Waits 300 ms before each reading, so a re-fit still pending has time to apply.
        const auto settled = [&] {
            QTest::qWait(300);
            return page->zoomFactor();
        };
        // Exact targets are checked within 0.01. The newsletter case only needs a zoom under 0.99
        // whose content width fits the view within 1 pixel.
        if (c.zoom == 1.0 || c.zoom == core::theme::reading::htmlMinZoom) {
            EXPECT_TRUE(waitUntil([&] { return std::abs(settled() - c.zoom) < 0.01; })) << page->zoomFactor();
        } else {
            EXPECT_TRUE(waitUntil([&] {
                return settled() < 0.99 && page->contentsSize().width() <= view.webView()->width() + 1;
            })) << page->zoomFactor()
                << " " << page->contentsSize().width();
            EXPECT_GT(page->zoomFactor(), core::theme::reading::htmlMinZoom);
            // Wide enough again: the page is shown at its own size.
            view.resize(1000, 100);
            EXPECT_TRUE(waitUntil([&] { return std::abs(settled() - 1.0) < 0.01; })) << page->zoomFactor();
        }
    }
}

// With m_serviceFails set, the archive action is expected to fail. The button must become enabled
// again, and m_closed must stay 0, because the thread is left only after a success.
TEST_F(ReadingPaneTest, AFailedActionFreesTheToolbarAgain) {
    m_serviceFails = true;
    const auto only = message(1, 9, true);
    m_table->details.insert(only.key(), plainDetail(only, QStringLiteral("Hello")));
    useMessages({only});
    QToolButton *archive = pane().toolbarButton(domain::MailAction::archive);
    ASSERT_NE(archive, nullptr);
    ASSERT_TRUE(archive->isEnabled());
    archive->click();
    ASSERT_TRUE(waitUntil([&] { return archive->isEnabled(); })) << "the running flag stays set after the failure";
    EXPECT_EQ(m_closed, 0) << "only an action that worked leaves the thread";
}

// Clearing the selection shows the placeholder. Its text must change after the UI language
// changes.
TEST_F(ReadingPaneTest, ThePlaceholderFollowsTheLanguage) {
    const auto m = message(1, 9, true);
    useMessages({m});
    m_graph->controller(app::selectedThreadKeyProvider).select(std::nullopt);
    auto *placeholder = pane().findChild<QWidget *>(QStringLiteral("readingPlaceholder"));
    ASSERT_TRUE(placeholder->isVisible());
    QStringList texts;
    for (auto *label : placeholder->findChildren<QLabel *>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Select an email to read it")));
    m_graph->controller(app::uiLanguageProvider).set(l10n::Language::ar);
    // The new language is set first, then a LanguageChange event is sent by hand so the pane
    // re-reads its texts.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&pane(), &change);
    texts.clear();
    for (auto *label : placeholder->findChildren<QLabel *>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("اختر رسالة لقراءتها")));
}

// Counts the pixels whose rgb() equals the color's. QColor::rgb() always reports alpha as opaque,
// so transparency is not compared.
int pixelsOf(const QImage &image, const QColor &color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y).rgb() == color.rgb();
    return n;
}

// The pane is built once, then dark and light looks are applied in turn. After each switch the
// chip icon's ink, the placeholder icon and the banner background must use that look's colors.
TEST_F(ReadingPaneTest, IconsAndTheImagesBannerFollowASwitchOfLook) {
    const auto m = message(1, 9, true);
    auto detail = plainDetail(m, QStringLiteral("x"));
    detail.attachments = {{QStringLiteral("plan.pdf"), QStringLiteral("2")}};
    m_table->details.insert(m.key(), detail);
    useMessages({m});
    ASSERT_TRUE(waitForOpenEntries());
    auto *view = pane().entries()[0]->messageView();
    auto *chip = view->findChild<QToolButton *>(QStringLiteral("attachmentChip"));
    auto *banner = view->findChild<QWidget *>(QStringLiteral("imagesBanner"));
    auto *placeholder = pane().findChild<QWidget *>(QStringLiteral("placeholderIcon"));
    ASSERT_TRUE(chip && banner && placeholder);
    // Shown by hand so the banner can be grabbed even with no remote images.
    banner->show();
    // The pane was built under the look in force; each switch afterwards must show in what it draws.
    for (const auto brightness : {core::theme::Brightness::dark, core::theme::Brightness::light}) {
        SCOPED_TRACE(brightness == core::theme::Brightness::dark ? "dark" : "light");
        // Events are processed after apply so the widgets take the new look before anything is
        // grabbed.
        const auto theme = ui::AppTheme::of(brightness);
        theme.apply(*qApp);
        QApplication::processEvents();
        EXPECT_EQ(inkOf(chip->icon().pixmap(chip->iconSize()).toImage()).rgb(),
                  ui::toQColor(theme.scheme().onSurface).rgb());
        // More than 20 pixels in the exact color shows the icon is drawn in onSurfaceVariant, not
        // merely present.
        EXPECT_GT(pixelsOf(placeholder->grab().toImage(), ui::toQColor(theme.scheme().onSurfaceVariant)), 20);
        const QImage strip = banner->grab().toImage();
        // Row 1 at half the width is read as the banner's background.
        EXPECT_EQ(strip.pixelColor(strip.width() / 2, 1).rgb(), ui::toQColor(theme.scheme().infoContainer).rgb());
    }
}

}  // namespace
}  // namespace qm::test
