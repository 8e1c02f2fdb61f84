#pragma once

// The web engine as mail sees it: one off-the-record profile with scripts, storage, plugins and prefetching off,
// a request interceptor that lets no request leave a message page until its reader asked for images, and the
// scheme handler that serves each message page and its inline ("cid:") parts from memory.

#include "domain/models/mail_detail.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QUrl>
#include <QWebEngineUrlRequestInfo>

#include <functional>
#include <optional>

class QWebEngineProfile;

namespace qm::ui::reading {

// Call before the application object exists: registers the message and "cid" schemes with the engine and
// gives the engine its switches (one renderer process for all mail, composited in software so that no GPU
// process runs and no OpenGL driver loads into the client; no sandbox when running as root, where the engine's
// sandbox cannot start).
void prepareMailWebEngine();

// The mail profile, created on first use and owned by the application object.
QWebEngineProfile *mailProfile();

// What one message page may load.
struct MailPageContent {
    QByteArray html;  // UTF-8, ready to render
    QList<domain::InlinePart> inlineParts;
    bool remoteAllowed = false;  // images, style sheets and fonts over http(s), after "Show images"
    // Called once, the first time a web request of the page is refused for want of "Show images".
    std::function<void()> remoteRefused;
    // Web addresses the page has loaded: each loads once, however often the page asks again.
    QSet<QString> loaded;
    bool refusalReported = false;
};

// The message pages alive in the process. Each page has its own origin ("qm-mail://message:<n>/"): one site,
// so they share one renderer, but the engine names the page behind every request.
class MailPages {
public:
    static MailPages &instance();

    QUrl add(MailPageContent content);
    void remove(const QUrl &page);
    // The page that `url` (a page address or the origin of a request) belongs to.
    const MailPageContent *find(const QUrl &url) const;
    MailPageContent *find(const QUrl &url);
    int count() const { return int(m_pages.size()); }

private:
    QHash<int, MailPageContent> m_pages;
    int m_next = 0;
};

// Whether a message page may make this request: its own page and inline parts, data addresses, and after
// "Show images" images, style sheets and fonts over http(s). Everything else (scripts, frames, objects, media,
// navigation away, other schemes) never loads.
bool mayLoad(const QUrl &url, QWebEngineUrlRequestInfo::ResourceType type, bool remoteAllowed);

// The interceptor's verdict for a request of `page` (null: a request of no message page), with its memory: a
// web address loads at most once per page, and a refused web image, style sheet or font is reported.
bool admitRequest(MailPageContent *page, const QUrl &url, QWebEngineUrlRequestInfo::ResourceType type);

// The inline part a "cid:" address names, by Content-ID (exact, else ignoring case); null when none.
const domain::InlinePart *inlinePartFor(const QUrl &cidUrl, const QList<domain::InlinePart> &parts);

}  // namespace qm::ui::reading
