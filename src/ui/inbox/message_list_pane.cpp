/*
 * Builds the list pane's widgets once and then re-renders them from the graph. Each listened
 * provider (folder, account, threads, list state, inbox view, category, selection, search) calls
 * render(), and renderNow() reads all of them again to set the title, offline note, chip row,
 * checked chip and the body page. Input flows back the other way: chip clicks, Return in the
 * search field, row selection, pull-to-refresh and load-more write to the graph's controllers, and
 * the next render shows the outcome. retranslate() sets every text and then renders, because
 * render also writes texts into the title and the body message.
 */
#include "ui/inbox/message_list_pane.h"

#include "app/display/folder_label.h"
#include "app/inbox/inbox_cells.h"
#include "app/shell/ui_language.h"
#include "app/state/service_cells.h"
#include "core/async/spawn.h"
#include "core/theme/inbox_tokens.h"
#include "ui/inbox/shortcut_table.h"
#include "ui/inbox/thread_list_view.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/spinner.h"

#include <QAction>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm::ui::inbox {

namespace tokens = core::theme::tokens;
namespace sizes = core::theme::inbox;
using domain::MailCategory;

namespace {

// A one-line label that cuts its text with an ellipsis instead of growing.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Width 0 lets the layout squeeze the title below its text's width; the height still follows
    // the font, so the bar keeps one line.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Paints the text cut to the current width on every paint, so a resize re-elides without any
    // call to setText.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        // visualAlignment turns the leading edge into right for right-to-left layouts, so the cut
        // title starts on the reading side.
        painter.drawText(rect(), int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter)),
                         shown);
    }
};

// One category chip: the filter value it sets and its icon. A value of nullopt means no category
// filter.
struct Chip {
    std::optional<MailCategory> value;
    Icon icon;
};
// The array index is the chip's button id and the index chipLabel() takes. Entry 0, with nullopt,
// is the "all" chip, which is checked whenever the filter is unset.
constexpr Chip kChips[] = {{std::nullopt, Icon::allInboxes},
                           {MailCategory::people, Icon::person},
                           {MailCategory::notifications, Icon::bell},
                           {MailCategory::newsletters, Icon::newspaper}};

// Index 0 and any index without a case fall to the "all" label, matching kChips[0].
QString chipLabel(int index, const l10n::AppLocalizations &texts) {
    switch (index) {
        case 1:
            return texts.categoryPeople();
        case 2:
            return texts.categoryNotifications();
        case 3:
            return texts.categoryNewsletters();
        default:
            return texts.categoryAll();
    }
}

QToolButton *iconButton(QWidget *parent, const char *name) {
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setIconSize(QSize(tokens::iconLg, tokens::iconLg));
    // Square buttons, each side controlHeight plus spaceXs, so the menu and refresh buttons line
    // up in the title bar.
    button->setFixedSize(tokens::controlHeight + tokens::spaceXs, tokens::controlHeight + tokens::spaceXs);
    return button;
}

}  // namespace

MessageListPane::MessageListPane(graph::Graph &graph, Options options, QWidget *parent)
    : QWidget(parent), m_graph(graph), m_options(std::move(options)) {
    setObjectName(QStringLiteral("messageListPane"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    build();
    retranslate();
    // Ignores whatever the provider passes; every change reads the whole state again in
    // renderNow().
    const auto rerender = [this](auto &&...) { render(); };
    m_subscriptions.push_back(m_graph.listen(app::currentFolderProvider, rerender));
    m_subscriptions.push_back(m_graph.listen(app::activeAccountProvider, rerender));
    m_subscriptions.push_back(m_graph.listen(app::threadsProvider, rerender));
    m_subscriptions.push_back(m_graph.listen(app::messageListProvider, rerender));
    m_subscriptions.push_back(m_graph.listen(app::isInboxViewProvider, rerender));
    m_subscriptions.push_back(m_graph.listen(app::categoryFilterProvider, rerender));
    m_subscriptions.push_back(m_graph.listen(app::selectedThreadKeyProvider, rerender));
    m_subscriptions.push_back(m_graph.listen(app::searchQueryProvider, [this](auto, const QString &query) {
        // A search ended elsewhere (another account or folder, the mail opener) empties the field.
        if (query.isEmpty() && !m_search->text().isEmpty())
            m_search->clear();
        render();
    }));
    // The first render fills the pane from the graph's current values before any provider changes.
    render();
}

MessageListPane::~MessageListPane() = default;

void MessageListPane::setMenuShown(bool shown) {
    // Does nothing when no menu button was built (Options::openMenu unset) or the state is
    // unchanged.
    if (!m_menu || m_menuShown == shown)
        return;
    m_menuShown = shown;
    m_menu->setVisible(shown);
    // The button brings its own room, so the gap drops to 0 while it shows; without it the title
    // keeps spaceSm from the edge.
    m_menuGap->changeSize(shown ? 0 : tokens::spaceSm, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_menuGap->invalidate();
    // Both the spacer and the title bar's layout are invalidated, or the new gap size would not be
    // laid out until some other change.
    m_menu->parentWidget()->layout()->invalidate();
}

void MessageListPane::build() {
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Top to bottom: title bar, offline note, search row, chips, a divider and the body, which
    // takes all the height left over (stretch 1).
    root->addWidget(buildTitleBar());
    // Said quietly under the title: the rows are this computer's copy while the server cannot be reached.
    m_offline = new QLabel(this);
    m_offline->setObjectName(QStringLiteral("offlineNote"));
    m_offline->setTextFormat(Qt::PlainText);
    m_offline->setWordWrap(true);
    m_offline->setForegroundRole(QPalette::PlaceholderText);
    QFont offlineFont = m_offline->font();
    offlineFont.setPixelSize(tokens::fontCaption);
    m_offline->setFont(offlineFont);
    m_offline->setContentsMargins(tokens::spaceMd, 0, tokens::spaceMd, 0);
    m_offline->hide();
    root->addWidget(m_offline);
    root->addLayout(buildSearchRow());
    root->addWidget(buildChips());
    root->addWidget(new Divider(1, this));
    root->addWidget(buildBody(), 1);

    connect(m_list, &ThreadListView::openRequested, this, [this](const domain::MailThread &thread) {
        if (m_options.open)
            m_options.open(thread);
    });
    connect(m_list, &ThreadListView::selectRequested, this, [this](const domain::MailThread &thread) {
        // A single selection only writes the selected key; the selectedThreadKeyProvider listener
        // then re-renders to mark the row.
        m_graph.controller(app::selectedThreadKeyProvider).select(thread);
    });
    // Pull-to-refresh goes straight to startRefresh(), skipping refresh()'s is-loading check.
    connect(m_list, &ThreadListView::refreshRequested, this, [this] { startRefresh(); });
    connect(m_list, &ThreadListView::loadMoreRequested, this, [this] {
        core::spawn(m_graph.controller(app::messageListProvider).loadMore(), QStringLiteral("Inbox"),
                    QStringLiteral("Load more"));
    });

    // Tab runs from the search field through the chips in kChips order to the list. first() and
    // last() rely on buildChips() having made at least one chip, which the four entries of kChips
    // ensure.
    setTabOrder(m_search, m_chips.first());
    for (int i = 1; i < m_chips.size(); ++i)
        setTabOrder(m_chips[i - 1], m_chips[i]);
    setTabOrder(m_chips.last(), m_list);
}

// The menu button (narrow layout), the folder's name and the refresh button.
QWidget *MessageListPane::buildTitleBar() {
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("titleBar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(tokens::spaceSm, tokens::spaceSm, tokens::spaceSm, 0);
    barLayout->setSpacing(tokens::spaceXs);
    // The menu button exists only when the caller gave openMenu. It starts hidden, and
    // setMenuShown() shows it.
    if (m_options.openMenu) {
        m_menu = iconButton(bar, "menuButton");
        connect(m_menu, &QToolButton::clicked, this, [this] { m_options.openMenu(); });
        barLayout->addWidget(m_menu);
        m_menu->hide();
    }
    // Without the menu button the title keeps a small distance from the edge.
    m_menuGap = new QSpacerItem(tokens::spaceSm, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    barLayout->addItem(m_menuGap);
    m_title = new ElidedLabel(bar);
    m_title->setObjectName(QStringLiteral("listTitle"));
    // The title is a folder's name, as the server gave it.
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(tokens::fontTitle);
    titleFont.setWeight(QFont::Weight(tokens::weightBold));
    m_title->setFont(titleFont);
    // With Ignored, the title's text never widens the bar; the label takes the room the stretch
    // gives it and elides the rest.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    barLayout->addWidget(m_title, 1);
    m_refresh = iconButton(bar, "refreshButton");
    connect(m_refresh, &QToolButton::clicked, this, &MessageListPane::refresh);
    barLayout->addWidget(m_refresh);
    return bar;
}

QLayout *MessageListPane::buildSearchRow() {
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("searchField"));
    // Predictive input is turned off in the search field.
    m_search->setInputMethodHints(Qt::ImhNoPredictiveText);
    m_searchIcon = new QAction(m_search);
    m_search->addAction(m_searchIcon, QLineEdit::LeadingPosition);
    m_clear = new QAction(m_search);
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    // The clear action stays hidden while the field is empty; the textChanged handler below keeps
    // it in step with the text.
    m_clear->setVisible(false);
    m_search->addAction(m_clear, QLineEdit::TrailingPosition);
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_clear->setVisible(!text.isEmpty()); });
    // Typing alone does not search; only Return writes the query to the graph, which then renders
    // the results.
    connect(m_search, &QLineEdit::returnPressed, this,
            [this] { m_graph.controller(app::searchQueryProvider).search(m_search->text()); });
    connect(m_clear, &QAction::triggered, this, &MessageListPane::clearSearch);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(tokens::spaceLg, tokens::spaceSm, tokens::spaceLg, tokens::spaceSm);
    searchRow->addWidget(m_search);
    return searchRow;
}

// One chip per category; exactly one is chosen.
QWidget *MessageListPane::buildChips() {
    m_chipRow = new QWidget(this);
    m_chipRow->setObjectName(QStringLiteral("categoryChips"));
    auto *flow = new FlowLayout(m_chipRow, sizes::chipSpacing);
    flow->setContentsMargins(tokens::spaceLg, 0, tokens::spaceLg, tokens::spaceSm);
    m_chipGroup = new QButtonGroup(this);
    // Exclusive, so checking one chip unchecks the others.
    m_chipGroup->setExclusive(true);
    for (int i = 0; i < int(std::size(kChips)); ++i) {
        auto *chip = new QToolButton(m_chipRow);
        chip->setObjectName(QStringLiteral("chip%1").arg(i));
        chip->setCheckable(true);
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setIconSize(QSize(sizes::chipIcon, sizes::chipIcon));
        setThemeRole(chip, "chip");
        // The button id is the index into kChips, so idClicked maps straight back to its category.
        m_chipGroup->addButton(chip, i);
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    connect(m_chipGroup, &QButtonGroup::idClicked, this, [this](int id) {
        // A click handled while renderNow() is running does not write the filter back; otherwise
        // the graph is set to the clicked chip's value, and the re-render checks that chip.
        if (!m_rendering)
            m_graph.controller(app::categoryFilterProvider).set(kChips[id].value);
    });
    return m_chipRow;
}

// The list, or in its place the loading spinner or a message (empty, failed, nothing found).
QWidget *MessageListPane::buildBody() {
    // Three pages, and renderNow() chooses one: the spinner, the message page (icon, text and an
    // optional button), or the thread list.
    m_body = new QStackedWidget(this);
    m_loadingPage = new QWidget(m_body);
    m_loadingPage->setObjectName(QStringLiteral("loadingBody"));
    auto *loading = new QVBoxLayout(m_loadingPage);
    loading->addStretch();
    loading->addWidget(new Spinner(tokens::iconXl - tokens::spaceLg, m_loadingPage), 0, Qt::AlignCenter);
    loading->addStretch();
    m_body->addWidget(m_loadingPage);

    m_messagePage = new QWidget(m_body);
    m_messagePage->setObjectName(QStringLiteral("messageBody"));
    auto *message = new QVBoxLayout(m_messagePage);
    message->setSpacing(tokens::spaceMd);
    message->addStretch();
    m_messageIcon = new IconLabel(QIcon(), sizes::emptyIcon, m_messagePage);
    m_messageIcon->setFixedSize(sizes::emptyIcon, sizes::emptyIcon);
    message->addWidget(m_messageIcon, 0, Qt::AlignCenter);
    m_messageText = new QLabel(m_messagePage);
    m_messageText->setObjectName(QStringLiteral("bodyMessage"));
    m_messageText->setAlignment(Qt::AlignCenter);
    m_messageText->setWordWrap(true);
    message->addWidget(m_messageText);
    m_messageButton = new QPushButton(m_messagePage);
    m_messageButton->setObjectName(QStringLiteral("tryAgain"));
    setThemeRole(m_messageButton, "outlined");
    // The "Try again" button goes through refresh(), so it does nothing while the list is already
    // loading.
    connect(m_messageButton, &QPushButton::clicked, this, &MessageListPane::refresh);
    message->addWidget(m_messageButton, 0, Qt::AlignCenter);
    message->addStretch();
    m_body->addWidget(m_messagePage);

    m_list = new ThreadListView(m_graph, m_body);
    m_body->addWidget(m_list);
    return m_body;
}

void MessageListPane::retranslate() {
    const auto &texts = app::uiTexts(m_graph);
    if (m_menu) {
        m_menu->setToolTip(texts.menu());
        m_menu->setAccessibleName(texts.menu());
    }
    // withKeys adds the refresh shortcut to the tooltip; the accessible name keeps the plain text.
    m_refresh->setToolTip(withKeys(texts.refresh(), ShortcutAction::refresh));
    m_refresh->setAccessibleName(texts.refresh());
    m_search->setPlaceholderText(texts.searchMail());
    m_search->setAccessibleName(texts.searchMail());
    m_search->setToolTip(withKeys(texts.searchMail(), ShortcutAction::search));
    m_clear->setToolTip(texts.clearSearch());
    m_clear->setText(texts.clearSearch());
    for (int i = 0; i < m_chips.size(); ++i) {
        m_chips[i]->setText(chipLabel(i, texts));
        m_chips[i]->setAccessibleName(chipLabel(i, texts));
    }
    m_messageButton->setText(texts.tryAgain());
    m_list->retranslate(texts);
    // The icons and the title or body texts are not tied to the locale, so they are painted and
    // rendered again after the labels change.
    paintIcons();
    render();
}

void MessageListPane::paintIcons() {
    constexpr auto ink = QPalette::PlaceholderText;
    if (m_menu)
        m_menu->setIcon(makeIcon(Icon::menu, QPalette::Text, tokens::iconLg));
    m_refresh->setIcon(makeIcon(Icon::refresh, ink, tokens::iconLg));
    m_searchIcon->setIcon(makeIcon(Icon::search, ink, tokens::iconMd));
    m_clear->setIcon(makeIcon(Icon::close, ink, tokens::iconMd));
    m_messageIcon->setIcon(makeIcon(Icon::envelopeCheck, ink, sizes::emptyIcon));
    // Below chipIconsFrom pixels of pane width, the chips drop their icons and show text only,
    // which keeps the row shorter.
    const bool withIcons = width() >= sizes::chipIconsFrom;
    for (int i = 0; i < m_chips.size(); ++i) {
        // A checked chip shows its icon in the text colour.
        m_chips[i]->setIcon(withIcons ? makeIcon(kChips[i].icon, {ink, QPalette::Text}, sizes::chipIcon) : QIcon());
        m_chips[i]->setToolButtonStyle(withIcons ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    }
}

void MessageListPane::render() {
    // Goes through m_rebuild, the SerialRebuild, instead of calling renderNow() directly.
    m_rebuild.run([this] { renderNow(); });
}

void MessageListPane::renderNow() {
    // Re-entry guard: a render set off by the widget changes below returns at once, and
    // m_rendering also blocks chip clicks from writing the filter.
    if (m_rendering)
        return;
    m_rendering = true;
    const auto &texts = app::uiTexts(m_graph);
    // No active account means the unified view: the title says "all inboxes" and rows show their
    // account.
    const bool unified = !m_graph.read(app::activeAccountProvider).has_value();
    const auto folder = m_graph.read(app::currentFolderProvider);
    m_title->setText(unified ? texts.allInboxes() : folder ? app::display::labelFor(*folder, texts) : QString());
    m_title->update();
    // A screen reader names the list after the folder it shows.
    m_list->setAccessibleName(m_title->text().isEmpty() ? texts.appTitle() : m_title->text());

    const auto list = m_graph.read(app::messageListProvider);
    // Refresh is disabled while the list is loading, matching the guard in refresh().
    m_refresh->setEnabled(!list.isLoading());
    const bool offline = list.valueOrNull() && list.valueOrNull()->offline;
    m_offline->setText(texts.offlineShowingKept());
    m_offline->setVisible(offline);
    const bool searching = !m_graph.read(app::searchQueryProvider).isEmpty();
    // The chips show only in the inbox view and hide while a search query is set, since search
    // results are not split by category.
    m_chipRow->setVisible(m_graph.read(app::isInboxViewProvider) && !searching);
    const auto filter = m_graph.read(app::categoryFilterProvider);
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(kChips[i].value == filter);

    const auto threads = m_graph.read(app::threadsProvider);
    // Clears the pull indicator once the threads have finished loading, whatever the result.
    if (!threads.isLoading())
        m_list->setRefreshing(false);
    // Loading with rows to show (the kept ones, or the list being refreshed): the rows stay.
    if (threads.isLoading() && !threads.value()) {
        // The spinner shows only when there are no rows at all. For example, a refresh with kept
        // rows has isLoading true and a value, so it falls through to the list branch and the rows
        // stay.
        m_body->setCurrentWidget(m_loadingPage);
    } else if (threads.hasError()) {
        m_messageText->setText(texts.listLoadFailed());
        m_messageButton->show();
        m_body->setCurrentWidget(m_messagePage);
    } else if (threads.value()->isEmpty()) {
        // An empty result says "nothing found" during a search and "empty folder" otherwise, with
        // no button.
        m_messageText->setText(searching ? texts.emptySearch() : texts.emptyFolder());
        m_messageButton->hide();
        m_body->setCurrentWidget(m_messagePage);
    } else {
        m_body->setCurrentWidget(m_list);
    }
    // The model is updated whenever there are rows, even if the message page is showing. More rows
    // are offered only when the list state has more and no search is running.
    if (threads.value()) {
        const auto *state = list.valueOrNull();
        m_list->setShowAccount(unified);
        m_list->threadModel()->setThreads(*threads.value(), state && state->hasMore() && !searching);
    }
    m_list->setSelectedKey(m_graph.read(app::selectedThreadKeyProvider));
    paintIcons();
    m_rendering = false;
}

void MessageListPane::refresh() {
    if (m_graph.read(app::messageListProvider).isLoading())
        return;
    startRefresh();
}

void MessageListPane::startRefresh() {
    // The pull indicator goes away even when the refresh fails.
    const auto done = [this] { m_list->setRefreshing(false); };
    // Tied to this pane through spawnFor, with the same handler for success and failure.
    core::spawnFor(this, m_graph.controller(app::messageListProvider).refresh(), done, done, QStringLiteral("Inbox"),
                   QStringLiteral("Refresh"));
}

bool MessageListPane::escapeSearch() {
    // False hands Escape back to the caller when the search field does not have the focus.
    if (!m_search->hasFocus())
        return false;
    const bool searching = !m_graph.read(app::searchQueryProvider).isEmpty();
    if (searching) {
        clearSearch();
        return true;
    }
    // Typed but not searched yet: only the text goes, the list stays as it is.
    if (!m_search->text().isEmpty()) {
        m_search->clear();
        return true;
    }
    // The list, or while it reloads the first chip, so the focus never drops to nowhere.
    QWidget *next = m_list->isVisible() ? static_cast<QWidget *>(m_list) : m_chips.first();
    next->setFocus(Qt::ShortcutFocusReason);
    return true;
}

void MessageListPane::clearSearch() {
    m_search->clear();
    // Empties the graph's query too. The searchQueryProvider listener then re-renders; it has
    // nothing to clear, since the field is already empty.
    m_graph.controller(app::searchQueryProvider).search(QString());
}

QWidget *MessageListPane::currentBody() const {
    return m_body->currentWidget();
}

QString MessageListPane::title() const {
    return m_title->text();
}

QString MessageListPane::bodyMessage() const {
    // Empty whenever the spinner or the list is showing, not only when there is no text.
    return m_body->currentWidget() == m_messagePage ? m_messageText->text() : QString();
}

void MessageListPane::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // retranslate() touches every built widget, so language changes are ignored until build() has
    // made the body and m_list.
    if (!m_list)
        return;
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void MessageListPane::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A width change may cross chipIconsFrom, which switches the chips between icon-and-text and
    // text only.
    paintIcons();
}

}  // namespace qm::ui::inbox
