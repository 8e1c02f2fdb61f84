// The reading pane by keyboard: a collapsed message opens with Enter or Space and keeps the focus in the
// conversation; "Show images" hides its own button without throwing the focus out of the message.

#include "counting_http_server.h"
#include "reading_fixture.h"

#include <QPushButton>
#include <QTest>

namespace qm::test {
namespace {

TEST_F(ReadingPaneTest, CollapsedMessagesOpenFromTheKeyboard) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Enter" : "Space");
        m_pane.reset();
        const auto older = message(1, 9, true);
        const auto newer = message(2, 10, false, 1);
        for (const auto &m : {older, newer})
            m_table->details.insert(m.key(), plainDetail(m, QStringLiteral("Hello")));
        useMessages({older, newer});
        ASSERT_TRUE(waitForOpenEntries());
        QApplication::setActiveWindow(&pane());
        auto *collapsed = pane().entries().first();
        ASSERT_FALSE(collapsed->isOpen());
        EXPECT_TRUE(collapsed->focusPolicy() & Qt::TabFocus);
        collapsed->setFocus(Qt::TabFocusReason);
        QTest::keyClick(collapsed, key);
        EXPECT_TRUE(collapsed->isOpen());
        ASSERT_TRUE(waitForOpenEntries());
        // The focus went on into the opened message, not back to the window's first stop.
        QWidget *focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && collapsed->isAncestorOf(focus));
    }
}

TEST_F(ReadingPaneTest, ShowImagesKeepsTheFocusInTheMessage) {
    CountingHttpServer server;
    const auto m = message(1, 9, true);
    m_table->details.insert(
        m.key(),
        htmlDetail(m,
                   QStringLiteral("<p>Hi</p><img src=\"%1/logo.png\" width=\"10\" height=\"10\">").arg(server.base())));
    useMessages({m});
    ASSERT_TRUE(waitForOpenEntries());
    QApplication::setActiveWindow(&pane());
    auto *view = pane().entries().first()->messageView();
    auto *button = view->findChild<QPushButton *>(QStringLiteral("showImagesButton"));
    ASSERT_TRUE(button);
    ASSERT_TRUE(waitUntil([button] { return button->isVisible(); }));
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_TRUE(view->showsImages());
    QWidget *focus = QApplication::focusWidget();
    EXPECT_TRUE(focus && view->isAncestorOf(focus)) << (focus ? focus->objectName().toStdString() : "none");
}

}  // namespace
}  // namespace qm::test
