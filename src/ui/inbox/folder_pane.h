#pragma once

#include "core/graph/graph.h"
#include "domain/models/mail_folder.h"
#include "l10n/app_localizations.h"
#include "ui/widgets/serial_rebuild.h"

#include <QAbstractButton>
#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;

namespace qm::ui {
class Router;
}

namespace qm::ui::inbox {

class NavTile;

// The navigation column: brand, "New email", accounts, the unified view, the active account's folders, and the
// settings and sign-out entries. Holds no state of its own: its entries follow the watched cells, updated in place.
class FolderPane : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool showCompose = true;
        // Run after an account, folder or "Add account" entry was chosen (the narrow layout closes its drawer).
        std::function<void()> navigated;
        std::function<void(QWidget *parent)> openSwipeSettings;
        std::function<void(QWidget *parent)> openSignature;
        // Ends the program; without it there is no "Quit" entry.
        std::function<void()> quit;
    };

    FolderPane(graph::Graph &graph, Router &router, Options options, QWidget *parent = nullptr);
    ~FolderPane() override;

    // The entries as shown, top to bottom, for tests and accessibility.
    QList<NavTile *> tiles() const;
    NavTile *tile(const QString &objectName) const;
    // "New email" at the top: shown beside the list, hidden in the narrow layout's drawer (it has its own button).
    QPushButton *composeButton() const { return m_composeShown ? m_compose : nullptr; }
    void setComposeShown(bool shown);

    // Conversations dragged over the pane: the folder tile under a global point (the active account's folders
    // only), and the tile shown as the drop target (an empty name shows none).
    struct DropTarget {
        QString tile;
        QString account;
        domain::MailFolder folder;
    };
    std::optional<DropTarget> dropTargetAt(const QPoint &globalPos) const;
    void setDropTarget(const QString &tile);

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();
    void buildBottom(QVBoxLayout *root);
    void render();
    void renderNow();
    SerialRebuild m_rebuild;
    void choose(const std::function<void()> &action);
    void signOut();
    void signOutNow();

    // One entry of the accounts and folders lists, keyed by its object name.
    struct Entry {
        QString name;
        QString title;
        int icon = -1;
        QString avatar;  // an address: the entry shows its avatar instead of an icon
        bool selected = false;
        std::function<void()> action;
    };
    enum class FolderState { none, loading, failed, shown };
    struct Lists {
        std::vector<Entry> entries;  // the accounts' entries, then the active account's folders
        std::size_t accountEntries = 0;
        std::optional<QString> active;
        FolderState folders = FolderState::none;
    };
    Lists currentLists(const l10n::AppLocalizations &texts);
    void updateTiles(const std::vector<Entry> &entries);
    void placeEntries(const Lists &lists);

    graph::Graph &m_graph;
    Router &m_router;
    Options m_options;
    std::vector<graph::Subscription> m_subscriptions;

    QLabel *m_name = nullptr;
    QPushButton *m_compose = nullptr;
    bool m_composeShown = true;
    QSpacerItem *m_composeGaps[2] = {};
    QScrollArea *m_scroll = nullptr;
    QWidget *m_entries = nullptr;
    QVBoxLayout *m_entryLayout = nullptr;
    QWidget *m_bottom = nullptr;
    NavTile *m_swipe = nullptr;
    NavTile *m_signature = nullptr;
    NavTile *m_defaultMail = nullptr;  // only where the system lets the client become its mail program
    NavTile *m_signOut = nullptr;
    NavTile *m_mailCopy = nullptr;
    NavTile *m_quit = nullptr;

    QHash<QString, NavTile *> m_tiles;
    QHash<QString, domain::MailFolder> m_folderOfTile;
    QString m_dropAccount;
    QString m_dropTile;
    QHash<QString, std::function<void()>> m_actions;
    QLabel *m_accountsLabel = nullptr;
    QWidget *m_foldersDivider = nullptr;
    QLabel *m_foldersLabel = nullptr;
    QWidget *m_foldersSpinner = nullptr;
    QPushButton *m_foldersRetry = nullptr;
    QString m_foldersRetryAccount;
};

// One entry of the folder pane: a leading icon or avatar, a title cut with an ellipsis, an optional second line,
// a selected state with a tinted rounded background.
class NavTile : public QAbstractButton {
    Q_OBJECT
public:
    NavTile(QWidget *parent = nullptr);

    // The entry's name as shown: folder names and addresses are outside text, so no '&' in it makes a shortcut.
    void setTitle(const QString &title);
    QString title() const { return m_title; }
    void setLeadingIcon(int icon);  // an Icon value
    void setLeadingAvatar(const QString &email);
    void setSubtitle(const QString &subtitle);
    QString subtitle() const { return m_subtitle; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // Conversations dragged over the tile would land here.
    void setDropTarget(bool target);
    bool isDropTarget() const { return m_dropTarget; }
    // Addresses read left to right in every language.
    void setLeftToRightTitle(bool ltr) { m_ltrTitle = ltr; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_icon = -1;
    QString m_title;
    QString m_avatar;
    QString m_subtitle;
    bool m_selected = false;
    bool m_dropTarget = false;
    bool m_ltrTitle = false;
};

}  // namespace qm::ui::inbox
