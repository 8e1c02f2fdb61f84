/*
 * Wraps the local mail store for the services. Each function first checks for a store, then runs
 * its work inside guarded, so that any exception is logged and becomes an empty, none or false
 * result. Summaries are grouped per account and folder before rows are written, and bodies are
 * reduced to indexable text. The first page takes in queued local actions, and search hits are
 * limited to the folders listed now.
 */
#include "app/state/stored_mail.h"

#include "core/logging/app_logger.h"
#include "services/mailbox/folder_listing.h"

#include <QDateTime>
#include <QHash>

#include <gumbo.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <type_traits>

namespace qm::app::stored {

using data::store::FlagChange;
using data::store::FolderDelta;
using domain::MailSource;
using domain::MailSummary;

namespace {

const core::AppLogger log{QStringLiteral("Store")};

// The store is a copy: a failure is logged (never what it held) and the caller goes on without it.
template <typename Work>
auto guarded(const char *what, Work work) -> decltype(work()) {
    try {
        return work();
    } catch (const std::exception &error) {
        log.error(QStringLiteral("Mail kept on this computer: ") + QLatin1String(what), error);
    } catch (...) {
        // Exceptions not derived from std::exception are logged too, through the current exception
        // pointer.
        log.error(QStringLiteral("Mail kept on this computer: ") + QLatin1String(what), std::current_exception());
    }
    // After a caught failure, work that returns a value yields its default: an empty list, an
    // empty optional, or false.
    if constexpr (!std::is_void_v<decltype(work())>)
        return decltype(work()){};
}

// Only this much of a message's text is indexed: enough for every word a person searches by.
constexpr qsizetype kIndexedText = 512 * 1024;

void collectText(const GumboNode *node, QByteArray &out) {
    // Stops descending once the limit is reached. The text appended last can push the size past
    // it, so the result may run over by up to one text node.
    if (out.size() >= kIndexedText)
        return;
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) {
        // A space after each text node keeps the words of adjacent elements apart, and
        // simplified() folds the runs later.
        out.append(node->v.text.text).append(' ');
        return;
    }
    // Comments, whitespace and other node kinds add nothing.
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT)
        return;
    if (node->type == GUMBO_NODE_ELEMENT) {
        const GumboTag tag = node->v.element.tag;
        // Script, style, head and template content is not text a reader sees, so it is not
        // indexed.
        if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_TEMPLATE)
            return;
    }
    // A document node keeps its children in v.document, and an element keeps them in v.element.
    const GumboVector &children =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        collectText(static_cast<const GumboNode *>(children.data[i]), out);
}

// The words of an HTML body, as the index wants them: the parser decodes entities and drops the markup.
QString textOfHtml(const QString &html) {
    // Only the first 4 × 512 Ki characters are parsed, which bounds the parse time: a 5
    // Mi-character body is cut to about 2 Mi characters before conversion.
    const QByteArray utf8 = html.left(4 * kIndexedText).toUtf8();
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    QByteArray text;
    collectText(output->document, text);
    // The tree is freed before the text is converted, since the collected bytes are copies and not
    // pointers into it.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return QString::fromUtf8(text).simplified();
}

QList<quint32> uidsOf(const QList<MailSummary> &summaries) {
    QList<quint32> uids;
    uids.reserve(summaries.size());
    // Rows without a server UID (zero or negative) are left out.
    for (const auto &summary : summaries)
        if (summary.uid > 0)
            uids.append(quint32(summary.uid));
    return uids;
}

// Per account and folder, in order of first appearance.
void perFolder(const QList<MailSummary> &summaries,
               const std::function<void(const QString &, const QString &, const QList<MailSummary> &)> &each) {
    QList<std::pair<QString, QString>> order;
    QHash<QString, QList<MailSummary>> groups;
    for (const auto &summary : summaries) {
        if (summary.uid <= 0)
            continue;
        // Account and folder are joined with a newline into one hash key.
        const QString key = summary.accountEmail + QLatin1Char('\n') + summary.folderPath;
        if (!groups.contains(key))
            order.append({summary.accountEmail, summary.folderPath});
        groups[key].append(summary);
    }
    for (const auto &[account, folder] : order)
        each(account, folder, groups.value(account + QLatin1Char('\n') + folder));
}

}  // namespace

std::optional<QList<domain::MailFolder>> folders(const Store &store, const QString &email) {
    if (!store)
        return std::nullopt;
    return guarded("folders", [&]() -> std::optional<QList<domain::MailFolder>> {
        QList<domain::MailFolder> found;
        for (const auto &stored : store->folders(email))
            found.append(stored.folder);
        // An account with no folders kept is reported as none, not as an empty list.
        if (found.isEmpty())
            return std::nullopt;
        // In the order the server's listing gives, so that a new listing of the same folders changes nothing.
        services::sortFolders(found);
        return found;
    });
}

void keepFolders(const Store &store, const QString &email, const QList<domain::MailFolder> &folders) {
    if (!store)
        return;
    guarded("keep folders", [&] { store->setFolders(email, folders); });
}

QList<MailSummary> firstPage(const Store &store, const QList<MailSource> &sources, int limit) {
    if (!store || sources.isEmpty())
        return {};
    return guarded("first page", [&] {
        QList<std::pair<QString, QString>> folders;
        QSet<QString> accounts;
        for (const auto &source : sources) {
            folders.append({source.account.email, source.folder.path});
            accounts.insert(source.account.email);
        }
        QList<MailSummary> page = store->mergedPage(folders, limit);
        // The kept rows are the server's as last synced; what was done since and waits for the server shows too.
        for (const QString &account : std::as_const(accounts)) {
            for (const auto &action : store->queued(account)) {
                const QSet<quint32> uids(action.uids.begin(), action.uids.end());
                const auto concerned = [&](const MailSummary &s) {
                    return s.accountEmail == account && s.folderPath == action.folderPath &&
                           uids.contains(quint32(s.uid));
                };
                // Seen and flag actions patch the matching rows in place. Any other kind of queued
                // action removes the rows it names from the page.
                if (action.kind == QLatin1String("seen") || action.kind == QLatin1String("unseen") ||
                    action.kind == QLatin1String("flag") || action.kind == QLatin1String("unflag")) {
                    for (auto &summary : page) {
                        if (!concerned(summary))
                            continue;
                        // Both "seen" and "unseen" end in "seen". The first argument of copyWith
                        // is the seen state and the second is the flagged state.
                        if (action.kind.endsWith(QLatin1String("seen")))
                            summary = summary.copyWith(action.kind == QLatin1String("seen"));
                        else
                            summary = summary.copyWith(std::nullopt, action.kind == QLatin1String("flag"));
                    }
                } else {
                    // Rows removed here are not replaced, so the page can come out shorter than
                    // limit.
                    page.removeIf(concerned);
                }
            }
        }
        return page;
    });
}

std::optional<services::sync::KnownFolder> known(const Store &store, const QString &email, const QString &path) {
    if (!store)
        return std::nullopt;
    return guarded("known folder", [&]() -> std::optional<services::sync::KnownFolder> {
        // A folder with no sync state has never been synced here, so nothing of it is known.
        const auto state = store->syncState(email, path);
        if (!state)
            return std::nullopt;
        services::sync::KnownFolder folder;
        folder.state = *state;
        folder.uids = store->uids(email, path);
        return folder;
    });
}

bool keepSync(const Store &store, const QString &email, const QString &path, const services::sync::FolderDelta &delta) {
    if (!store)
        return false;
    return guarded("keep a sync", [&] {
        store->apply(email, path, delta);
        // True only when the delta was applied, because guarded turns a failure into false.
        return true;
    });
}

QList<MailSummary> newest(const Store &store, const QString &email, const QString &path, int limit) {
    if (!store)
        return {};
    return guarded("newest", [&] { return store->page(email, path, limit); });
}

void keepSummaries(const Store &store, const QList<MailSummary> &summaries) {
    if (!store)
        return;
    guarded("keep summaries", [&] {
        perFolder(summaries, [&](const QString &account, const QString &folder, const QList<MailSummary> &group) {
            // Rows are only added to folders already synced, and the delta carries the folder's
            // stored state unchanged.
            const auto known = store->syncState(account, folder);
            if (!known)
                return;  // a folder never synced here: its rows would have no state to be checked against
            FolderDelta delta;
            delta.upserts = group;
            delta.state = *known;
            store->apply(account, folder, delta);
        });
    });
}

void keepFlags(const Store &store, const QList<MailSummary> &summaries) {
    if (!store)
        return;
    guarded("keep flags", [&] {
        perFolder(summaries, [&](const QString &account, const QString &folder, const QList<MailSummary> &group) {
            QList<FlagChange> changes;
            for (const auto &summary : group)
                changes.append(FlagChange{quint32(summary.uid), summary.isSeen, summary.isFlagged, 0});
            store->setFlags(account, folder, changes);
        });
    });
}

void forget(const Store &store, const QList<MailSummary> &summaries) {
    if (!store)
        return;
    guarded("forget messages", [&] {
        perFolder(summaries, [&](const QString &account, const QString &folder, const QList<MailSummary> &group) {
            // UIDs of zero or below were already dropped by perFolder, and uidsOf filters the same
            // way.
            store->removeUids(account, folder, uidsOf(group));
        });
    });
}

void keepMessage(const Store &store, const MailSummary &summary, const QByteArray &raw,
                 const domain::MailDetail &detail) {
    // A summary without a server UID has no row to attach a body to.
    if (!store || summary.uid <= 0)
        return;
    guarded("keep a message", [&] {
        data::store::StoredBody body;
        // Plain text wins unless it is blank, and then the HTML body is reduced to its words. With
        // neither, only the raw message is kept.
        if (detail.plainText && !detail.plainText->trimmed().isEmpty())
            body.text = detail.plainText->left(kIndexedText);
        else if (detail.html)
            body.text = textOfHtml(*detail.html);
        // The raw message is kept whole, and message() returns it later.
        body.raw = raw;
        store->putBody(summary.accountEmail, summary.folderPath, quint32(summary.uid), body);
        // The files' names, so that search finds a message by what it carries.
        QList<data::store::StoredAttachment> files;
        for (const auto &attachment : detail.attachments) {
            // Parts without a name are skipped, since the name is what search would match.
            if (attachment.fileName.isEmpty())
                continue;
            data::store::StoredAttachment file;
            file.part = attachment.fetchId;
            file.name = attachment.fileName;
            // A part with no recorded size gets the map's default value.
            file.size = detail.attachmentSizes.value(attachment.fetchId);
            files.append(file);
        }
        if (!files.isEmpty())
            store->putAttachments(summary.accountEmail, summary.folderPath, quint32(summary.uid), files);
    });
}

std::optional<QByteArray> message(const Store &store, const MailSummary &summary) {
    if (!store || summary.uid <= 0)
        return std::nullopt;
    return guarded("read a message", [&]() -> std::optional<QByteArray> {
        const auto body = store->body(summary.accountEmail, summary.folderPath, quint32(summary.uid));
        // A body kept without raw bytes is reported as none.
        if (!body || body->raw.isEmpty())
            return std::nullopt;
        return body->raw;
    });
}

QList<MailSummary> search(const Store &store, const QList<MailSource> &sources, const QString &text, int limit) {
    // Blank text or no sources give no hits, without touching the store.
    if (!store || sources.isEmpty() || text.trimmed().isEmpty())
        return {};
    return guarded("search", [&] {
        QSet<QString> wanted;
        QSet<QString> accounts;
        for (const auto &source : sources) {
            wanted.insert(source.account.email + QLatin1Char('\n') + source.folder.path);
            accounts.insert(source.account.email);
        }
        // With one account, the store search is narrowed to it. With several, it searches all
        // accounts and the folder filter below does the rest.
        const std::optional<QString> account =
            accounts.size() == 1 ? std::optional<QString>(*accounts.begin()) : std::nullopt;
        // Asked for more than shown: hits in folders that are not listed now are dropped here.
        QList<MailSummary> hits = store->search(text, limit * 4, account);
        hits.removeIf(
            [&](const MailSummary &s) { return !wanted.contains(s.accountEmail + QLatin1Char('\n') + s.folderPath); });
        return hits.mid(0, limit);
    });
}

bool forgetAccountPart(const Store &store, const QString &email) {
    // About a few milliseconds of work per step.
    constexpr int kRowsPerStep = 50;
    if (!store)
        return false;
    // The result drives the caller's loop: the caller calls again while this is true, and a
    // failure or a missing store ends the loop with false.
    return guarded("forget an account", [&] { return store->removeAccountPart(email, kRowsPerStep); });
}

}  // namespace qm::app::stored
