#pragma once

#include "core/graph/graph.h"
#include "domain/models/mail_thread.h"
#include "ui/widgets/serial_rebuild.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QButtonGroup;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QStackedWidget;
class QToolButton;

namespace qm::ui {
class IconLabel;
class Spinner;
}  // namespace qm::ui

namespace qm::ui::inbox {

class ThreadListView;

// The middle pane of the mail window: title bar, search field, category chips and the conversation list with its
// loading, error and empty states.
class MessageListPane : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // Opening a conversation (a click or Enter): the wide layout selects it, the narrow one also pushes the
        // reading page.
        std::function<void(const domain::MailThread &)> open;
        // The "Menu" button of the narrow layout (see setMenuShown).
        std::function<void()> openMenu;
    };

    MessageListPane(graph::Graph &graph, Options options, QWidget *parent = nullptr);
    ~MessageListPane() override;

    ThreadListView *list() const { return m_list; }
    QLineEdit *searchField() const { return m_search; }
    QWidget *chips() const { return m_chipRow; }
    QList<QToolButton *> chipButtons() const { return m_chips; }
    QToolButton *refreshButton() const { return m_refresh; }
    // The narrow layout's "Menu" button, or none while the folders are beside the list.
    QToolButton *menuButton() const { return m_menuShown ? m_menu : nullptr; }
    void setMenuShown(bool shown);
    QWidget *currentBody() const;
    QString title() const;
    QString bodyMessage() const;

    void refresh();
    // Escape in the search field: clears the search, or with nothing to clear goes on to the list. False when
    // the field does not have the focus.
    bool escapeSearch();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    QWidget *buildTitleBar();
    QLayout *buildSearchRow();
    QWidget *buildChips();
    QWidget *buildBody();
    void retranslate();
    void paintIcons();
    void render();
    void renderNow();
    SerialRebuild m_rebuild;
    void clearSearch();
    void startRefresh();

    graph::Graph &m_graph;
    Options m_options;
    std::vector<graph::Subscription> m_subscriptions;

    QToolButton *m_menu = nullptr;
    bool m_menuShown = false;
    QSpacerItem *m_menuGap = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_offline = nullptr;
    QToolButton *m_refresh = nullptr;
    QLineEdit *m_search = nullptr;
    QAction *m_searchIcon = nullptr;
    QAction *m_clear = nullptr;
    QWidget *m_chipRow = nullptr;
    QList<QToolButton *> m_chips;
    QButtonGroup *m_chipGroup = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_messagePage = nullptr;
    IconLabel *m_messageIcon = nullptr;
    QLabel *m_messageText = nullptr;
    QPushButton *m_messageButton = nullptr;
    ThreadListView *m_list = nullptr;
    bool m_rendering = false;
};

}  // namespace qm::ui::inbox
