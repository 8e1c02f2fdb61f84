/*
 * Assembles the mail window. One folder pane, one message list and one reading pane are made once
 * and moved between two layouts, chosen by width. The wide layout is a row with two drag handles.
 * The narrow layout is a stack of a list page and a reading page, plus a slide-in drawer.
 * Window-wide shortcuts, drags onto folder tiles, Escape's steps, the Tab cycle across panes and
 * opening conversations are routed here, into the panes and into graph cells, with actions spawned
 * to run in the background. Pane widths start at defaults, are loaded after the first frame, and
 * are saved when a drag ends.
 */
#include "ui/inbox/inbox_screen.h"

#include "app/compose/composer_launcher.h"
#include "app/inbox/inbox_cells.h"
#include "app/inbox/thread_actions.h"
#include "app/opener/mail_opener.h"
#include "app/shell/message_host.h"
#include "app/shell/ui_language.h"
#include "core/async/spawn.h"
#include "core/theme/inbox_tokens.h"
#include "domain/models/compose_draft.h"
#include "ui/inbox/folder_pane.h"
#include "ui/inbox/message_list_pane.h"
#include "ui/inbox/move_dialog.h"
#include "ui/inbox/pane_resizer.h"
#include "ui/inbox/shortcuts_help.h"
#include "ui/inbox/thread_list_view.h"
#include "ui/reading/message_view.h"
#include "ui/reading/reading_pane.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/router.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace qm::ui {

namespace tokens = core::theme::tokens;
namespace sizes = core::theme::inbox;
using domain::MailAction;

namespace inbox {

// What the reading pane shows until a reading pane is plugged in, and with nothing selected.
class EmptyReadingPane : public QWidget {
public:
    EmptyReadingPane(graph::Graph &graph, QWidget *parent) : QWidget(parent), m_graph(graph) {
        setObjectName(QStringLiteral("emptyReadingPane"));
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
        auto *layout = new QVBoxLayout(this);
        layout->addStretch();
        m_icon = new IconLabel(makeIcon(Icon::envelopeCheck, QPalette::PlaceholderText, sizes::emptyIcon),
                               sizes::emptyIcon, this);
        m_icon->setFixedSize(sizes::emptyIcon, sizes::emptyIcon);
        layout->addWidget(m_icon, 0, Qt::AlignCenter);
        m_text = new QLabel(this);
        m_text->setAlignment(Qt::AlignCenter);
        m_text->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(m_text);
        layout->addStretch();
        // The stretches above and below centre the icon and the prompt vertically; the text is
        // filled at once.
        render();
    }

protected:
    void changeEvent(QEvent *event) override {
        QWidget::changeEvent(event);
        if (m_text && event->type() == QEvent::LanguageChange)
            render();
    }

private:
    // The text is re-read from the graph's current UI texts, so calling this after a language
    // change shows the new language.
    void render() { m_text->setText(app::uiTexts(m_graph).selectEmail()); }

    graph::Graph &m_graph;
    IconLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
};

// The narrow layout's side drawer: a scrim over the list and the folder pane sliding in from the start side.
class Drawer : public QWidget {
public:
    // The drawer covers its parent; m_panel is the part that slides, moved by animating its pos
    // property.
    Drawer(QWidget *parent) : QWidget(parent), m_panel(new QWidget(this)), m_slide(new QPropertyAnimation(this)) {
        setObjectName(QStringLiteral("drawer"));
        m_panel->setObjectName(QStringLiteral("drawerPanel"));
        m_panel->setAutoFillBackground(true);
        m_panel->setBackgroundRole(QPalette::Window);
        new QVBoxLayout(m_panel);
        m_panel->layout()->setContentsMargins(0, 0, 0, 0);
        m_slide->setTargetObject(m_panel);
        m_slide->setPropertyName("pos");
        m_slide->setDuration(sizes::drawerAnimationMs);
        m_slide->setEasingCurve(QEasingCurve::OutCubic);
        // Hiding waits for the closing slide to end, so the panel is seen leaving. If the drawer
        // was reopened meanwhile, m_open is true again and it stays shown.
        connect(m_slide, &QPropertyAnimation::finished, this, [this] {
            if (!m_open)
                hide();
        });
        hide();
    }

    void setContent(QWidget *content) { m_panel->layout()->addWidget(content); }
    bool isOpen() const { return m_open; }

    void open() {
        m_open = true;
        // Covering the whole parent lets the scrim paint everywhere and lets presses outside the
        // panel reach this widget.
        setGeometry(parentWidget()->rect());
        show();
        raise();
        // Stopping first lets open interrupt a running close. The slide always starts from the
        // closed position.
        m_slide->stop();
        m_slide->setStartValue(closedPos());
        m_slide->setEndValue(openPos());
        m_slide->start();
        // Focus on the panel means an Escape press the panel leaves unhandled can travel up to
        // this widget's keyPressEvent.
        m_panel->setFocus();
        // The scrim's alpha depends on m_open, so it is repainted.
        update();
    }

    void close() {
        if (!m_open)
            return;
        m_open = false;
        m_slide->stop();
        // Starting from the panel's current position makes a close during the opening slide turn
        // back smoothly instead of jumping.
        m_slide->setStartValue(m_panel->pos());
        m_slide->setEndValue(closedPos());
        m_slide->start();
        update();
    }

    // Runs on every resize. While a slide runs, the animation owns the position; otherwise the
    // panel snaps to its open or closed spot for the new width.
    void place() {
        setGeometry(parentWidget()->rect());
        m_panel->resize(panelWidth(), height());
        if (m_slide->state() != QAbstractAnimation::Running)
            m_panel->move(m_open ? openPos() : closedPos());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        QColor scrim = palette().color(QPalette::Shadow);
        // The scrim is transparent once closing starts, so the panel slides out over a clear
        // background.
        scrim.setAlphaF(float(m_open ? sizes::scrimOpacity : 0));
        painter.fillRect(rect(), scrim);
    }
    void mousePressEvent(QMouseEvent *) override { close(); }
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Escape)
            close();
        else
            QWidget::keyPressEvent(event);
    }
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    // The panel is at most drawerWidth wide, but never wider than the drawer itself.
    int panelWidth() const { return std::min(sizes::drawerWidth, width()); }
    bool rtl() const { return layoutDirection() == Qt::RightToLeft; }
    QPoint openPos() const { return {rtl() ? width() - panelWidth() : 0, 0}; }
    // In right-to-left the panel opens at the end edge and hides past the right border. Say width
    // 300 and panel 280: it opens at x 20 and closes at x 300 in right-to-left, or opens at 0 and
    // closes at -280 otherwise.
    QPoint closedPos() const { return {rtl() ? width() : -panelWidth(), 0}; }

    QWidget *m_panel;
    QPropertyAnimation *m_slide;
    bool m_open = false;
};

}  // namespace inbox

InboxScreen::InboxScreen(graph::Graph &graph, Router &router, Options options, QWidget *parent)
    : QWidget(parent), m_graph(graph), m_router(router), m_options(std::move(options)) {
    setObjectName(QStringLiteral("inboxScreen"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    // Each change of the opener cell's key goes to showRequested; an empty key is ignored there.
    m_opener = m_graph.listen(app::mailOpenerProvider,
                              [this](auto, const std::optional<QString> &key) { showRequested(key); });
    build();
    // The first switchLayout always runs (m_built is false), placing the panes for the starting
    // width.
    switchLayout(inbox::isNarrow(width()));
}

InboxScreen::~InboxScreen() = default;

QWidget *InboxScreen::makeReadingPane(QWidget *parent, std::function<void()> close) {
    if (m_options.readingPane)
        return m_options.readingPane(parent, std::move(close));
    return new inbox::EmptyReadingPane(m_graph, parent);
}

// Both layouts are made once. The panes themselves exist once and move between them, so a search being typed,
// the list's scroll position and the open conversation survive the window crossing 840 pixels.
void InboxScreen::build() {
    m_modes = new QStackedWidget(this);
    layout()->addWidget(m_modes);

    inbox::FolderPane::Options folderOptions;
    folderOptions.showCompose = true;
    // Choosing an entry closes the drawer; in the wide layout close returns at once, because the
    // drawer is not open.
    folderOptions.navigated = [this] { closeDrawer(); };
    folderOptions.openSwipeSettings = m_options.openSwipeSettings;
    folderOptions.openSignature = m_options.openSignature;
    folderOptions.quit = m_options.quit;
    m_folders = new inbox::FolderPane(m_graph, m_router, folderOptions);
    inbox::MessageListPane::Options listOptions;
    listOptions.open = [this](const domain::MailThread &thread) { openThread(thread); };
    listOptions.openMenu = [this] { openDrawer(); };
    m_list = new inbox::MessageListPane(m_graph, listOptions);
    // Made without a parent, like the list; switchLayout places the reading pane in whichever
    // layout is active.
    m_reading = makeReadingPane(nullptr, [this] { closeReadingPage(); });

    buildWide();
    buildNarrow();
    m_modes->addWidget(m_wide);
    m_modes->addWidget(m_narrowRoot);

    bindShortcuts();
    // The filter records whether an Enter press led to the next openThread, which decides where
    // focus goes.
    m_list->list()->installEventFilter(this);
    connect(this, &InboxScreen::moveRequested, this,
            [this] { inbox::moveToFolder(m_graph, this, m_list->list()->actionTargets()); });

    // Conversations dragged out of the list land on a folder tile of the folder pane.
    auto *list = m_list->list();
    // Every drag step highlights the tile under the pointer, or clears the highlight when no
    // folder tile is there.
    connect(list, &inbox::ThreadListView::threadDragMoved, this, [this](const QPoint &at) {
        const auto target = m_folders->dropTargetAt(at);
        m_folders->setDropTarget(target ? target->tile : QString());
    });
    connect(list, &inbox::ThreadListView::threadDragEnded, this,
            [this](const QPoint &at, const QList<domain::MailThread> &threads, bool dropped) {
                // A drag that ends without a drop still clears the highlight, but moves nothing.
                const auto target = dropped ? m_folders->dropTargetAt(at) : std::nullopt;
                m_folders->setDropTarget(QString());
                if (!target)
                    return;
                // Moves stay within one account: a drop onto another account's folder shows a
                // five-second notice and moves nothing.
                if (app::ThreadActions::accountOf(threads) != target->account) {
                    app::showNotice(
                        app::Notice{app::uiTexts(m_graph).moveAcrossAccounts(), std::chrono::seconds{5}, std::nullopt});
                    return;
                }
                // The move runs as a spawned task, and the drop returns without waiting for it.
                core::spawn(app::ThreadActions::move(m_graph, threads, target->folder), QStringLiteral("Inbox"),
                            QStringLiteral("Drop on folder"));
            });
}

namespace {

// Whether keys typed now go into text: a single letter must not act there.
bool typingInto(const QWidget *widget) {
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    // Any spin box counts as typing, read-only or not.
    return qobject_cast<const QAbstractSpinBox *>(widget) != nullptr;
}

}  // namespace

// Every key of the table that the window binds; keys the list handles itself (arrows, Enter) stay with it.
void InboxScreen::bindShortcuts() {
    for (const inbox::Shortcut &entry : inbox::shortcutTable()) {
        if (entry.binding != inbox::ShortcutBinding::window)
            continue;
        for (const QKeySequence &keys : entry.keys) {
            auto *shortcut = new QShortcut(keys, this);
            // The whole window, so a key works wherever the focus is (or when nothing has it); the screen is
            // hidden while another route shows, which turns its keys off.
            shortcut->setContext(Qt::WindowShortcut);
            // Only next and previous repeat while held; every other key fires once per press.
            shortcut->setAutoRepeat(entry.action == inbox::ShortcutAction::next ||
                                    entry.action == inbox::ShortcutAction::previous);
            // For typing keys, as decided by isTypingKey, the shortcut stands aside while focus is
            // in an editable field, so the keystroke goes into the text instead.
            const bool typing = inbox::isTypingKey(keys);
            // The action is copied out so the lambda holds a value rather than a reference into
            // the table entry.
            const inbox::ShortcutAction action = entry.action;
            connect(shortcut, &QShortcut::activated, this, [this, action, typing] {
                if (typing && typingInto(QApplication::focusWidget()))
                    return;
                trigger(action);
            });
        }
    }
}

void InboxScreen::trigger(inbox::ShortcutAction action) {
    using inbox::ShortcutAction;
    // Reply, forward and print need a message shown in a ReadingPane. With another pane type, or
    // no message open, message is null and those keys do nothing.
    auto *pane = qobject_cast<ReadingPane *>(m_reading);
    reading::MessageView *message = pane ? pane->currentMessage() : nullptr;
    const auto moveInList = [this](Qt::Key key) {
        // Next and previous send a synthetic Up or Down press to the list, so it moves its current
        // row by its own rules.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_list->list(), &press);
    };
    switch (action) {
        case ShortcutAction::newEmail:
            compose();
            break;
        case ShortcutAction::reply:
        case ShortcutAction::replyAll:
            if (message)
                message->reply(action == ShortcutAction::replyAll);
            break;
        case ShortcutAction::forward:
            if (message)
                message->forward();
            break;
        case ShortcutAction::print:
            if (message)
                message->print();
            break;
        case ShortcutAction::archive:
            act(MailAction::archive);
            break;
        case ShortcutAction::delete_:
            act(MailAction::delete_);
            break;
        case ShortcutAction::toggleRead:
            act(MailAction::toggleRead);
            break;
        case ShortcutAction::togglePin:
            act(MailAction::togglePin);
            break;
        case ShortcutAction::move:
            // The move dialog opens only when the list has conversations to act on;
            // moveRequested's handler shows it.
            if (!m_list->list()->actionTargets().isEmpty())
                Q_EMIT moveRequested();
            break;
        case ShortcutAction::next:
            moveInList(Qt::Key_Down);
            break;
        case ShortcutAction::previous:
            moveInList(Qt::Key_Up);
            break;
        case ShortcutAction::open:
            break;
        case ShortcutAction::search:
            // Search first leaves the drawer and the narrow reading page so the field can be seen.
            // It then selects the field's text so typing replaces it.
            closeDrawer();
            closeReadingPage();
            m_list->searchField()->setFocus(Qt::ShortcutFocusReason);
            m_list->searchField()->selectAll();
            break;
        case ShortcutAction::escape:
            escape();
            break;
        case ShortcutAction::refresh:
            m_list->refresh();
            break;
        case ShortcutAction::help:
            inbox::openShortcutsHelp(m_graph, this);
            break;
        case ShortcutAction::quit:
            if (m_options.quit)
                m_options.quit();
            break;
    }
}

// Escape steps back one level: the drawer, the search, the reading page (narrow) or the reading pane (wide).
void InboxScreen::escape() {
    // A drag in progress is the innermost level, so cancelling it uses up this Escape.
    if (m_list->list()->cancelDrag())
        return;
    if (isDrawerOpen()) {
        closeDrawer();
        return;
    }
    if (m_list->escapeSearch())
        return;
    if (isReadingPageOpen()) {
        closeReadingPage();
        return;
    }
    // With nothing left to close, Escape in the wide layout moves focus from inside the reading
    // pane back to the list.
    QWidget *focus = QApplication::focusWidget();
    if (!m_narrow && focus && m_reading->isAncestorOf(focus))
        m_list->list()->setFocus(Qt::ShortcutFocusReason);
}

void InboxScreen::focusReadingPane() {
    if (auto *pane = qobject_cast<ReadingPane *>(m_reading))
        pane->focusContent();
}

void InboxScreen::buildWide() {
    m_wide = new QWidget;
    m_wide->setObjectName(QStringLiteral("wideLayout"));
    m_row = new QHBoxLayout(m_wide);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    // Both handles store the widths when a drag ends and go back to the defaults on a double click.
    const auto resizer =
        [this](domain::PaneWidths (*drag)(const domain::PaneWidths &, const inbox::WideWidths &, double)) {
            inbox::PaneResizer::Callbacks callbacks;
            callbacks.drag = [this, drag](double delta) {
                // The delta is applied to m_pass, the widths of the latest pass, so bounds match
                // what is on screen; relayoutWide then recomputes m_pass.
                m_widths = drag(m_widths, m_pass, delta);
                relayoutWide();
            };
            // Widths are stored once per drag, not on every step.
            callbacks.dragEnd = [this] { saveWidths(); };
            callbacks.reset = [this] {
                m_widths = domain::PaneWidths{};
                relayoutWide();
                saveWidths();
            };
            return new inbox::PaneResizer(std::move(callbacks), m_wide);
        };
    // The row starts as r1, r2. switchLayout inserts the folders at 0 and the list at 2, and adds
    // the reading pane last, giving folders, r1, list, r2, reading.
    m_resizer1 = resizer(&inbox::dragFolders);
    m_resizer2 = resizer(&inbox::dragList);
    m_row->addWidget(m_resizer1);
    m_row->addWidget(m_resizer2);

    // First drawn with the defaults; the stored widths follow once the first frame is out.
    m_widths = domain::PaneWidths{};
    // Tied to m_wide, so the load is dropped if that widget is destroyed first.
    QTimer::singleShot(0, m_wide, [this] {
        try {
            m_widths = m_graph.read(inbox::layoutRepositoryProvider)->read();
        } catch (const std::exception &) {
            // Unreadable widths leave the defaults in use.
        }
        relayoutWide();
    });
}

void InboxScreen::buildNarrow() {
    m_narrowRoot = new QWidget;
    m_narrowRoot->setObjectName(QStringLiteral("narrowLayout"));
    auto *column = new QVBoxLayout(m_narrowRoot);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(m_narrowRoot);
    column->addWidget(m_pages);

    m_listPage = new QWidget(m_pages);
    m_listPage->setObjectName(QStringLiteral("listPage"));
    m_listPageLayout = new QVBoxLayout(m_listPage);
    m_listPageLayout->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_listPage);

    // The button is a child of the list page but not in its layout; placeFab positions it floating
    // over the list.
    m_fab = new QToolButton(m_listPage);
    m_fab->setObjectName(QStringLiteral("newEmailButton"));
    setThemeRole(m_fab, "fab");
    m_fab->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_fab->setIconSize(QSize(tokens::iconLg, tokens::iconLg));
    m_fab->setMinimumHeight(sizes::fabHeight);
    connect(m_fab, &QToolButton::clicked, this, [this] { compose(); });
    // The list page's resizes are filtered so the button follows the page's size.
    m_listPage->installEventFilter(this);

    m_readingPage = new QWidget(m_pages);
    m_readingPage->setObjectName(QStringLiteral("readingPage"));
    m_readingPage->setAutoFillBackground(true);
    m_readingPage->setBackgroundRole(QPalette::Base);
    m_readingPageLayout = new QVBoxLayout(m_readingPage);
    m_readingPageLayout->setContentsMargins(0, 0, 0, 0);
    m_readingPageLayout->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(tokens::spaceSm, tokens::spaceSm, tokens::spaceSm, tokens::spaceSm);
    m_back = new QToolButton(m_readingPage);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setAutoRaise(true);
    m_back->setIconSize(QSize(tokens::iconLg, tokens::iconLg));
    connect(m_back, &QToolButton::clicked, this, [this] { closeReadingPage(); });
    bar->addWidget(m_back);
    bar->addStretch();
    m_readingPageLayout->addLayout(bar);
    m_pages->addWidget(m_readingPage);

    // The drawer is a child of the narrow root and stays hidden until opened.
    m_drawer = new inbox::Drawer(m_narrowRoot);
}

void InboxScreen::switchLayout(bool narrow) {
    // A repeated call with the same layout returns early, except on the first call.
    const bool first = !m_built;
    if (!first && narrow == m_narrow)
        return;
    m_narrow = narrow;
    m_built = true;
    QWidget *focus = QApplication::focusWidget();
    // Taken before the panes move, because moving widgets can take focus away.
    const bool listHadFocus = focus && m_list->isAncestorOf(focus);
    if (narrow) {
        m_listPageLayout->addWidget(m_list);
        m_readingPageLayout->addWidget(m_reading, 1);
        m_drawer->setContent(m_folders);
        m_pages->setCurrentWidget(m_listPage);
        m_fab->raise();
        m_modes->setCurrentWidget(m_narrowRoot);
    } else {
        // Hidden at once rather than left to finish its closing slide, since the folder pane is
        // about to leave it.
        m_drawer->close();
        m_drawer->hide();
        m_row->insertWidget(0, m_folders);
        m_row->insertWidget(2, m_list);
        m_row->addWidget(m_reading, 1);
        m_modes->setCurrentWidget(m_wide);
    }
    // The compose button shows in the folder pane only in the wide layout; the list's menu button
    // shows only in the narrow one.
    m_folders->setComposeShown(!narrow);
    m_list->setMenuShown(narrow);
    // Moving a widget to a new parent hides it, so all three panes are shown again.
    m_folders->show();
    m_list->show();
    m_reading->show();
    // The tab order from the folder pane to the search field is set only once.
    if (first)
        setTabOrder(m_folders, m_list->searchField());
    retranslate();
    if (!narrow)
        relayoutWide();
    // Typing in the search field or moving in the list goes on where it was.
    if (listHadFocus && focus)
        focus->setFocus();
}

void InboxScreen::relayoutWide() {
    // Nothing happens in the narrow layout, or before the panes exist.
    if (m_narrow || !m_folders)
        return;
    m_pass = inbox::wideWidths(width(), m_widths);
    // Folders and list get fixed widths; the reading pane, added with stretch 1, takes the rest.
    m_folders->setFixedWidth(m_pass.folders);
    m_list->setFixedWidth(m_pass.list);
    // Each drag step shows at once, not on the next layout request.
    m_wide->layout()->activate();
}

void InboxScreen::saveWidths() {
    try {
        m_graph.read(inbox::layoutRepositoryProvider)->save(m_widths);
    } catch (const std::exception &) {
        // A width that could not be stored is not worth a message; the next drag stores again.
    }
}

void InboxScreen::openDrawer() {
    if (m_narrow)
        m_drawer->open();
}

void InboxScreen::closeDrawer() {
    m_drawer->close();
}

bool InboxScreen::isDrawerOpen() const {
    return m_drawer->isOpen();
}

bool InboxScreen::isReadingPageOpen() const {
    // The reading page counts as open only in the narrow layout.
    return m_narrow && m_pages->currentWidget() == m_readingPage;
}

void InboxScreen::openThread(const domain::MailThread &thread) {
    // Reads and resets the flag, so focus moves into the reading pane only for the open that
    // directly follows an Enter press. A click leaves focus on the list.
    const bool byEnter = std::exchange(m_enterOnList, false);
    // Selection goes through the graph cell, which the rest of the screen follows.
    m_graph.controller(app::selectedThreadKeyProvider).select(thread);
    if (m_narrow)
        openReadingPage();
    else if (byEnter)
        focusReadingPane();
}

void InboxScreen::openReadingPage() {
    if (!m_narrow)
        return;
    m_pages->setCurrentWidget(m_readingPage);
    // Focus goes to the back button, where keyboard use continues on the reading page.
    m_back->setFocus();
}

void InboxScreen::closeReadingPage() {
    if (!isReadingPageOpen())
        return;
    m_pages->setCurrentWidget(m_listPage);
    // Back on the list page, the list takes focus again.
    m_list->list()->setFocus();
}

// An empty key means no request. Otherwise the request is marked shown, and the narrow layout
// opens its reading page.
void InboxScreen::showRequested(const std::optional<QString> &key) {
    if (!key)
        return;
    m_graph.controller(app::mailOpenerProvider).shown();
    if (m_narrow)
        openReadingPage();
}

void InboxScreen::act(MailAction action) {
    // The conversations the list's actions apply to, as the list reports them; with none, the key
    // does nothing.
    const QList<domain::MailThread> threads = m_list->list()->actionTargets();
    if (threads.isEmpty())
        return;
    core::spawn(app::ThreadActions::runMany(m_graph, threads, action), QStringLiteral("Inbox"),
                QStringLiteral("Shortcut action"));
    // The narrow layout leaves a conversation that is gone from the list.
    if (action == MailAction::archive || action == MailAction::delete_)
        closeReadingPage();
}

void InboxScreen::compose() {
    core::spawn(app::openComposer(m_graph, domain::ComposeDraft::emptyNewMessage()), QStringLiteral("Inbox"),
                QStringLiteral("Compose"));
}

void InboxScreen::retranslate() {
    const auto &texts = app::uiTexts(m_graph);
    if (m_fab) {
        m_fab->setText(texts.newEmail());
        m_fab->setToolTip(inbox::withKeys(texts.newEmail(), inbox::ShortcutAction::newEmail));
        m_fab->setAccessibleName(texts.newEmail());
        m_fab->setIcon(makeIcon(Icon::pen, QPalette::Text, tokens::iconLg));
        m_fab->adjustSize();
    }
    if (m_back) {
        m_back->setIcon(makeIcon(Icon::back, QPalette::Text, tokens::iconLg));
        m_back->setToolTip(texts.back());
        m_back->setAccessibleName(texts.back());
    }
    m_resizer1->setAccessibleName(texts.folders());
    m_resizer2->setAccessibleName(texts.selectEmail());
}

void InboxScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Crossing the narrow threshold switches layouts. Staying wide recomputes the pane widths for
    // the new width.
    const bool narrow = inbox::isNarrow(width());
    if (narrow != m_narrow)
        switchLayout(narrow);
    else if (!narrow)
        relayoutWide();
    // The drawer and the new-email button follow every resize, even while hidden.
    m_drawer->place();
    placeFab();
}

void InboxScreen::placeFab() {
    m_fab->adjustSize();
    // The button sits in the bottom end corner. Say page width 400, button 150 and spaceLg 16: x
    // is 234, or 16 in right-to-left.
    const int x =
        layoutDirection() == Qt::RightToLeft ? tokens::spaceLg : m_listPage->width() - m_fab->width() - tokens::spaceLg;
    m_fab->move(x, m_listPage->height() - m_fab->height() - tokens::spaceLg);
    m_fab->raise();
}

bool InboxScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_listPage && event->type() == QEvent::Resize)
        placeFab();
    if (watched == m_list->list()) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Every key press on the list sets or clears the flag, and a mouse press clears it, so
            // it describes only the latest input.
            m_enterOnList = key == Qt::Key_Return || key == Qt::Key_Enter;
        } else if (event->type() == QEvent::MouseButtonPress) {
            m_enterOnList = false;
        }
    }
    // Events are only observed, never consumed.
    return QWidget::eventFilter(watched, event);
}

QList<QWidget *> InboxScreen::tabStops() const {
    QList<QWidget *> panes;
    // Tab cycles through all three panes when wide. When narrow, it covers only the drawer while
    // it is open, or else the current page.
    if (!m_narrow)
        panes = {m_folders, m_list, m_reading};
    else if (isDrawerOpen())
        panes = {m_drawer};
    else
        panes = {m_pages->currentWidget()};
    // Widgets made later (folder tiles, message entries) sit at the window chain's end; grouping the chain by
    // pane keeps each in its pane's place.
    QList<QList<QWidget *>> byPane(panes.size());
    QWidget *top = window();
    // One walk of the window's focus chain keeps the widgets that take Tab focus, are enabled, are
    // visible within the window and have no focus proxy.
    for (QWidget *w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(top) || w->focusProxy())
            continue;
        // Each widget is put with the first pane that contains it; widgets in no pane are left
        // out.
        for (qsizetype i = 0; i < panes.size(); ++i) {
            if (panes[i]->isAncestorOf(w)) {
                byPane[i].append(w);
                break;
            }
        }
    }
    QList<QWidget *> stops;
    for (const auto &pane : byPane)
        stops.append(pane);
    return stops;
}

bool InboxScreen::focusNextPrevChild(bool next) {
    const QList<QWidget *> stops = tabStops();
    QWidget *focus = QApplication::focusWidget();
    qsizetype at = stops.indexOf(focus);
    // When focus is not itself a stop, the first stop that contains it stands in for it.
    for (qsizetype i = 0; at < 0 && focus && i < stops.size(); ++i) {
        if (stops[i]->isAncestorOf(focus))
            at = i;
    }
    // Focus outside every stop falls back to Qt's own chain.
    if (at < 0 || stops.isEmpty())
        return QWidget::focusNextPrevChild(next);
    const qsizetype n = stops.size();
    // The index wraps around. With n 5, Tab from 4 goes to 0, and Backtab from 0 goes to (0+4)%5 =
    // 4.
    stops[(at + (next ? 1 : n - 1)) % n]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void InboxScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // On the first show, the wide layout starts with focus on the list.
    if (!m_narrow)
        m_list->list()->setFocus();
    // A request made before the screen existed (a notification clicked on another route) is honoured once the
    // first frame is out.
    QTimer::singleShot(0, this, [this] { showRequested(m_graph.read(app::mailOpenerProvider)); });
}

void InboxScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // A language change refreshes every text the screen sets itself.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

}  // namespace qm::ui
