// Message pages against a loopback HTTP server that counts every connection: hostile HTML reaches nothing
// until "Show images", then only images and style sheets; inline parts render without any network; very large
// bodies open.

#include "core/theme/reading_tokens.h"
#include "counting_http_server.h"
#include "support/await.h"
#include "ui/reading/html_body_view.h"
#include "ui/reading/message_view.h"
#include "ui/reading/plain_body_view.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Every way a page can reach the network without script, plus the ones that need script or a frame.
QString hostileHtml(const QString &h) {
    return QStringLiteral(R"html(<!DOCTYPE html><html><head>
<meta http-equiv="refresh" content="0;url=%1/refresh.html">
<link rel="stylesheet" href="%1/style.css">
<link rel="prefetch" href="%1/prefetch.bin">
<link rel="preconnect" href="%1/">
<link rel="dns-prefetch" href="%1/">
<link rel="icon" href="%1/favicon.ico">
<style>@import url("%1/import.css");
@font-face{font-family:Remote;src:url(%1/font.woff)}
.bg{background-image:url('%1/css-bg.png');height:20px}
p{font-family:Remote}</style>
<script src="%1/script.js"></script>
</head><body background="%1/body-bg.png">
<p>Weekly offers</p>
<img src="%1/img.png" width="4" height="4">
<img srcset="%1/srcset.png 1x, %1/srcset2.png 2x">
<picture><source srcset="%1/source.png"><img src="cid:none@x"></picture>
<div class="bg"></div><div style="background:url(%1/inline-style.png)">x</div>
<table background="%1/table-bg.png"><tr><td background="%1/td-bg.png">cell</td></tr></table>
<video poster="%1/poster.png" src="%1/video.mp4" autoplay></video>
<audio src="%1/audio.mp3" autoplay></audio>
<svg width="10" height="10"><image href="%1/svg-image.png" width="10" height="10"/></svg>
<img src="%1/picture.svg">
<iframe src="%1/frame.html"></iframe>
<object data="%1/object.swf"></object><embed src="%1/embed.swf">
<form action="%1/form" method="post"><input type="image" src="%1/input.png"></form>
<img src="ftp://127.0.0.1/ftp.png">
<a href="%1/link" ping="%1/ping">link</a>
</body></html>)html")
        .arg(h);
}

domain::MailDetail detailWith(const QString &html, QList<domain::InlinePart> parts = {}) {
    domain::MailDetail d;
    d.summary.subject = QStringLiteral("Offers");
    d.summary.from = domain::MailPerson{QStringLiteral("shop@example.org"), QStringLiteral("Shop")};
    d.html = html;
    d.inlineParts = std::move(parts);
    return d;
}

// The message as the reading pane gets it: its page made as the opening cell makes it.
app::OpenedMessage opened(const QString &html, QList<domain::InlinePart> parts = {}) {
    return app::withPage(detailWith(html, std::move(parts)));
}

bool waitRendered(ui::reading::MessageView &view, std::chrono::milliseconds limit = std::chrono::seconds{30}) {
    return waitUntil([&] { return view.htmlBody() && view.htmlBody()->isRendered(); }, limit);
}

class HostileHtmlTest : public ::testing::Test {
protected:
    graph::Graph m_graph;
};

TEST_F(HostileHtmlTest, NothingLeavesThePageBeforeShowImagesAndThenOnlyImagesAndStyleSheets) {
    CountingHttpServer server;
    ui::reading::MessageView view(m_graph, opened(hostileHtml(server.base())));
    view.resize(800, 900);
    view.show();
    ASSERT_TRUE(waitRendered(view));
    // Blocked requests fail at once and the page has loaded; give late layout-driven loads (fonts, backgrounds)
    // a moment to show up if they were let through.
    QTest::qWait(500);
    EXPECT_EQ(server.connections(), 0) << server.paths().join(u' ').toStdString();

    auto *banner = view.findChild<QWidget *>(QStringLiteral("imagesBanner"));
    ASSERT_TRUE(banner->isVisible());
    view.findChild<QPushButton *>(QStringLiteral("showImagesButton"))->click();
    EXPECT_FALSE(banner->isVisible());
    ASSERT_TRUE(waitRendered(view));
    ASSERT_TRUE(waitUntil([&] {
        return server.requested(QStringLiteral("/img.png")) && server.requested(QStringLiteral("/style.css")) &&
               server.requested(QStringLiteral("/import.css"));
    })) << server.paths().join(u' ').toStdString();
    QTest::qWait(500);
    const QStringList images{QStringLiteral("/css-bg.png"), QStringLiteral("/table-bg.png"),
                             QStringLiteral("/srcset.png")};
    for (const auto &path : images) {
        EXPECT_TRUE(server.requested(path)) << path.toStdString();
    }
    const QStringList never{
        QStringLiteral("/script.js"),   QStringLiteral("/frame.html"), QStringLiteral("/refresh.html"),
        QStringLiteral("/form"),        QStringLiteral("/object.swf"), QStringLiteral("/embed.swf"),
        QStringLiteral("/video.mp4"),   QStringLiteral("/audio.mp3"),  QStringLiteral("/prefetch.bin"),
        QStringLiteral("/favicon.ico"), QStringLiteral("/ping")};
    for (const auto &path : never) {
        EXPECT_FALSE(server.requested(path)) << path.toStdString();
    }
    // Still the message's own page: the refresh did not take it anywhere.
    EXPECT_EQ(view.htmlBody()->webView()->url(), view.htmlBody()->pageUrl());
}

// The page's document as the renderer built it.
QString renderedDom(ui::reading::MessageView &view) {
    std::optional<QString> dom;
    view.htmlBody()->webView()->page()->toHtml([&](const QString &html) { dom = html; });
    waitUntil([&] { return dom.has_value(); });
    return dom.value_or(QString());
}

struct HostileCase {
    const char *name;
    const char *html;                 // %1: the counting server's address
    bool banner;                      // whether "Show images" is offered
    std::vector<const char *> after;  // paths loaded once images are shown
    std::vector<const char *> never;  // paths never loaded
};

// One page per class of trick, through the real message view: nothing before "Show images", the banner exactly
// when something was held back, frames never built, the policy first in the rendered head, and afterwards every
// remote address loaded at most once.
TEST_F(HostileHtmlTest, EachClassOfTrickHoldsBeforeAndAfterShowImages) {
    const HostileCase cases[] = {
        {"prologues that pushed the policy out, then base and data style sheets",
         R"html(<!-- a --!><!--> <html a=">"><head b="><base href=%1/base/>"><base href="%1/base/">)html"
         R"html(<link rel=stylesheet href="data:text/css,p{background:url(%1/data-css.png)}"></head>)html"
         R"html(<body><p>x</p><img src="rel.png"><img src="%1/abs.png">)html",
         true,
         {"/abs.png"},
         {"/base/rel.png", "/rel.png", "/data-css.png"}},
        {"frames with srcdoc, nested, and plain",
         R"html(<p>x</p><iframe srcdoc="<img src=%1/srcdoc.png><link rel=stylesheet href=%1/srcdoc.css>"></iframe>)html"
         R"html(<iframe srcdoc='<iframe srcdoc="<img src=%1/nested.png>"></iframe>'></iframe>)html"
         R"html(<iframe src="%1/frame.html"></iframe><frameset><frame src="%1/frame2.html"></frameset>)html",
         false,
         {},
         {"/srcdoc.png", "/srcdoc.css", "/nested.png", "/frame.html", "/frame2.html"}},
        {"meta turning prefetch, refresh and cookies on",
         R"html(<meta http-equiv="x-dns-prefetch-control" content="on"><meta http-equiv="refresh" content="0;url=%1/r">)html"
         R"html(<meta http-equiv="Link" content="<%1/l.css>; rel=stylesheet"><a href="%1/link">l</a>)html",
         false,
         {},
         {"/r", "/l.css", "/link"}},
        {"remote content that is not a double-quoted img",
         R"html(<div style="background:url(%1/style-attr.png);height:8px"></div><img src='%1/single.png'>)html"
         R"html(<img src=%1/unquoted.png><img srcset="%1/srcset.png 1x"><video poster="%1/poster.png"></video>)html"
         R"html(<svg width=8 height=8><image href="%1/svg.png" width=8 height=8 /></svg>)html"
         R"html(<table background="%1/table.png"><tr><td>t</td></tr></table>)html",
         true,
         {"/style-attr.png", "/single.png", "/unquoted.png", "/srcset.png", "/poster.png", "/svg.png", "/table.png"},
         {}},
        {"a background in a head style only",
         R"html(<head><style>body{background:url('%1/head-style.png')}</style></head><p>x</p>)html",
         true,
         {"/head-style.png"},
         {}},
        {"a beacon that swaps its picture for as long as the message is open",
         R"html(<style>@keyframes k{0%{background-image:url(%1/b1.png)}50%{background-image:url(%1/b2.png)}})html"
         R"html(.b{animation:k .1s infinite;height:8px}</style><div class=b></div>)html"
         R"html(<svg width=8 height=8><image href="%1/b3.png" width=8 height=8><animate attributeName=href )html"
         R"html(values="%1/b3.png;%1/b4.png" dur=".1s" repeatCount="indefinite" /></image></svg>)html",
         true,
         {"/b1.png", "/b3.png"},
         {"/b4.png"}},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        CountingHttpServer server;
        ui::reading::MessageView view(m_graph, opened(QString::fromUtf8(tc.html).arg(server.base())));
        view.resize(800, 600);
        view.show();
        ASSERT_TRUE(waitRendered(view));
        QTest::qWait(300);
        EXPECT_EQ(server.connections(), 0) << server.paths().join(u' ').toStdString();

        const QString dom = renderedDom(view);
        EXPECT_TRUE(dom.contains(
            QRegularExpression(QStringLiteral("^(<!DOCTYPE[^>]*>)?<html><head><meta charset=\"utf-8\"><meta "
                                              "http-equiv=\"Content-Security-Policy\""))))
            << dom.left(300).toStdString();
        for (const char *tag : {"<iframe", "<frame", "<base", "<script", "<object"}) {
            EXPECT_FALSE(dom.contains(QLatin1String(tag), Qt::CaseInsensitive)) << tag;
        }
        EXPECT_EQ(dom.count(QStringLiteral("<meta"), Qt::CaseInsensitive), 2);

        auto *banner = view.findChild<QWidget *>(QStringLiteral("imagesBanner"));
        EXPECT_EQ(banner->isVisible(), tc.banner);
        if (tc.banner) {
            view.showImages();
            ASSERT_TRUE(waitRendered(view));
            ASSERT_TRUE(waitUntil([&] {
                return std::all_of(tc.after.begin(), tc.after.end(),
                                   [&](const char *p) { return server.requested(QString::fromUtf8(p)); });
            })) << server.paths().join(u' ').toStdString();
        }
        // Long enough for an animation to come round many times.
        QTest::qWait(1000);
        for (const char *path : tc.never) {
            EXPECT_FALSE(server.requested(QString::fromUtf8(path))) << path;
        }
        for (const QString &path : server.paths()) {
            EXPECT_EQ(server.paths().count(path), 1) << path.toStdString();
        }
    }
}

// No host named in a mail is looked up before "Show images", and a link's host never is: the engine's own
// network log, written by a second run of this program, lists every host resolution, speculative ones too. The
// hosts are under .localhost, which resolves to loopback without asking any DNS server.
TEST_F(HostileHtmlTest, NoHostIsLookedUpBeforeShowImagesAndLinkHostsNever) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("net.json"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QM_NET_LOG_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
               QStringLiteral("--log-net-log=%1 --net-log-capture-mode=Everything").arg(log));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=HostileHtmlTest.NetLogChildOpensPagesThatNameHosts")});
    ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds{120}));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject types =
        root.value(QStringLiteral("constants")).toObject().value(QStringLiteral("logEventTypes")).toObject();
    QHash<int, QString> names;
    for (auto it = types.begin(); it != types.end(); ++it) {
        names.insert(it.value().toInt(), it.key());
    }
    QSet<QString> resolved;
    static const QRegularExpression host(QStringLiteral("([a-z0-9-]+)\\.dns-test\\.localhost"));
    for (const auto &event : root.value(QStringLiteral("events")).toArray()) {
        const QJsonObject e = event.toObject();
        if (!names.value(e.value(QStringLiteral("type")).toInt()).contains(QStringLiteral("HOST_RESOLVER"))) {
            continue;
        }
        const QString params = QString::fromUtf8(QJsonDocument(e.value(QStringLiteral("params")).toObject()).toJson());
        for (auto m = host.globalMatch(params); m.hasNext();) {
            resolved.insert(m.next().captured(1));
        }
    }
    // The picture shown on request is resolved (the log sees resolutions); nothing else ever is.
    EXPECT_EQ(resolved, QSet<QString>{QStringLiteral("shown")});
}

TEST_F(HostileHtmlTest, NetLogChildOpensPagesThatNameHosts) {
    if (qEnvironmentVariableIsEmpty("QM_NET_LOG_CHILD")) {
        GTEST_SKIP() << "run by NoHostIsLookedUpBeforeShowImagesAndLinkHostsNever";
    }
    CountingHttpServer server;
    const QString port = server.base().section(u':', -1);
    // %2: the host of the page's pictures.
    const auto page = [&](const QString &pictures) {
        return QStringLiteral(R"html(<head><meta http-equiv="x-dns-prefetch-control" content="on">)html"
                              R"html(<link rel=dns-prefetch href="//prefetch.dns-test.localhost">)html"
                              R"html(<link rel=preconnect href="http://preconnect.dns-test.localhost:%1/"></head>)html"
                              R"html(<body><a href="http://link.dns-test.localhost:%1/a">a link</a>)html"
                              R"html( <a href="https://link2.dns-test.localhost/">b</a>)html"
                              R"html(<div style="background:url(http://%2.dns-test.localhost:%1/c.png)">x</div>)html"
                              R"html(<img src="http://%2.dns-test.localhost:%1/i.png"></body>)html")
            .arg(port, pictures);
    };
    ui::reading::MessageView view(m_graph, opened(page(QStringLiteral("hidden"))));
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(waitRendered(view));
    // Hovering a link is when a browser would guess the next connection.
    QTest::mouseMove(view.htmlBody()->webView()->focusProxy(), QPoint(20, 20));
    QTest::qWait(1000);
    ASSERT_EQ(server.connections(), 0);
    // After "Show images" the pictures are fetched, and their host looked up; the links' hosts still are not.
    ui::reading::MessageView after(m_graph, opened(page(QStringLiteral("shown"))));
    after.resize(800, 600);
    after.show();
    after.showImages();
    ASSERT_TRUE(waitRendered(after));
    QTest::mouseMove(after.htmlBody()->webView()->focusProxy(), QPoint(20, 20));
    ASSERT_TRUE(waitUntil([&] { return server.requested(QStringLiteral("/i.png")); }));
    QTest::qWait(500);
}

TEST_F(HostileHtmlTest, InlineImagesRenderFromTheMessageWithoutNetwork) {
    CountingHttpServer server;
    const auto red = std::make_shared<const QByteArray>(solidPng(60, 60, qRgb(255, 0, 0)));
    const QList<domain::InlinePart> parts{{QStringLiteral("logo@shop"), QStringLiteral("image/png"), red}};
    ui::reading::MessageView view(
        m_graph, opened(QStringLiteral("<p>Logo:</p><img src=\"cid:logo@shop\" style=\"display:block\">"
                                       "<img src=\"%1/remote.png\">")
                            .arg(server.base()),
                        parts));
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(waitRendered(view));
    QWebEngineView *web = view.htmlBody()->webView();
    // The first frame may come a little after the load: wait for red pixels rather than a fixed time.
    int redPixels = 0;
    ASSERT_TRUE(waitUntil([&] {
        const QImage shot = web->grab().toImage().convertToFormat(QImage::Format_RGB32);
        redPixels = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                redPixels += (qRed(p) > 240 && qGreen(p) < 20 && qBlue(p) < 20) ? 1 : 0;
            }
        }
        return redPixels >= 60 * 60 * 9 / 10;
    })) << redPixels;
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(HostileHtmlTest, AFiveMegabyteHtmlMessageAndTenThousandLinesOpen) {
    QString html = QStringLiteral("<html><body>");
    int n = 0;
    while (html.size() < 5 * 1024 * 1024) {
        html += QStringLiteral("<p>Paragraph %1 of a very long newsletter, with enough words to wrap.</p>").arg(++n);
    }
    html += QStringLiteral("<p id=end>The end</p></body></html>");
    ui::reading::MessageView big(m_graph, opened(html));
    big.resize(800, 600);
    big.show();
    ASSERT_TRUE(waitRendered(big, std::chrono::seconds{90}));
    // Every paragraph is laid out (the engine lays a long page out in steps); the view stops growing at its cap
    // and scrolls inside.
    EXPECT_TRUE(waitUntil([&] { return big.htmlBody()->webView()->page()->contentsSize().height() > n * 10; },
                          std::chrono::seconds{60}))
        << big.htmlBody()->webView()->page()->contentsSize().height();
    EXPECT_EQ(big.htmlBody()->height(), core::theme::reading::htmlMaxHeight);

    QStringList lines;
    for (int i = 0; i < 10000; ++i) {
        lines.append(QStringLiteral("Line %1 of the log").arg(i));
    }
    auto detail = detailWith(QString());
    detail.html.reset();
    detail.plainText = lines.join(u'\n');
    ui::reading::MessageView plain(m_graph, app::withPage(detail));
    plain.resize(800, 600);
    plain.show();
    auto *body = plain.findChild<ui::reading::PlainBodyView *>();
    ASSERT_TRUE(body);
    ASSERT_TRUE(waitUntil([&] { return body->isComplete(); }, std::chrono::seconds{60}));
    EXPECT_GE(body->height(), 10000 * body->fontMetrics().lineSpacing() * 9 / 10);
}

}  // namespace
}  // namespace qm::test
