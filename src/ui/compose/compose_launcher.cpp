/*
 * Runs the composer for a draft and then the send it leads to, looping when a send is undone. open
 * alternates two steps. compose shows a ComposeScreen as a modal dialog or a routed page, chosen
 * by window width, and waits on a shared result. sendWithUndo finds the sending account, Sent
 * folder, signature and sender name, schedules the draft in the outbox and shows notices for the
 * outcome. A compose that ends without a draft ends the loop, and so does any send outcome other
 * than cancelled. sendersFor builds the From list the composer offers.
 */
#include "ui/compose/compose_launcher.h"

#include "app/compose/sender_identity.h"
#include "app/inbox/inbox_cells.h"
#include "app/outbox/outbox_controller.h"
#include "app/shell/message_host.h"
#include "app/shell/ui_language.h"
#include "app/state/service_cells.h"
#include "core/async/shared_result.h"
#include "core/async/spawn.h"
#include "core/theme/compose_tokens.h"
#include "ui/compose/address_book.h"
#include "ui/compose/compose_screen.h"
#include "ui/widgets/router.h"

#include <QCloseEvent>
#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace qm::ui {

namespace tokens = core::theme::compose;

namespace {

const QString kArea = QStringLiteral("Compose");
const QString kRoute = QStringLiteral("/compose");
constexpr std::chrono::milliseconds kResultNotice{4000};

// The composer on wide windows. Escape, the window's close button and a click outside never close it directly:
// the first two ask the composer to close, which may ask the user first; the last does nothing.
class ComposeDialog : public QDialog {
public:
    // The dialog is only a frame; the screen fills it edge to edge.
    ComposeDialog(ComposeScreen *screen, QWidget *parent) : QDialog(parent), m_screen(screen) {
        setObjectName(QStringLiteral("composeDialog"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
    }

    // Escape and the close button both arrive here. The dialog stays until the screen finishes,
    // and nothing happens once the screen is gone.
    void reject() override {
        if (m_screen) {
            m_screen->requestClose();
        }
    }

protected:
    void closeEvent(QCloseEvent *event) override {
        // Ignoring the event keeps the window open; the request goes through reject instead.
        event->ignore();
        reject();
    }

private:
    // A QPointer turns null when the screen is destroyed, which reject checks.
    QPointer<ComposeScreen> m_screen;
};

void showNotice(QString text, std::chrono::milliseconds duration, std::optional<app::NoticeAction> action) {
    app::Notice notice;
    notice.text = std::move(text);
    notice.duration = duration;
    notice.action = std::move(action);
    app::showNotice(notice);
}

// Shows the composer and completes with what it returned: the draft when sent, none when closed.
QCoro::Task<std::optional<domain::ComposeDraft>> compose(graph::Graph *graph, domain::ComposeDraft draft) {
    // With no router there is nowhere to show the composer, so it completes as closed.
    Router *router = rootNavigatorKey().current();
    if (router == nullptr) {
        co_return std::nullopt;
    }
    const QStringList senders = ComposeLauncher::sendersFor(*graph);
    // A draft with no sender takes the session account's address.
    if (!draft.from) {
        if (const auto session = graph->read(app::sessionProvider)) {
            draft.from = session->email;
        }
    }

    // The result is set once, by whichever comes first: the screen finishing with its result, or
    // the screen being destroyed, which counts as closed. The ready() checks stop the later signal
    // from overwriting it.
    auto result = std::make_shared<core::SharedResult<std::optional<domain::ComposeDraft>>>();
    auto *screen = new ComposeScreen(*graph, std::move(draft), senders);
    screen->setKnownAddresses(knownAddresses(*graph));
    QObject::connect(screen, &ComposeScreen::finished, screen, [result, screen] {
        if (!result->ready()) {
            result->set(screen->result());
        }
    });
    QObject::connect(screen, &QObject::destroyed, [result] {
        if (!result->ready()) {
            result->set(std::nullopt);
        }
    });

    QWidget *window = router->window();
    QPointer<QDialog> dialog;
    QPointer<Router> pages(router);
    QPointer<ComposeScreen> page;
    // Wide windows get a dialog at most dialogMaxWidth wide (or the window's width if smaller) and
    // a fixed fraction of its height, opened at that size. Narrow windows get a pushed page.
    if (window->width() >= tokens::dialogBreakpoint) {
        dialog = new ComposeDialog(screen, window);
        dialog->setWindowTitle(app::uiTexts(*graph).newEmail());
        const QSize most(std::min(tokens::dialogMaxWidth, window->width()),
                         int(window->height() * tokens::dialogMaxHeightFactor));
        dialog->setMaximumSize(most);
        dialog->resize(most);
        dialog->setModal(true);
        dialog->show();
    } else {
        page = screen;
        // The route's factory hands over this one screen; a later composer page installs its own.
        auto handover = std::make_shared<QPointer<ComposeScreen>>(screen);
        router->addRoute(kRoute, [handover](Router &) -> QWidget * {
            QWidget *made = handover->data();
            handover->clear();
            return made;
        });
        router->push(kRoute);
    }

    // Everything after the await runs once the result is set, possibly after the dialog or page
    // has gone, hence the QPointer checks below.
    auto waiting = result->wait();
    std::optional<domain::ComposeDraft> written = co_await std::move(waiting);
    if (dialog) {
        dialog->hide();
        dialog->deleteLater();
    } else if (pages && page && pages->currentScreen() == page.data()) {
        pages->pop();
    }
    co_return written;
}

// Hands the draft to the outbox with the undo notice; completes with the draft again when the user undid it.
QCoro::Task<std::optional<domain::ComposeDraft>> sendWithUndo(graph::Graph *graph, domain::ComposeDraft draft) {
    auto &accounts = graph->controller(app::accountsProvider);
    // The draft's From address picks its account. No From, or an address with no account, falls
    // back to the session account.
    std::optional<domain::MailAccount> account = draft.from ? accounts.byEmail(*draft.from) : std::nullopt;
    if (!account) {
        account = graph->read(app::sessionProvider);
    }
    // Without an account or a host for notices, this completes with none, which ends open's loop
    // without sending.
    if (!account || app::messengerKey().current() == nullptr) {
        co_return std::nullopt;
    }

    QList<domain::MailFolder> folders;
    // A failed folder listing still sends, with sentPath left empty.
    try {
        auto listing = graph->future(app::accountFoldersProvider(account->email));
        folders = co_await std::move(listing);
    } catch (const std::exception &error) {
        // Sent without a copy in Sent.
        core::AppLogger(kArea).error(QStringLiteral("Could not find the Sent folder"), error);
    }
    std::optional<QString> sentPath;
    // The first folder with the Sent role is used.
    for (const auto &folder : folders) {
        if (folder.role == domain::FolderRole::sent) {
            sentPath = folder.path;
            break;
        }
    }

    // The composer put the signature in the body; only a draft that never went through it gets one here.
    QString signature;
    // outgoing is the copy that gets changed. draft stays as the user wrote it, for the cancelled
    // and reopen paths.
    domain::ComposeDraft outgoing = draft;
    try {
        if (!draft.signatureInBody) {
            signature = app::signatureFor(*graph, account->email);
        }
    } catch (const std::exception &error) {
        core::AppLogger(kArea).error(QStringLiteral("Could not read the signature"), error);
    }
    try {
        outgoing.senderName = app::senderNameFor(*graph, account->email);
    } catch (const std::exception &error) {
        // Sent from the address alone.
        core::AppLogger(kArea).error(QStringLiteral("Could not read the sender name"), error);
    }

    app::OutboxItem item{*account, std::move(outgoing), signature, sentPath};
    // schedule gives back a number that identifies the item for undo, and a task for its outcome.
    auto scheduled = graph->controller(app::outboxProvider).schedule(std::move(item));
    const int number = scheduled.first;
    QCoro::Task<app::OutboxResult> outcome = std::move(scheduled.second);

    const auto &texts = app::uiTexts(*graph);
    // The undo action captures only the graph and the number. The draft comes back through the
    // cancelled outcome instead.
    showNotice(
        texts.sending(), app::OutboxController::defaultUndoWindow,
        app::NoticeAction{texts.undo(), [graph, number] { graph->controller(app::outboxProvider).undo(number); }});

    const app::OutboxResult result = co_await std::move(outcome);
    switch (result) {
        case app::OutboxResult::sent: {
            showNotice(app::uiTexts(*graph).emailSent(), kResultNotice, std::nullopt);
            // Only a list already shown is reloaded: the check must not load one.
            if (graph->exists(app::currentFolderProvider)) {
                const auto shown = graph->read(app::currentFolderProvider);
                if (shown && shown->role == domain::FolderRole::sent) {
                    graph->invalidate(app::messageListProvider);
                }
            }
            co_return std::nullopt;
        }
        case app::OutboxResult::cancelled:
            // An undone send returns the untouched draft, so open shows the composer again with
            // it.
            co_return draft;
        case app::OutboxResult::failed:
        case app::OutboxResult::unconfirmed: {
            // Unconfirmed: maybe delivered; the draft comes back only if the user asks for it.
            const auto &now = app::uiTexts(*graph);
            showNotice(result == app::OutboxResult::failed ? now.sendFailed() : now.sendUnconfirmed(), kResultNotice,
                       app::NoticeAction{now.reopen(), [graph, draft] {
                                             core::spawn(app::openComposer(*graph, draft), kArea,
                                                         QStringLiteral("Reopening an unsent email"));
                                         }});
            co_return std::nullopt;
        }
    }
    // Reached only if the result matches none of the listed values.
    co_return std::nullopt;
}

}  // namespace

// Example: session A and accounts B, A, C give A, B, C. With no session, every account is listed
// in its own order.
QStringList ComposeLauncher::sendersFor(graph::Graph &graph) {
    QStringList senders;
    const auto session = graph.read(app::sessionProvider);
    if (session) {
        senders.append(session->email);
    }
    for (const auto &account : graph.read(app::accountsProvider)) {
        // Only entries equal to the session address are skipped; other repeats are kept.
        if (!session || account.email != session->email) {
            senders.append(account.email);
        }
    }
    return senders;
}

QCoro::Task<> ComposeLauncher::open(graph::Graph &graph, domain::ComposeDraft draft) {
    graph::Graph *target = &graph;
    std::optional<domain::ComposeDraft> next = std::move(draft);
    // Each pass composes, then sends. Only a cancelled send yields a draft, which restarts the
    // composer with it.
    while (next) {
        auto composing = compose(target, std::move(*next));
        std::optional<domain::ComposeDraft> written = co_await std::move(composing);
        if (!written) {
            co_return;
        }
        auto sending = sendWithUndo(target, std::move(*written));
        next = co_await std::move(sending);
    }
}

}  // namespace qm::ui
