#pragma once

// The cells behind the mail window: the mail sources, folders, search, category filter, conversations,
// selection and message detail. Screens and actions reach the inbox only through these.

#include "app/display/html_sanitizer.h"
#include "app/inbox/message_list_controller.h"
#include "core/graph/graph.h"
#include "domain/models/mail_detail.h"
#include "domain/models/mail_folder.h"
#include "domain/models/mail_summary.h"
#include "domain/models/mail_thread.h"
#include "domain/models/message_page.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qm::app {

// The search text, trimmed; empty when no search runs. Cleared when the account or the picked folder changes.
class SearchQueryController : public graph::Controller<QString> {
public:
    QString build(graph::Ref ref) override;
    void search(const QString &text) { setState(text.trimmed()); }
};

// The folder picked in the single-account view; forgotten when the active account changes.
class SelectedFolderController : public graph::Controller<std::optional<domain::MailFolder>> {
public:
    std::optional<domain::MailFolder> build(graph::Ref ref) override;
    void set(std::optional<domain::MailFolder> folder) { setState(std::move(folder)); }
};

// The category shown, or all of them; back to all whenever the sources are recomputed.
class CategoryFilterController : public graph::Controller<std::optional<domain::MailCategory>> {
public:
    std::optional<domain::MailCategory> build(graph::Ref ref) override;
    void set(std::optional<domain::MailCategory> category) { setState(category); }
};

// The key of the selected conversation, so that the selection survives a reload of the list.
class SelectedThreadController : public graph::Controller<std::optional<QString>> {
public:
    std::optional<QString> build(graph::Ref ref) override;
    void select(const std::optional<domain::MailThread> &thread) {
        setState(thread ? std::optional<QString>(thread->key()) : std::nullopt);
    }
};

// The keys of the conversations selected in the list, in list order. The list's selection model is the source;
// this mirrors it for the panes that act on or describe the selection.
class SelectedThreadsController : public graph::Controller<QStringList> {
public:
    QStringList build(graph::Ref ref) override;
    void set(QStringList keys) { setState(std::move(keys)); }
};

extern const graph::ControllerCell<SearchQueryController> searchQueryProvider;
extern const graph::ControllerCell<SelectedFolderController> selectedFolderProvider;
// Each account's folders, loaded once per e-mail and kept; only an invalidation loads them again.
extern const graph::AsyncCellFamily<QString, QList<domain::MailFolder>> accountFoldersProvider;
// The active account's folders; empty in the unified view.
extern const graph::AsyncCell<QList<domain::MailFolder>> foldersProvider;
// The folder shown in the single-account view: the picked one, else the inbox, else the first folder.
extern const graph::StateCell<std::optional<domain::MailFolder>> currentFolderProvider;
// Unified view: each signed-in account's inbox in sign-in order; single-account view: its current folder.
extern const graph::AsyncCell<QList<domain::MailSource>> mailSourcesProvider;
extern const graph::StateCell<bool> isInboxViewProvider;
extern const graph::ControllerCell<CategoryFilterController> categoryFilterProvider;
extern const graph::AsyncControllerCell<MessageListController> messageListProvider;
// Conversations of the loaded list, filtered by category; loading and error pass through.
extern const graph::StateCell<graph::AsyncValue<QList<domain::MailThread>>> threadsProvider;
extern const graph::ControllerCell<SelectedThreadController> selectedThreadKeyProvider;
// The selected conversation while it is in the (filtered) list.
extern const graph::StateCell<std::optional<domain::MailThread>> selectedThreadProvider;
extern const graph::ControllerCell<SelectedThreadsController> selectedThreadKeysProvider;
// The selected conversations still in the (filtered) list, in list order.
extern const graph::StateCell<QList<domain::MailThread>> selectedThreadsProvider;
// One message opened; lives only while watched. Marks its row read in the list once loaded.
extern const graph::AsyncCellFamily<domain::MailSummary, domain::MailDetail> messageDetailProvider;

// An opened message as the reading pane shows it: its HTML, if any, sanitized and prepared on a worker, so that
// a large or hostile page never holds the window still.
struct OpenedMessage {
    domain::MailDetail detail;
    std::shared_ptr<const display::SanitizedHtml> page;  // null for a message without HTML
};
extern const graph::AsyncCellFamily<domain::MailSummary, OpenedMessage> openedMessageProvider;
// What the cell runs on its worker: the message with its page made.
OpenedMessage withPage(domain::MailDetail detail);

}  // namespace qm::app
