#include "ui/reading/mail_web_engine.h"

#include "core/logging/app_logger.h"

#include <QApplication>
#include <QBuffer>
#include <QPointer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace qm::ui::reading {

namespace {

const QByteArray kPageScheme = QByteArrayLiteral("qm-mail");
const QByteArray kCidScheme = QByteArrayLiteral("cid");
const QString kPageHost = QStringLiteral("message");
// Page numbers are ports: 2 to 65535 (1 is the scheme's default port, which a URL would drop).
constexpr int kFirstPage = 2;
constexpr int kLastPage = 65535;

void appendChromiumFlag(const QByteArray &flag) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.split(' ').contains(flag)) {
        return;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags.isEmpty() ? QByteArray() : flags + ' ') + flag);
}

class MailRequestInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override {
        MailPageContent *page = MailPages::instance().find(info.firstPartyUrl());
        info.block(!admitRequest(page, info.requestUrl(), info.resourceType()));
    }
};

class MailSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob *job) override {
        const QUrl url = job->requestUrl();
        if (url.scheme() == QLatin1String(kPageScheme)) {
            const MailPageContent *page = MailPages::instance().find(url);
            if (!page || url.path() != u"/") {
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            reply(job, QByteArrayLiteral("text/html"), page->html);
            return;
        }
        // An inline part is looked up in the page that asked for it.
        const MailPageContent *page = MailPages::instance().find(job->initiator());
        const domain::InlinePart *part = page ? inlinePartFor(url, page->inlineParts) : nullptr;
        if (!part || !part->bytes) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        reply(job, part->mediaType.toLatin1(), *part->bytes);
    }

private:
    static void reply(QWebEngineUrlRequestJob *job, const QByteArray &type, const QByteArray &bytes) {
        // The engine reads the buffer until the job ends; the job owns it.
        auto *buffer = new QBuffer(job);
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        job->reply(type, buffer);
    }
};

void switchOffEverythingButRendering(QWebEngineSettings *s) {
    using S = QWebEngineSettings;
    for (const auto attribute : {S::JavascriptEnabled,
                                 S::JavascriptCanOpenWindows,
                                 S::JavascriptCanAccessClipboard,
                                 S::JavascriptCanPaste,
                                 S::PluginsEnabled,
                                 S::LocalStorageEnabled,
                                 S::LocalContentCanAccessRemoteUrls,
                                 S::LocalContentCanAccessFileUrls,
                                 S::XSSAuditingEnabled,
                                 S::HyperlinkAuditingEnabled,
                                 S::DnsPrefetchEnabled,
                                 S::AutoLoadIconsForPage,
                                 S::FullScreenSupportEnabled,
                                 S::ScreenCaptureEnabled,
                                 S::WebGLEnabled,
                                 S::Accelerated2dCanvasEnabled,
                                 S::AllowRunningInsecureContent,
                                 S::AllowGeolocationOnInsecureOrigins,
                                 S::AllowWindowActivationFromJavaScript,
                                 S::PdfViewerEnabled,
                                 S::NavigateOnDropEnabled,
                                 S::FocusOnNavigationEnabled,
                                 S::ErrorPageEnabled,
                                 S::SpatialNavigationEnabled,
                                 S::TouchIconsEnabled,
                                 S::ShowScrollBars}) {
        s->setAttribute(attribute, false);
    }
    s->setAttribute(S::AutoLoadImages, true);  // inline and data images; remote ones stop at the interceptor
    s->setAttribute(S::PlaybackRequiresUserGesture, true);
    s->setAttribute(S::WebRTCPublicInterfacesOnly, true);
    // A click on a mailto link must reach the page's navigation check, which opens our composer and refuses the
    // navigation; the engine itself never hands such a link to the system. Without a click (a refresh, a
    // redirect) nothing of another scheme gets that far.
    s->setUnknownUrlSchemePolicy(S::AllowUnknownUrlSchemesFromUserInteraction);
}

}  // namespace

void prepareMailWebEngine() {
    QWebEngineUrlScheme page(kPageScheme);
    page.setSyntax(QWebEngineUrlScheme::Syntax::HostAndPort);
    page.setDefaultPort(1);
    QWebEngineUrlScheme::registerScheme(page);
    QWebEngineUrlScheme cid(kCidScheme);
    cid.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(cid);

    // Every message page is the same site; this keeps them all in one renderer.
    appendChromiumFlag(QByteArrayLiteral("--process-per-site"));
    appendChromiumFlag(QByteArrayLiteral("--renderer-process-limit=1"));
    // Mail pages run no scripts, WebGL or canvas: they need no GPU. Composited in software, the engine starts
    // no GPU process, and the client never needs the OpenGL context the engine otherwise asks for at start,
    // whose driver (tens of MB) would load before the first page, or without any.
    appendChromiumFlag(QByteArrayLiteral("--disable-gpu"));
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
        qputenv("QT_QUICK_BACKEND", "software");
    }
#ifdef Q_OS_LINUX
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
#endif
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);  // the engine's library sets it on load
#ifdef Q_OS_UNIX
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // Without the sandbox the zygotes (two processes kept to fork renderers from) have nothing to protect.
    if (qgetenv("QTWEBENGINE_DISABLE_SANDBOX") == "1") {
        appendChromiumFlag(QByteArrayLiteral("--no-zygote"));
    }
#endif
#ifdef Q_OS_LINUX
    // On Linux the engine keeps a page's text away from screen readers unless this is set; with it, the engine
    // builds the page's tree only while Qt's accessibility is active (a screen reader asked for it), so
    // sessions without one pay nothing.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY")) {
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    }
#endif
}

QWebEngineProfile *mailProfile() {
    static QPointer<QWebEngineProfile> profile;
    if (profile) {
        return profile;
    }
    // A profile without a storage name is off the record: nothing of it reaches the disk.
    profile = new QWebEngineProfile(qApp);
    profile->setHttpCacheType(QWebEngineProfile::NoCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->cookieStore()->setCookieFilter([](const QWebEngineCookieStore::FilterRequest &) { return false; });
    profile->setSpellCheckEnabled(false);
    switchOffEverythingButRendering(profile->settings());
    profile->setUrlRequestInterceptor(new MailRequestInterceptor(profile));
    auto *handler = new MailSchemeHandler(profile);
    profile->installUrlSchemeHandler(kPageScheme, handler);
    profile->installUrlSchemeHandler(kCidScheme, handler);
    return profile;
}

MailPages &MailPages::instance() {
    static MailPages pages;
    return pages;
}

QUrl MailPages::add(MailPageContent content) {
    // Ports are few; a number is reused only once its page is gone.
    const int span = kLastPage - kFirstPage + 1;
    int number = kFirstPage + m_next;
    for (int tries = 0; m_pages.contains(number) && tries < span; ++tries) {
        m_next = (m_next + 1) % span;
        number = kFirstPage + m_next;
    }
    m_next = (m_next + 1) % span;
    m_pages.insert(number, std::move(content));
    QUrl url;
    url.setScheme(QString::fromLatin1(kPageScheme));
    url.setHost(kPageHost);
    url.setPort(number);
    url.setPath(QStringLiteral("/"));
    return url;
}

void MailPages::remove(const QUrl &page) {
    m_pages.remove(page.port());
}

const MailPageContent *MailPages::find(const QUrl &url) const {
    if (url.scheme() != QLatin1String(kPageScheme) || url.host() != kPageHost) {
        return nullptr;
    }
    const auto it = m_pages.constFind(url.port());
    return it == m_pages.cend() ? nullptr : &it.value();
}

MailPageContent *MailPages::find(const QUrl &url) {
    return const_cast<MailPageContent *>(std::as_const(*this).find(url));
}

bool admitRequest(MailPageContent *page, const QUrl &url, QWebEngineUrlRequestInfo::ResourceType type) {
    const bool remoteAllowed = page && page->remoteAllowed;
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == u"http" || scheme == u"https";
    if (!mayLoad(url, type, remoteAllowed)) {
        const bool content = type == QWebEngineUrlRequestInfo::ResourceTypeImage ||
                             type == QWebEngineUrlRequestInfo::ResourceTypeStylesheet ||
                             type == QWebEngineUrlRequestInfo::ResourceTypeFontResource;
        if (page && web && content && !remoteAllowed && !page->refusalReported) {
            page->refusalReported = true;
            if (page->remoteRefused) {
                // Not from inside the engine's call: the receiver may rebuild the page.
                QMetaObject::invokeMethod(qApp, page->remoteRefused, Qt::QueuedConnection);
            }
        }
        return false;
    }
    if (web && page) {
        // A picture that swaps its address back and forth, or an animation, would otherwise report every
        // second that the message is still open.
        const QString key = url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
        if (page->loaded.contains(key)) {
            return false;
        }
        page->loaded.insert(key);
    }
    return true;
}

bool mayLoad(const QUrl &url, QWebEngineUrlRequestInfo::ResourceType type, bool remoteAllowed) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String(kPageScheme)) {
        return type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    }
    if (scheme == QLatin1String(kCidScheme) || scheme == u"data") {
        return type == QWebEngineUrlRequestInfo::ResourceTypeImage ||
               type == QWebEngineUrlRequestInfo::ResourceTypeStylesheet ||
               type == QWebEngineUrlRequestInfo::ResourceTypeFontResource;
    }
    if (remoteAllowed && (scheme == u"http" || scheme == u"https")) {
        return type == QWebEngineUrlRequestInfo::ResourceTypeImage ||
               type == QWebEngineUrlRequestInfo::ResourceTypeStylesheet ||
               type == QWebEngineUrlRequestInfo::ResourceTypeFontResource;
    }
    return false;
}

const domain::InlinePart *inlinePartFor(const QUrl &cidUrl, const QList<domain::InlinePart> &parts) {
    const QString id = QUrl::fromPercentEncoding(cidUrl.path(QUrl::FullyEncoded).toUtf8());
    if (id.isEmpty()) {
        return nullptr;
    }
    for (const auto &part : parts) {
        if (part.contentId == id) {
            return &part;
        }
    }
    for (const auto &part : parts) {
        if (part.contentId.compare(id, Qt::CaseInsensitive) == 0) {
            return &part;
        }
    }
    return nullptr;
}

}  // namespace qm::ui::reading
