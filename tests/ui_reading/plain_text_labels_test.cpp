// Text that comes from outside (subjects, names, addresses, folder and file names) is never rich text: one
// hostile value fed through every screen that shows such text, then every label and tooltip checked.

#include "reading_fixture.h"
#include "ui/compose/compose_screen.h"
#include "ui/widgets/notice_bar.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// The "<b>x" prefix is the marker every check below searches for, so any label or tooltip that
// received this value can be found by it.
const QString kHostile = QStringLiteral("<b>x</b><img src=\"http://127.0.0.1:9/y.png\">");

// Every label that shows the value shows it as written; no tooltip hands it to the rich-text engine as is.
void expectPlain(QWidget &root, const char *screen) {
    SCOPED_TRACE(screen);
    int shown = 0;
    for (QLabel *label : root.findChildren<QLabel *>()) {
        // A label's text() returns the string as it was set, whatever its format, so the marker
        // finds the label and the format must be checked separately.
        if (label->text().contains(QStringLiteral("<b>x"))) {
            ++shown;
            // Qt::AutoText fails here too, because it lets Qt guess rich text from the tags.
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
    }
    // Any tooltip still holding the raw marker fails; one that shows an escaped form passes, since
    // the marker no longer appears.
    for (QWidget *widget : root.findChildren<QWidget *>()) {
        EXPECT_FALSE(widget->toolTip().contains(QStringLiteral("<b>x"))) << widget->objectName().toStdString();
    }
    // Keeps the test from passing vacuously when a screen never displayed the value.
    EXPECT_GT(shown, 0) << "the value reached no label";
}

using PlainTextLabelsTest = ReadingPaneTest;

TEST_F(PlainTextLabelsTest, OutsideTextIsPlainTextOnEveryScreen) {
    auto summary = message(1, 9, true);
    summary.subject = kHostile;
    // Both the address and the display name carry the value, so either way the sender is shown
    // gets checked.
    summary.from = domain::MailPerson{kHostile + QStringLiteral("@example.org"), kHostile};
    auto detail = htmlDetail(summary, QStringLiteral("<p>body</p>"));
    detail.to = {domain::MailPerson{QStringLiteral("r@example.org"), kHostile},
                 domain::MailPerson{QStringLiteral("s@example.org"), kHostile}};
    detail.cc = {domain::MailPerson{QStringLiteral("c@example.org"), kHostile}};
    detail.attachments = {domain::MailAttachment{kHostile + QStringLiteral(".pdf"), QStringLiteral("2")}};
    m_table->details.insert(summary.key(), detail);
    useMessages({summary});

    // Holds the composer and notice windows alive after build returns, because expectPlain
    // inspects them afterwards.
    std::vector<std::unique_ptr<QWidget>> owned;
    const struct {
        const char *name;
        std::function<QWidget *()> build;
    } screens[] = {
        {"reading pane and message view",
         [&]() -> QWidget * {
             auto &shown = pane();
             // EXPECT rather than ASSERT, so a failed wait still lets the remaining screens be
             // checked.
             EXPECT_TRUE(waitForOpenEntries());
             return &shown;
         }},
        {"composer",
         [&]() -> QWidget * {
             domain::ComposeDraft draft;
             draft.kind = domain::DraftKind::reply;
             draft.subject = kHostile;
             draft.to = {QStringLiteral("r@example.org")};
             draft.quoted = domain::QuotedMessage{kHostile, kHostile, std::nullopt};
             draft.attachments = {
                 domain::DraftAttachment{kHostile + QStringLiteral(".txt"), std::make_shared<const QByteArray>("x")}};
             auto screen = std::make_unique<ui::ComposeScreen>(*m_graph, draft, QStringList{kHostile});
             screen->resize(900, 700);
             screen->show();
             owned.push_back(std::move(screen));
             return owned.back().get();
         }},
        {"notice",
         [&]() -> QWidget * {
             auto window = std::make_unique<QWidget>();
             window->resize(600, 400);
             // Parented to the window, so the window's findChildren reaches the bar's labels and
             // the bar is destroyed with it.
             auto *bar = new ui::NoticeBar(window.get());
             window->show();
             // The value sits in the middle of the text, so the check relies on a substring match
             // rather than exact equality.
             bar->show(app::Notice{QStringLiteral("Saved ") + kHostile, std::chrono::seconds{10}, std::nullopt});
             owned.push_back(std::move(window));
             return owned.back().get();
         }},
    };
    // Each screen is built just before it is checked, in the order listed.
    for (const auto &screen : screens) {
        expectPlain(*screen.build(), screen.name);
    }
}

}  // namespace
}  // namespace qm::test
