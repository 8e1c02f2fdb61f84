/*
 * A popup for moving conversations to another folder of their account. moveToFolder() checks the
 * threads and opens it. The constructor asks the graph for the account's folders and fills the
 * list when they arrive, leaving out the folder all the messages already share. Typing in the
 * filter field hides rows that do not match and keeps a visible row current; the arrow and page
 * keys are passed to the list, and Enter or activating a row runs the move through ThreadActions
 * and closes the popup.
 */
#include "ui/inbox/move_dialog.h"

#include "app/display/folder_label.h"
#include "app/inbox/inbox_cells.h"
#include "app/inbox/thread_actions.h"
#include "app/shell/message_host.h"
#include "app/shell/ui_language.h"
#include "core/async/spawn.h"
#include "core/theme/component_styles.h"
#include "ui/widgets/icons.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QVBoxLayout>

#include <chrono>

namespace qm::ui::inbox {

namespace tokens = core::theme::tokens;
constexpr auto &dialog = core::theme::styles::settingsDialog;

namespace {

// The list is fixed at eight rows high; more folders scroll.
constexpr int kVisibleFolders = 8;
// Each row stores the folder's path under this role; the filter matches against it and pick()
// looks the folder up by it.
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kRowHeight = tokens::iconMd + 2 * tokens::spaceSm;

// Folders with a special role get their own icon; any other folder gets the plain folder icon.
Icon iconFor(domain::FolderRole role) {
    switch (role) {
        case domain::FolderRole::inbox:
            return Icon::inbox;
        case domain::FolderRole::drafts:
            return Icon::drafts;
        case domain::FolderRole::sent:
            return Icon::send;
        case domain::FolderRole::archive:
            return Icon::archive;
        case domain::FolderRole::junk:
            return Icon::report;
        case domain::FolderRole::trash:
            return Icon::trash;
        case domain::FolderRole::other:
            break;
    }
    return Icon::folder;
}

// The folder all the messages sit in, if they share one.
std::optional<QString> commonFolder(const QList<domain::MailThread> &threads) {
    // Takes the folder path of every message of every thread. One distinct path gives that folder.
    // For example, three messages all in "INBOX" give "INBOX". Messages in two folders, or no
    // messages, give nullopt, and then no folder is left out.
    QSet<QString> paths;
    for (const auto &thread : threads) {
        for (const auto &message : thread.messages())
            paths.insert(message.folderPath);
    }
    return paths.size() == 1 ? std::optional<QString>(*paths.cbegin()) : std::nullopt;
}

}  // namespace

MoveDialog::MoveDialog(graph::Graph &graph, QList<domain::MailThread> threads, QString account, QWidget *parent)
    : SettingsPopup(parent),
      m_graph(graph),
      m_threads(std::move(threads)),
      m_filter(new QLineEdit(this)),
      m_list(new QListWidget(this)),
      m_empty(new QLabel(this)) {
    const auto &texts = app::uiTexts(graph);
    titleLabel()->setText(texts.moveTo());
    setAccessibleName(texts.moveTo());
    setWindowTitle(texts.moveTo());

    m_filter->setObjectName(QStringLiteral("moveFilter"));
    m_filter->setPlaceholderText(texts.filterFolders());
    m_filter->setAccessibleName(texts.filterFolders());
    m_filter->setClearButtonEnabled(true);
    // Lets eventFilter() see the field's key presses so the arrows can go to the list.
    m_filter->installEventFilter(this);
    content()->addWidget(m_filter);

    m_list->setObjectName(QStringLiteral("moveFolders"));
    m_list->setAccessibleName(texts.folders());
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(tokens::iconMd, tokens::iconMd));
    m_list->setMinimumWidth(dialog.width);
    m_list->setFixedHeight(kVisibleFolders * kRowHeight);
    m_list->setUniformItemSizes(true);
    content()->addWidget(m_list);

    m_empty->setObjectName(QStringLiteral("moveNoMatch"));
    m_empty->setText(texts.noMatchingFolders());
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_empty->hide();
    content()->addWidget(m_empty);

    connect(m_filter, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    connect(m_filter, &QLineEdit::returnPressed, this, [this] { pick(); });
    connect(m_list, &QListWidget::itemActivated, this, [this] { pick(); });
    // Focusing the popup focuses the filter, so typing filters at once.
    setFocusProxy(m_filter);

    // The folders come from the cache the folder pane fills; an account not shown yet loads them here.
    core::spawnFor(
        this, m_graph.future(app::accountFoldersProvider(account)),
        [this](const QList<domain::MailFolder> &folders) { setFolders(folders); }, [] {}, QStringLiteral("Inbox"),
        QStringLiteral("Move folders"));
}

void MoveDialog::setFolders(const QList<domain::MailFolder> &folders) {
    const std::optional<QString> current = commonFolder(m_threads);
    m_folders.clear();
    for (const auto &folder : folders) {
        // Leaves out the folder the conversations are already in; moving there would change
        // nothing.
        if (folder.path != current)
            m_folders.append(folder);
    }
    const auto &texts = app::uiTexts(m_graph);
    m_list->clear();
    for (const auto &folder : m_folders) {
        // A folder of the user's own shows its whole path: "2026" alone says little beside "Projects".
        const QString label =
            folder.role == domain::FolderRole::other ? folder.path : app::display::labelFor(folder, texts);
        auto *item = new QListWidgetItem(makeIcon(iconFor(folder.role), QPalette::Text, tokens::iconMd), label, m_list);
        item->setData(kPathRole, folder.path);
        item->setSizeHint(QSize(0, kRowHeight));
    }
    // Applies any filter text typed while the folders were still loading, and picks the first row.
    applyFilter();
}

void MoveDialog::applyFilter() {
    const QString needle = m_filter->text().trimmed();
    QListWidgetItem *first = nullptr;
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        // An empty or blank needle shows every row. Otherwise a row matches on its label or path,
        // ignoring case: for example "proj" shows a row whose path is "Projects/2026".
        const bool shown = needle.isEmpty() || item->text().contains(needle, Qt::CaseInsensitive) ||
                           item->data(kPathRole).toString().contains(needle, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && !first)
            first = item;
    }
    QListWidgetItem *current = m_list->currentItem();
    // The current row is kept while it still shows; otherwise the first visible row becomes
    // current, or none if nothing matches.
    if (!current || current->isHidden())
        m_list->setCurrentItem(first);
    // The note shows only when there are folders but the filter hides them all.
    m_empty->setVisible(!first && m_list->count() > 0);
}

void MoveDialog::pick() {
    QListWidgetItem *item = m_list->currentItem();
    // Enter with no visible current row, as when nothing matches, does nothing.
    if (!item || item->isHidden())
        return;
    const QString path = item->data(kPathRole).toString();
    // Looks the path up in m_folders to get the whole folder that the move needs. After the lists
    // are cleared below, this lookup fails and pick() returns.
    const auto found =
        std::find_if(m_folders.cbegin(), m_folders.cend(), [&](const auto &folder) { return folder.path == path; });
    if (found == m_folders.cend())
        return;
    core::spawn(app::ThreadActions::move(m_graph, m_threads, *found), QStringLiteral("Inbox"), QStringLiteral("Move"));
    // Cleared first, so that a second Enter before the window closes moves nothing twice.
    m_threads.clear();
    m_folders.clear();
    accept();
}

bool MoveDialog::eventFilter(QObject *watched, QEvent *event) {
    // The arrows move in the list while the filter field keeps the typing.
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up || key->key() == Qt::Key_PageDown ||
            key->key() == Qt::Key_PageUp) {
            // The copy has only the type, key and modifiers. Returning true keeps the key from
            // also moving the cursor in the field.
            QKeyEvent copy(key->type(), key->key(), key->modifiers());
            QCoreApplication::sendEvent(m_list, &copy);
            return true;
        }
    }
    return SettingsPopup::eventFilter(watched, event);
}

void moveToFolder(graph::Graph &graph, QWidget *parent, QList<domain::MailThread> threads) {
    // An empty list opens nothing.
    if (threads.isEmpty())
        return;
    const std::optional<QString> account = app::ThreadActions::accountOf(threads);
    // Threads that do not resolve to one account cannot share a folder list, so a notice is shown
    // for five seconds and no dialog opens.
    if (!account) {
        app::showNotice(app::Notice{app::uiTexts(graph).moveAcrossAccounts(), std::chrono::seconds{5}, std::nullopt});
        return;
    }
    auto *dialog = new MoveDialog(graph, std::move(threads), *account, parent);
    dialog->present();
    dialog->activateWindow();
    // Focus goes to the filter field so the user can type a folder name right away.
    dialog->filterField()->setFocus();
}

}  // namespace qm::ui::inbox
