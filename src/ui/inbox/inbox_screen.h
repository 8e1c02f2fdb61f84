#pragma once

#include "core/graph/graph.h"
#include "domain/models/mail_action.h"
#include "domain/models/mail_thread.h"
#include "domain/models/pane_widths.h"
#include "ui/inbox/inbox_layout.h"
#include "ui/inbox/shortcut_table.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;
class QToolButton;

namespace qm::ui {

class Router;

namespace inbox {
class FolderPane;
class MessageListPane;
class PaneResizer;
class Drawer;
}  // namespace inbox

// The mail window at "/home": folder pane, conversation list and reading pane side by side from 840 pixels of
// width on, otherwise the list alone with the folders in a drawer and the reading pane on a pushed page.
class InboxScreen : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // The reading pane; `close` leaves the narrow layout's reading page. Default: the empty-pane placeholder.
        std::function<QWidget *(QWidget *parent, std::function<void()> close)> readingPane;
        std::function<void(QWidget *parent)> openSwipeSettings;
        std::function<void(QWidget *parent)> openSignature;
        // Ctrl+Q: ends the client (sending what still waits). Unset: the key does nothing.
        std::function<void()> quit;
    };

    InboxScreen(graph::Graph &graph, Router &router, Options options, QWidget *parent = nullptr);
    ~InboxScreen() override;

    bool isNarrow() const { return m_narrow; }
    inbox::FolderPane *folderPane() const { return m_folders; }
    inbox::MessageListPane *listPane() const { return m_list; }
    QWidget *readingPane() const { return m_reading; }
    // Wide layout: the two handles and the widths in use.
    inbox::PaneResizer *foldersResizer() const { return m_resizer1; }
    inbox::PaneResizer *listResizer() const { return m_resizer2; }
    const domain::PaneWidths &paneWidths() const { return m_widths; }
    // Narrow layout: the drawer and the reading page.
    bool isDrawerOpen() const;
    void openDrawer();
    void closeDrawer();
    bool isReadingPageOpen() const;
    QToolButton *newEmailButton() const { return m_narrow ? m_fab : nullptr; }

    // Selects the conversation (and in the narrow layout opens the reading page).
    void openThread(const domain::MailThread &thread);
    // What a key of the shortcut table does here.
    void trigger(inbox::ShortcutAction action);
    // The keyboard stops in Tab order: the panes in reading order, each pane's own stops in its order.
    QList<QWidget *> tabStops() const;

Q_SIGNALS:
    // V: move the selected conversation to another folder.
    void moveRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void placeFab();
    void build();
    void buildWide();
    void buildNarrow();
    void switchLayout(bool narrow);
    void relayoutWide();
    void saveWidths();
    void showRequested(const std::optional<QString> &key);
    void openReadingPage();
    void closeReadingPage();
    void act(domain::MailAction action);
    void bindShortcuts();
    void escape();
    void focusReadingPane();
    void compose();
    void retranslate();
    QWidget *makeReadingPane(QWidget *parent, std::function<void()> close);

    graph::Graph &m_graph;
    Router &m_router;
    Options m_options;
    graph::Subscription m_opener;
    bool m_narrow = true;
    bool m_built = false;
    bool m_shownOnce = false;
    bool m_enterOnList = false;  // the list's open request comes from Enter, not a click
    domain::PaneWidths m_widths;
    inbox::WideWidths m_pass;

    QStackedWidget *m_modes = nullptr;  // the wide and the narrow layout
    inbox::FolderPane *m_folders = nullptr;
    inbox::MessageListPane *m_list = nullptr;
    QWidget *m_reading = nullptr;
    // Wide: the panes side by side.
    QWidget *m_wide = nullptr;
    QHBoxLayout *m_row = nullptr;
    inbox::PaneResizer *m_resizer1 = nullptr;
    inbox::PaneResizer *m_resizer2 = nullptr;
    // Narrow: the list page and the reading page, the folders in a drawer.
    QWidget *m_narrowRoot = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_listPage = nullptr;
    QVBoxLayout *m_listPageLayout = nullptr;
    QWidget *m_readingPage = nullptr;
    QVBoxLayout *m_readingPageLayout = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_fab = nullptr;
    inbox::Drawer *m_drawer = nullptr;
};

}  // namespace qm::ui
