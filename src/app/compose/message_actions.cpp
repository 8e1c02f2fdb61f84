/*
 * Builds reply and forward drafts for an opened message and hands them to the composer. Each
 * action first picks the sending account with accountFor, then builds the labels in the UI
 * language with labelsFor. The factory pre-fills the draft, the sender address is set, and
 * quoteSafely runs the quoted HTML through the sanitizer on a worker thread. Only then is
 * openComposer awaited. Forward also downloads the attachments before all this, with a timed
 * notice while it waits, and stops without opening anything when the view that asked was destroyed
 * in the meantime.
 */
#include "app/compose/message_actions.h"

#include "app/shell/ui_language.h"

#include "app/compose/composer_launcher.h"
#include "app/display/html_sanitizer.h"
#include "app/shell/message_host.h"
#include "app/state/mailbox_cells.h"
#include "app/state/service_cells.h"
#include "core/errors/errors.h"
#include "core/logging/app_logger.h"
#include "l10n/app_localizations.h"
#include "l10n/mail_date_format.h"
#include "services/mailbox_service.h"

#include <qcoro/qcorofuture.h>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>

namespace qm::app {

namespace {

const core::AppLogger log{QStringLiteral("MessageActions")};

// The duration set on the attachment notice: four seconds.
constexpr std::chrono::milliseconds kPreparingNotice{4000};

// A plain function around the sanitizer, so that QtConcurrent::run has something to call.
QString sanitizedFragment(const QString &html) {
    return display::sanitizedHtmlFragment(html);
}

}  // namespace

std::optional<domain::MailAccount> MessageActions::accountFor(graph::Graph &graph, const domain::MailDetail &detail) {
    // The lookup matches the message's account e-mail. The session account is the fallback, and it
    // may be empty too, in which case the callers do nothing.
    auto account = graph.controller(accountsProvider).byEmail(detail.summary.accountEmail);
    if (account) {
        return account;
    }
    return graph.read(sessionProvider);
}

l10n::Language MessageActions::uiLanguage(graph::Graph &graph) {
    return graph.read(uiLanguageProvider);
}

// The original's HTML goes out again inside our message: through the reading pane's sanitizer first, so that no
// script, handler, frame, form, meta or base of a stranger is sent in our name. On a worker: a large newsletter
// takes a while to parse.
QCoro::Task<domain::ComposeDraft> MessageActions::quoteSafely(domain::ComposeDraft draft) {
    // A draft with no quoted part, or a quoted part without HTML, comes back untouched and never
    // goes to a worker.
    if (draft.quoted && draft.quoted->html) {
        draft.quoted->html = co_await QtConcurrent::run(sanitizedFragment, *draft.quoted->html);
    }
    co_return draft;
}

domain::DraftLabels MessageActions::labelsFor(l10n::Language language) {
    // The two lambdas capture this pointer, not a copy of the texts, so they read the object that
    // of() returns.
    const l10n::AppLocalizations *texts = &l10n::AppLocalizations::of(language);
    return {texts->replyPrefix(), texts->forwardPrefix(),
            [texts](const QString &date, const QString &name) { return texts->wroteHeader(date, name); },
            [texts](const QString &from, const QString &date, const QString &subject, const QString &to) {
                return texts->forwardHeader(from, date, subject, to);
            }};
}

QCoro::Task<> MessageActions::reply(graph::Graph &graph, domain::MailDetail detail, bool all) {
    // Without any account there is no sender, so no composer opens.
    const auto account = accountFor(graph, detail);
    if (!account) {
        co_return;
    }
    const l10n::Language language = uiLanguage(graph);
    const domain::DraftFactory factory(labelsFor(language));
    const QString date = l10n::MailDateFormat::longDate(detail.summary.date, language);
    domain::ComposeDraft draft = factory.reply(detail, *account, date, all);
    // The sender address is set only after the factory has built the draft, and it is the chosen
    // account's e-mail.
    draft.from = account->email;
    auto quoting = quoteSafely(std::move(draft));
    domain::ComposeDraft safe = co_await std::move(quoting);
    auto opening = openComposer(graph, std::move(safe));
    co_await std::move(opening);
}

QCoro::Task<> MessageActions::forward(QObject *requester, graph::Graph &graph, domain::MailDetail detail) {
    // Whether a view was given is kept apart from the QPointer. A null QPointer cannot tell a view
    // that was never passed from one destroyed during the download, and only the second case stops
    // the forward.
    const bool watched = requester != nullptr;
    const QPointer<QObject> view(requester);
    const auto account = accountFor(graph, detail);
    if (!account) {
        co_return;
    }
    const l10n::Language language = uiLanguage(graph);
    const QString date = l10n::MailDateFormat::longDate(detail.summary.date, language);

    // Only our own notice is hidden afterwards, and only while it is still shown: with nothing to download,
    // or once a newer notice (a "Sending…" with its Undo) replaced it, whatever is on screen stays.
    std::optional<NoticeId> announced;
    if (!detail.attachments.isEmpty()) {
        Notice notice;
        notice.text = l10n::AppLocalizations::of(language).preparingAttachments();
        notice.duration = kPreparingNotice;
        // The returned id is kept so that this notice, and no other, can be hidden later.
        announced = showNotice(notice);
    }
    QList<domain::DraftAttachment> attachments;
    try {
        auto mailbox = graph.read(mailboxServiceProvider);
        auto download = mailbox->downloadAttachments(*account, detail);
        attachments = co_await std::move(download);
    } catch (const core::Error &error) {
        log.error(QStringLiteral("Could not download attachments to forward"), error);
    }
    // This runs after a successful download and after a failed one alike.
    if (announced) {
        hideNotice(*announced);
    }
    if (watched && !view) {
        co_return;
    }

    const domain::DraftFactory factory(labelsFor(language));
    domain::ComposeDraft draft = factory.forward(detail, date, std::move(attachments));
    draft.from = account->email;
    auto quoting = quoteSafely(std::move(draft));
    domain::ComposeDraft safe = co_await std::move(quoting);
    auto opening = openComposer(graph, std::move(safe));
    co_await std::move(opening);
}

}  // namespace qm::app
