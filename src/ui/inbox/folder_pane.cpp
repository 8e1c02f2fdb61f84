/*
 * Builds and keeps up to date the navigation pane: a header, an optional compose button, a
 * scrolling list of account and folder tiles, and fixed entries at the bottom. NavTile is a
 * painted button with an icon or avatar, a title, an optional address line and selected or
 * drop-target states. FolderPane listens to the accounts, active account, session, folders and
 * current folder providers, and each change calls render(). currentLists() gathers entries keyed
 * by name. updateTiles() reuses tiles by that key, and placeEntries() lays them out and sets the
 * Tab order. A drag elsewhere asks dropTargetAt() which folder tile is under the pointer and marks
 * it with setDropTarget().
 */
#include "ui/inbox/folder_pane.h"

#include "app/compose/composer_launcher.h"
#include "app/display/folder_label.h"
#include "app/inbox/inbox_cells.h"
#include "app/shell/default_mail_program.h"
#include "app/shell/ui_language.h"
#include "app/state/service_cells.h"
#include "core/async/spawn.h"
#include "core/theme/component_styles.h"
#include "core/theme/inbox_tokens.h"
#include "domain/models/compose_draft.h"
#include "ui/dialogs/confirm_dialog.h"
#include "ui/dialogs/default_mail_program_dialog.h"
#include "ui/dialogs/mail_copy_dialog.h"
#include "ui/inbox/shortcut_table.h"
#include "ui/inbox/thread_row_painter.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/alignment.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/brand_mark.h"
#include "ui/widgets/content_text.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/router.h"
#include "ui/widgets/spinner.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qm::ui::inbox {

namespace tokens = core::theme::tokens;
namespace sizes = core::theme::inbox;
using domain::FolderRole;

namespace {

// FolderRole::other and any role not listed here get the plain folder icon.
Icon folderIcon(FolderRole role) {
    switch (role) {
        case FolderRole::inbox:
            return Icon::inbox;
        case FolderRole::drafts:
            return Icon::drafts;
        case FolderRole::sent:
            return Icon::send;
        case FolderRole::archive:
            return Icon::archive;
        case FolderRole::junk:
            return Icon::report;
        case FolderRole::trash:
            return Icon::trash;
        case FolderRole::other:
            break;
    }
    return Icon::folder;
}

// Section headings use the caption size in semibold, with the placeholder text colour, so they
// stand apart from the tiles.
QLabel *sectionLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label->font();
    font.setPixelSize(tokens::fontCaption);
    font.setWeight(QFont::Weight(tokens::weightSemiBold));
    label->setFont(font);
    label->setContentsMargins(tokens::spaceMd, tokens::spaceSm, tokens::spaceMd, tokens::spaceXs);
    return label;
}

}  // namespace

// The tile expands across the pane but keeps its height fixed. Its size comes from sizeHint.
NavTile::NavTile(QWidget *parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The full title is kept for painting and for the accessible name. The button text is passed
// through plainButtonText.
void NavTile::setTitle(const QString &title) {
    m_title = title;
    setText(plainButtonText(title));
    setAccessibleName(title);
    update();
}

// An icon and an avatar exclude each other: setting the icon clears the avatar address.
void NavTile::setLeadingIcon(int icon) {
    m_icon = icon;
    m_avatar.clear();
    update();
}

// An avatar is keyed by an address. m_icon -1 marks "no icon" for paintEvent.
void NavTile::setLeadingAvatar(const QString &email) {
    m_avatar = email;
    m_icon = -1;
    update();
}

// updateGeometry is needed because sizeHint grows by spaceLg when a subtitle is set.
void NavTile::setSubtitle(const QString &subtitle) {
    m_subtitle = subtitle;
    updateGeometry();
    update();
}

void NavTile::setSelected(bool selected) {
    m_selected = selected;
    setAccessibleDescription(QString());
    update();
}

// The width covers only the icon and its margins, because the expanding policy lets the pane give
// more. The height grows by spaceLg when a subtitle must fit below the title.
QSize NavTile::sizeHint() const {
    const int height = m_subtitle.isEmpty() ? sizes::navTileHeight : sizes::navTileHeight + tokens::spaceLg;
    return {tokens::iconLg + 2 * tokens::spaceMd, height};
}

// Paints, in order: a background for selection, drop target, hover or focus; an outline for focus
// or drop target; the icon or avatar; the title; and the subtitle, mirroring x positions in
// right-to-left layouts.
void NavTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette p = palette();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect r = rect();
    // Selected and drop-target tiles are tinted with the highlight colour at selectedTileOpacity.
    // A tile that is only hovered or focused gets the text colour at the thread rows' hover
    // opacity.
    if (m_selected || m_dropTarget || underMouse() || hasFocus()) {
        const bool tinted = m_selected || m_dropTarget;
        QColor tint = tinted ? p.color(QPalette::Highlight) : p.color(QPalette::Text);
        tint.setAlphaF(float(tinted ? sizes::selectedTileOpacity : core::theme::styles::threadRow.hoverOpacity));
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(QRectF(r), tokens::radiusMd, tokens::radiusMd);
    }
    // The outline rect is inset by one pixel on each side so the pen is not cut off at the widget
    // edge.
    if (hasFocus() || m_dropTarget) {
        painter.setPen(QPen(p.color(QPalette::Highlight), tokens::focusOutline));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), tokens::radiusMd, tokens::radiusMd);
    }
    // Mirrors a box laid out from the left edge. With a width of 200, a box from x 12 to 36 moves
    // to x 164.
    const auto mirror = [&](QRectF box) {
        return rtl ? QRectF(r.width() - box.right(), box.top(), box.width(), box.height()) : box;
    };
    const QColor ink = m_selected ? p.color(QPalette::Highlight) : p.color(QPalette::Text);
    const qreal iconTop = (r.height() - tokens::iconLg) / 2.0;
    const QRectF lead = mirror(QRectF(tokens::spaceMd, iconTop, tokens::iconLg, tokens::iconLg));
    if (!m_avatar.isEmpty())
        paintAvatar(painter, lead, domain::MailPerson{m_avatar, std::nullopt});
    else if (m_icon >= 0 && rtl && pointsAlongReading(Icon(m_icon))) {
        // Mirrored about the icon's own centre, as the icon engine does for buttons.
        painter.save();
        // Translating by twice the centre and then flipping x maps x to 2·cx − x, which reflects
        // the icon in place.
        painter.translate(lead.center().x() * 2, 0);
        painter.scale(-1, 1);
        paintIcon(painter, Icon(m_icon), lead, ink);
        painter.restore();
    } else if (m_icon >= 0)
        paintIcon(painter, Icon(m_icon), lead, ink);

    // The text starts after the leading margin, the icon and one more gap, and ends one margin
    // before the far edge.
    const int textLeft = tokens::spaceMd + tokens::iconLg + tokens::spaceMd;
    const int textWidth = r.width() - textLeft - tokens::spaceMd;
    QFont titleFont = font();
    titleFont.setPixelSize(tokens::fontBody);
    titleFont.setWeight(QFont::Weight(m_selected ? tokens::weightSemiBold : tokens::weightRegular));
    painter.setFont(titleFont);
    painter.setPen(ink);
    const Qt::Alignment align = leadingEdge(rtl ? Qt::RightToLeft : Qt::LeftToRight) | Qt::AlignVCenter;
    // With a subtitle, the title takes the upper half plus spaceXs. The subtitle box starts
    // spaceXs above that, at exactly half the height. With a 56 px tile and spaceXs 4, the title
    // spans 0–32 and the subtitle starts at 28.
    const int titleHeight = m_subtitle.isEmpty() ? r.height() : r.height() / 2 + tokens::spaceXs;
    const QRectF titleBox = mirror(QRectF(textLeft, 0, textWidth, titleHeight));
    drawDirectedText(painter, titleBox, m_title, align & ~Qt::AlignVCenter,
                     m_ltrTitle ? Qt::LeftToRight : layoutDirection());
    if (!m_subtitle.isEmpty()) {
        QFont small = font();
        small.setPixelSize(tokens::fontCaption);
        painter.setFont(small);
        painter.setPen(p.color(QPalette::PlaceholderText));
        // The second line is an address.
        const QRectF subBox = mirror(QRectF(textLeft, titleHeight - tokens::spaceXs, textWidth, r.height() / 2.0));
        drawDirectedText(painter, subBox, m_subtitle, align & ~Qt::AlignVCenter, Qt::LeftToRight);
    }
}

// build() must run before render(), because renderNow writes into the widgets that build creates.
FolderPane::FolderPane(graph::Graph &graph, Router &router, Options options, QWidget *parent)
    : QWidget(parent), m_graph(graph), m_router(router), m_options(std::move(options)) {
    setObjectName(QStringLiteral("folderPane"));
    build();
    // One rerender lambda serves all five listeners; it ignores their values and re-reads the
    // graph.
    const auto rerender = [this](auto &&...) { render(); };
    m_subscriptions.push_back(m_graph.listen(app::accountsProvider, rerender));
    m_subscriptions.push_back(m_graph.listen(app::activeAccountProvider, rerender));
    m_subscriptions.push_back(m_graph.listen(app::sessionProvider, rerender));
    m_subscriptions.push_back(m_graph.listen(app::foldersProvider, rerender));
    m_subscriptions.push_back(m_graph.listen(app::currentFolderProvider, rerender));
    render();
}

FolderPane::~FolderPane() = default;

// Builds everything once. Later renders only change texts, visibility and the entry tiles.
void FolderPane::build() {
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(tokens::spaceMd, tokens::spaceLg, tokens::spaceMd, tokens::spaceMd);
    root->setSpacing(tokens::spaceSm);

    auto *header = new QHBoxLayout;
    header->setSpacing(tokens::spaceMd);
    auto *brand = new BrandMark(sizes::brandMark, this);
    brand->setObjectName(QStringLiteral("brandMark"));
    header->addWidget(brand);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("productName"));
    QFont nameFont = m_name->font();
    nameFont.setPixelSize(tokens::fontTitle);
    nameFont.setWeight(QFont::Weight(tokens::weightBold));
    m_name->setFont(nameFont);
    header->addWidget(m_name, 1);
    root->addLayout(header);

    // The compose button and its two gaps exist only when the options ask for it. setComposeShown
    // needs both gaps.
    if (m_options.showCompose) {
        m_compose = new QPushButton(this);
        m_compose->setObjectName(QStringLiteral("composeButton"));
        makeFilled(m_compose);
        m_compose->setIconSize(QSize(tokens::iconMd, tokens::iconMd));
        connect(m_compose, &QPushButton::clicked, this, [this] {
            core::spawn(app::openComposer(m_graph, domain::ComposeDraft::emptyNewMessage()), QStringLiteral("Inbox"),
                        QStringLiteral("Compose"));
        });
        // The fixed gaps above and below the button are kept as members so setComposeShown can
        // shrink them to zero.
        m_composeGaps[0] = new QSpacerItem(0, tokens::spaceXs, QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_composeGaps[1] = new QSpacerItem(0, tokens::spaceXs, QSizePolicy::Minimum, QSizePolicy::Fixed);
        root->addItem(m_composeGaps[0]);
        root->addWidget(m_compose);
        root->addItem(m_composeGaps[1]);
    }

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("folderScroll"));
    m_scroll->setFocusPolicy(Qt::NoFocus);  // its entries are the Tab stops
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a stop of its own: Tab goes from tile to tile, and the area scrolls to the focused one.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // m_entries holds the account and folder section. The headings, divider, spinner and retry
    // button are made once here and only re-placed by placeEntries.
    m_entries = new QWidget;
    m_entryLayout = new QVBoxLayout(m_entries);
    m_entryLayout->setContentsMargins(0, 0, 0, 0);
    m_entryLayout->setSpacing(sizes::navTileGap);
    m_scroll->setWidget(m_entries);
    m_accountsLabel = sectionLabel(QString(), m_entries);
    m_foldersDivider = new Divider(sizes::sectionDivider, m_entries);
    m_foldersLabel = sectionLabel(QString(), m_entries);
    m_foldersSpinner = new Spinner(tokens::spinnerSize + tokens::spaceSm, m_entries);
    m_foldersSpinner->setObjectName(QStringLiteral("foldersLoading"));
    m_foldersRetry = new QPushButton(m_entries);
    m_foldersRetry->setObjectName(QStringLiteral("foldersTryAgain"));
    m_foldersRetry->setFlat(true);
    // The retry reloads the folders of the account recorded in the last render. With no active
    // account the name is empty and nothing is reloaded.
    connect(m_foldersRetry, &QPushButton::clicked, this, [this] {
        if (!m_foldersRetryAccount.isEmpty())
            m_graph.invalidate(app::accountFoldersProvider(m_foldersRetryAccount));
    });
    // The pane sits on the window's background colour.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_entries->setAutoFillBackground(false);
    root->addWidget(m_scroll, 1);

    buildBottom(root);
}

// The settings, sign-out and quit entries under the lists.
void FolderPane::buildBottom(QVBoxLayout *root) {
    root->addWidget(new Divider(1, this));
    m_swipe = new NavTile(this);
    m_swipe->setObjectName(QStringLiteral("swipeActions"));
    m_swipe->setLeadingIcon(int(Icon::swipe));
    connect(m_swipe, &NavTile::clicked, this, [this] {
        if (m_options.openSwipeSettings)
            m_options.openSwipeSettings(window());
    });
    m_signature = new NavTile(this);
    m_signature->setObjectName(QStringLiteral("signature"));
    m_signature->setLeadingIcon(int(Icon::signature));
    connect(m_signature, &NavTile::clicked, this, [this] {
        if (m_options.openSignature)
            m_options.openSignature(window());
    });
    m_mailCopy = new NavTile(this);
    m_mailCopy->setObjectName(QStringLiteral("mailOnThisComputer"));
    m_mailCopy->setLeadingIcon(int(Icon::computer));
    connect(m_mailCopy, &NavTile::clicked, this, [this] { openMailCopyDialog(m_graph, window()); });
    // The default-mail-program entry is added only if the provider reads true while the pane is
    // built. Later changes of that value don't add or remove it.
    if (m_graph.read(app::defaultMailProgramProvider)) {
        m_defaultMail = new NavTile(this);
        m_defaultMail->setObjectName(QStringLiteral("defaultMailProgram"));
        m_defaultMail->setLeadingIcon(int(Icon::envelopeCheck));
        connect(m_defaultMail, &NavTile::clicked, this, [this] { openDefaultMailProgramDialog(m_graph, window()); });
    }
    m_signOut = new NavTile(this);
    m_signOut->setObjectName(QStringLiteral("signOut"));
    m_signOut->setLeadingIcon(int(Icon::logout));
    connect(m_signOut, &NavTile::clicked, this, &FolderPane::signOut);
    // Closing the window may only hide it (to the tray): the program's end has its own entry.
    if (m_options.quit) {
        m_quit = new NavTile(this);
        m_quit->setObjectName(QStringLiteral("quit"));
        m_quit->setLeadingIcon(int(Icon::power));
        connect(m_quit, &NavTile::clicked, this, [this] { m_options.quit(); });
    }
    root->addWidget(m_swipe);
    root->addWidget(m_signature);
    root->addWidget(m_mailCopy);
    if (m_defaultMail)
        root->addWidget(m_defaultMail);
    root->addWidget(m_signOut);
    if (m_quit)
        root->addWidget(m_quit);
}

// Does nothing without a compose button or when the state is unchanged. Hiding also shrinks both
// gaps to zero, so no empty band is left where the button was.
void FolderPane::setComposeShown(bool shown) {
    if (!m_compose || m_composeShown == shown)
        return;
    m_composeShown = shown;
    m_compose->setVisible(shown);
    for (QSpacerItem *gap : m_composeGaps)
        gap->changeSize(0, shown ? tokens::spaceXs : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout()->invalidate();
}

// Runs a tile's action first, then tells the owner through the optional navigated callback.
void FolderPane::choose(const std::function<void()> &action) {
    action();
    if (m_options.navigated)
        m_options.navigated();
}

// All work happens in renderNow; render hands it to m_rebuild.
void FolderPane::render() {
    m_rebuild.run([this] { renderNow(); });
}

// Sets every text from the current language and rebuilds the lists, so a language change or any
// listened provider change lands here.
void FolderPane::renderNow() {
    const auto &texts = app::uiTexts(m_graph);
    m_name->setText(texts.appTitle());
    if (m_compose) {
        m_compose->setText(texts.newEmail());
        m_compose->setToolTip(withKeys(texts.newEmail(), ShortcutAction::newEmail));
        m_compose->setIcon(makeIcon(Icon::pen, QPalette::HighlightedText, tokens::iconMd));
    }
    m_swipe->setTitle(texts.swipeActions());
    m_signature->setTitle(texts.signature());
    m_mailCopy->setTitle(texts.mailOnThisComputer());
    if (m_defaultMail)
        m_defaultMail->setTitle(texts.defaultMailProgram());
    m_signOut->setTitle(texts.signOut());
    // The sign-out entry shows the signed-in address as its second line, and nothing when there is
    // no session.
    const auto session = m_graph.read(app::sessionProvider);
    m_signOut->setSubtitle(session ? session->email : QString());
    if (m_quit) {
        m_quit->setTitle(texts.quit());
        m_quit->setToolTip(withKeys(texts.quit(), ShortcutAction::quit));
    }

    // The entries are updated in place, keyed by name, so a tile keeps its focus when the lists change.
    const Lists lists = currentLists(texts);
    m_accountsLabel->setText(texts.accounts());
    m_foldersLabel->setText(texts.folders());
    m_foldersRetry->setText(texts.tryAgain());
    // Kept for the retry button: the active account's address, or empty with no active account.
    m_foldersRetryAccount = lists.active.value_or(QString());
    updateTiles(lists.entries);
    placeEntries(lists);
}

// Builds the ordered entries: account entries first, then folders of the active account. Each has
// a unique name, a title, an icon or avatar, a selected flag and the action its click runs. It
// also resets the drop-target lookup.
FolderPane::Lists FolderPane::currentLists(const l10n::AppLocalizations &texts) {
    Lists lists;
    auto &entries = lists.entries;
    const auto accounts = m_graph.read(app::accountsProvider);
    const auto active = m_graph.read(app::activeAccountProvider);
    // "All inboxes" appears only with two or more accounts, and it is selected when no account is
    // active.
    if (accounts.size() >= 2) {
        entries.push_back(
            {QStringLiteral("allInboxes"), texts.allInboxes(), int(Icon::allInboxes), {}, !active, [this] {
                 m_graph.controller(app::activeAccountProvider).set(std::nullopt);
             }});
    }
    for (const auto &account : accounts) {
        const QString email = account.email;
        entries.push_back({QStringLiteral("account:") + email, email, -1, email, active == email,
                           [this, email] { m_graph.controller(app::activeAccountProvider).set(email); }});
    }
    entries.push_back({QStringLiteral("addAccount"), texts.addAccount(), int(Icon::personAdd), {}, false, [this] {
                           m_router.push(QStringLiteral("/add-account"));
                       }});
    // Everything pushed so far belongs to the accounts section. With two accounts that is
    // all-inboxes, two accounts and add-account: 4 entries, so folders start at index 4.
    lists.accountEntries = entries.size();
    lists.active = active;
    // m_folderOfTile is rebuilt with the list, so dropTargetAt only sees folders that are shown
    // now.
    m_folderOfTile.clear();
    m_dropAccount = active.value_or(QString());

    // Folders are listed only for an active account. Loading and failure are recorded so
    // placeEntries can show a spinner or the retry button instead.
    if (active) {
        const auto folders = m_graph.read(app::foldersProvider);
        if (folders.isLoading()) {
            lists.folders = FolderState::loading;
        } else if (folders.hasError()) {
            lists.folders = FolderState::failed;
        } else if (folders.value()) {
            lists.folders = FolderState::shown;
            const auto current = m_graph.read(app::currentFolderProvider);
            for (const auto &folder : *folders.value()) {
                m_folderOfTile.insert(QStringLiteral("folder:") + folder.path, folder);
                entries.push_back({QStringLiteral("folder:") + folder.path,
                                   app::display::labelFor(folder, texts),
                                   int(folderIcon(folder.role)),
                                   {},
                                   current && current->path == folder.path,
                                   [this, folder] { m_graph.controller(app::selectedFolderProvider).set(folder); }});
            }
        }
    }
    return lists;
}

// Reuses the tile of any entry whose name survives, so focus and widget identity persist across
// renders. It creates tiles for new names and drops the rest.
void FolderPane::updateTiles(const std::vector<Entry> &entries) {
    QHash<QString, NavTile *> kept;
    for (const auto &entry : entries) {
        // take removes the tile from m_tiles, so after the loop m_tiles holds only tiles with no
        // entry left.
        NavTile *tile = m_tiles.take(entry.name);
        if (!tile) {
            tile = new NavTile(m_entries);
            tile->setObjectName(entry.name);
            const QString name = entry.name;
            connect(tile, &NavTile::clicked, this, [this, name] {
                // The action may change the lists; it runs from a copy.
                if (const auto action = m_actions.value(name))
                    choose(action);
            });
        }
        // Every property is set again on reused tiles, because titles, icons and selection may
        // have changed.
        tile->setTitle(entry.title);
        if (entry.avatar.isEmpty()) {
            tile->setLeadingIcon(entry.icon);
        } else {
            tile->setLeadingAvatar(entry.avatar);
            tile->setLeftToRightTitle(true);
        }
        tile->setSelected(entry.selected);
        // The click handler looks the action up by name at click time, so a reused tile always
        // runs its latest action.
        m_actions.insert(entry.name, entry.action);
        kept.insert(entry.name, tile);
    }
    // Entries no longer listed go once the event that removed them (maybe their own click) ends.
    for (NavTile *gone : std::as_const(m_tiles)) {
        m_actions.remove(gone->objectName());
        gone->hide();
        gone->deleteLater();
    }
    // From here on, m_tiles holds exactly the tiles of the current entries.
    m_tiles = kept;
}

// Lays out the entries in the order accounts heading, account tiles, then, only with an active
// account, divider, folders heading, spinner or retry, and folder tiles.
void FolderPane::placeEntries(const Lists &lists) {
    const auto &entries = lists.entries;
    const bool active = lists.active.has_value();
    const FolderState folderState = lists.folders;
    // The layout is filled again in order; the widgets themselves stay.
    while (QLayoutItem *item = m_entryLayout->takeAt(0))
        delete item;
    // Collects the focusable widgets in display order for the Tab chain below. The retry button
    // sits between the account and folder tiles.
    QList<QWidget *> order;
    const auto addTile = [&](const Entry &entry) {
        NavTile *tile = m_tiles.value(entry.name);
        m_entryLayout->addWidget(tile);
        tile->show();
        order.append(tile);
    };
    m_entryLayout->addWidget(m_accountsLabel);
    for (std::size_t i = 0; i < lists.accountEntries; ++i)
        addTile(entries[i]);
    // Hidden helpers are set explicitly, because taking them out of the layout does not hide them.
    m_foldersDivider->setVisible(active);
    m_foldersLabel->setVisible(active);
    m_foldersSpinner->setVisible(folderState == FolderState::loading);
    m_foldersRetry->setVisible(folderState == FolderState::failed);
    if (active) {
        m_entryLayout->addWidget(m_foldersDivider);
        m_entryLayout->addWidget(m_foldersLabel);
        if (folderState == FolderState::loading)
            m_entryLayout->addWidget(m_foldersSpinner, 0, Qt::AlignHCenter);
        if (folderState == FolderState::failed) {
            m_entryLayout->addWidget(m_foldersRetry, 0, Qt::AlignLeading);
            order.append(m_foldersRetry);
        }
        for (std::size_t i = lists.accountEntries; i < entries.size(); ++i)
            addTile(entries[i]);
    }
    // The stretch pushes the entries to the top when they don't fill the scroll area.
    m_entryLayout->addStretch();
    // Tab follows the entries as shown, whatever order the tiles were made in.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// Asks first. Signing out happens only when the confirmation is accepted, and with no session
// there is nothing to ask about.
void FolderPane::signOut() {
    if (!m_graph.read(app::sessionProvider))
        return;
    const auto &texts = app::uiTexts(m_graph);
    QDialog *question =
        confirmDialog(window(), QStringLiteral("signOut"),
                      {texts.signOutQuestion(), texts.signOutExplained(), texts.cancel(), texts.signOut()});
    connect(question, &QDialog::accepted, this, &FolderPane::signOutNow);
    question->open();
}

void FolderPane::signOutNow() {
    // The session asked about, if it is still the one shown.
    const auto account = m_graph.read(app::sessionProvider);
    // The success callback gets whether any account remains. A failure runs the empty handler and
    // stays on this screen.
    if (!account)
        return;
    // Leaves for the sign-in screen when no account is left.
    core::spawnFor(
        this, m_graph.controller(app::accountsProvider).signOut(*account),
        [this](bool remaining) {
            if (!remaining)
                m_router.go(QStringLiteral("/login"));
        },
        [] {}, QStringLiteral("Inbox"), QStringLiteral("Sign out"));
}

// Returns tiles in display order: the list tiles from the layout, skipping headings, divider,
// spinner and retry, then the fixed bottom entries.
QList<NavTile *> FolderPane::tiles() const {
    QList<NavTile *> result;
    for (int i = 0; i < m_entryLayout->count(); ++i) {
        if (auto *tile = qobject_cast<NavTile *>(m_entryLayout->itemAt(i)->widget()))
            result.append(tile);
    }
    // Bottom entries that were never created (default mail program, quit) are left out.
    result << m_swipe << m_signature << m_mailCopy;
    if (m_defaultMail)
        result << m_defaultMail;
    result << m_signOut;
    if (m_quit)
        result << m_quit;
    return result;
}

// A linear search over tiles(). Returns nullptr when no shown tile has that object name.
NavTile *FolderPane::tile(const QString &objectName) const {
    for (NavTile *t : tiles()) {
        if (t->objectName() == objectName)
            return t;
    }
    return nullptr;
}

// Re-renders on a language change so every text is read again.
void FolderPane::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // m_signOut is checked so a language change that arrives before buildBottom has run cannot
    // render into tiles not yet made.
    if (m_signOut && event->type() == QEvent::LanguageChange)
        render();
}

}  // namespace qm::ui::inbox

namespace qm::ui::inbox {

// Returns the folder tile under a global point, with the active account and its folder. There is
// none when the pane is hidden or no account is active.
std::optional<FolderPane::DropTarget> FolderPane::dropTargetAt(const QPoint &globalPos) const {
    if (!isVisible() || m_dropAccount.isEmpty())
        return std::nullopt;
    for (auto it = m_folderOfTile.cbegin(); it != m_folderOfTile.cend(); ++it) {
        const NavTile *tile = m_tiles.value(it.key());
        // The point must be both on the tile and inside the scroll viewport, so the part of a tile
        // scrolled out of view takes no drop.
        if (tile && tile->isVisible() && tile->rect().contains(tile->mapFromGlobal(globalPos)) &&
            m_scroll->viewport()->rect().contains(m_scroll->viewport()->mapFromGlobal(globalPos)))
            return DropTarget{it.key(), m_dropAccount, it.value()};
    }
    return std::nullopt;
}

// An empty name clears the mark. Repeating the current name changes nothing.
void FolderPane::setDropTarget(const QString &tile) {
    if (tile == m_dropTile)
        return;
    // The old tile is unmarked first, and m_tiles.value returns null for a name whose tile is
    // gone, so a removed tile is skipped.
    if (NavTile *old = m_tiles.value(m_dropTile))
        old->setDropTarget(false);
    m_dropTile = tile;
    if (NavTile *now = m_tiles.value(tile))
        now->setDropTarget(true);
}

// Repaints only when the state actually changes.
void NavTile::setDropTarget(bool target) {
    if (m_dropTarget == target)
        return;
    m_dropTarget = target;
    update();
}

}  // namespace qm::ui::inbox
