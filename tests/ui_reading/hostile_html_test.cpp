// Message pages against a loopback HTTP server that counts every connection: hostile HTML reaches nothing
// until "Show images", then only images and style sheets; inline parts render without any network; very large
// bodies open.

#include "core/theme/reading_tokens.h"
#include "counting_http_server.h"
#include "support/await.h"
#include "ui/reading/html_body_view.h"
#include "ui/reading/message_view.h"
#include "ui/reading/plain_body_view.h"

#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Every way a page can reach the network without script, plus the ones that need script or a frame.
QString hostileHtml(const QString &h) {
    // Every %1 takes the server base, so each of these resource URLs points at the counting
    // server; only the cid: and ftp: URLs do not.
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

// Builds a minimal MailDetail with a fixed subject and sender; inline parts default to none.
domain::MailDetail detailWith(const QString &html, QList<domain::InlinePart> parts = {}) {
    domain::MailDetail d;
    d.summary.subject = QStringLiteral("Offers");
    d.summary.from = domain::MailPerson{QStringLiteral("shop@example.org"), QStringLiteral("Shop")};
    d.html = html;
    d.inlineParts = std::move(parts);
    return d;
}

// Polls until the view has an HTML body and that body reports it has rendered, giving up after 30
// s by default.
bool waitRendered(ui::reading::MessageView &view, std::chrono::milliseconds limit = std::chrono::seconds{30}) {
    return waitUntil([&] { return view.htmlBody() && view.htmlBody()->isRendered(); }, limit);
}

class HostileHtmlTest : public ::testing::Test {
protected:
    // Passed to every MessageView a test builds; gtest makes a new fixture for each test, so no
    // graph is shared between tests.
    graph::Graph m_graph;
};

TEST_F(HostileHtmlTest, NothingLeavesThePageBeforeShowImagesAndThenOnlyImagesAndStyleSheets) {
    CountingHttpServer server;
    // Built straight from the hostile page, so all remote content must be blocked on the first
    // render.
    ui::reading::MessageView view(m_graph, detailWith(hostileHtml(server.base())));
    view.resize(800, 900);
    view.show();
    ASSERT_TRUE(waitRendered(view));
    // Blocked requests fail at once and the page has loaded; give late layout-driven loads (fonts, backgrounds)
    // a moment to show up if they were let through.
    QTest::qWait(500);
    // Any connection at all fails here, and the paths the server logged name whatever got through.
    EXPECT_EQ(server.connections(), 0) << server.paths().join(u' ').toStdString();

    auto *banner = view.findChild<QWidget *>(QStringLiteral("imagesBanner"));
    // Remote content was blocked, so the banner must be showing; its button reloads the page with
    // images allowed and hides the banner.
    ASSERT_TRUE(banner->isVisible());
    view.findChild<QPushButton *>(QStringLiteral("showImagesButton"))->click();
    EXPECT_FALSE(banner->isVisible());
    // isRendered must become true again after that reload before anything is counted.
    ASSERT_TRUE(waitRendered(view));
    // Waits for an image, a linked style sheet and an @import, which shows that style sheets and
    // their imports now load.
    ASSERT_TRUE(waitUntil([&] {
        return server.requested(QStringLiteral("/img.png")) && server.requested(QStringLiteral("/style.css")) &&
               server.requested(QStringLiteral("/import.css"));
    })) << server.paths().join(u' ').toStdString();
    QTest::qWait(500);
    // Backgrounds set through CSS and through table attributes, and the 1x srcset candidate, must
    // load once images are allowed.
    const QStringList images{QStringLiteral("/css-bg.png"), QStringLiteral("/table-bg.png"),
                             QStringLiteral("/srcset.png")};
    for (const auto &path : images) {
        EXPECT_TRUE(server.requested(path)) << path.toStdString();
    }
    // Script, frames, the refresh, the form, plugins, media, prefetch, favicon and ping must stay
    // blocked even after images are allowed.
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

TEST_F(HostileHtmlTest, InlineImagesRenderFromTheMessageWithoutNetwork) {
    CountingHttpServer server;
    const auto red = std::make_shared<const QByteArray>(solidPng(60, 60, qRgb(255, 0, 0)));
    // The Content-ID logo@shop matches the cid: URL in the HTML below, so this image is resolved
    // from the message itself.
    const QList<domain::InlinePart> parts{{QStringLiteral("logo@shop"), QStringLiteral("image/png"), red}};
    ui::reading::MessageView view(
        m_graph, detailWith(QStringLiteral("<p>Logo:</p><img src=\"cid:logo@shop\" style=\"display:block\">"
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
        // Grabs the view's current frame and converts it to RGB32, so pixel() gives plain RGB
        // values for the red test.
        const QImage shot = web->grab().toImage().convertToFormat(QImage::Format_RGB32);
        redPixels = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                redPixels += (qRed(p) > 240 && qGreen(p) < 20 && qBlue(p) < 20) ? 1 : 0;
            }
        }
        // Needs 90% of the 60×60 image, 3600 × 9 / 10 = 3240 red pixels, which leaves room for
        // blended edges.
        return redPixels >= 60 * 60 * 9 / 10;
    })) << redPixels;
    // The remote.png image stays blocked, and the cid: image needed no connection at all.
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(HostileHtmlTest, AFiveMegabyteHtmlMessageAndTenThousandLinesOpen) {
    QString html = QStringLiteral("<html><body>");
    int n = 0;
    // Appends paragraphs until the QString holds 5 × 1024 × 1024 = 5 242 880 UTF-16 units; n ends
    // as the paragraph count.
    while (html.size() < 5 * 1024 * 1024) {
        html += QStringLiteral("<p>Paragraph %1 of a very long newsletter, with enough words to wrap.</p>").arg(++n);
    }
    html += QStringLiteral("<p id=end>The end</p></body></html>");
    ui::reading::MessageView big(m_graph, detailWith(html));
    big.resize(800, 600);
    big.show();
    // The render limit is raised to 90 s for a page this large.
    ASSERT_TRUE(waitRendered(big, std::chrono::seconds{90}));
    // Every paragraph is laid out (the engine lays a long page out in steps); the view stops growing at its cap
    // and scrolls inside.
    EXPECT_TRUE(waitUntil([&] { return big.htmlBody()->webView()->page()->contentsSize().height() > n * 10; },
                          std::chrono::seconds{60}))
        << big.htmlBody()->webView()->page()->contentsSize().height();
    // Although the content is taller than n × 10 px, the body widget's height equals the cap
    // exactly.
    EXPECT_EQ(big.htmlBody()->height(), core::theme::reading::htmlMaxHeight);

    QStringList lines;
    for (int i = 0; i < 10000; ++i) {
        lines.append(QStringLiteral("Line %1 of the log").arg(i));
    }
    // Starts from an empty HTML string and then resets the optional, so the view has only
    // plainText to show.
    auto detail = detailWith(QString());
    detail.html.reset();
    detail.plainText = lines.join(u'\n');
    ui::reading::MessageView plain(m_graph, detail);
    plain.resize(800, 600);
    plain.show();
    // The plain text is shown by a PlainBodyView child, found here by its type.
    auto *body = plain.findChild<ui::reading::PlainBodyView *>();
    ASSERT_TRUE(body);
    // At least 90% of 10 000 line spacings, so the plain body grows to the full height of its
    // text; with 15 px spacing that is 135 000 px.
    EXPECT_GE(body->height(), 10000 * body->fontMetrics().lineSpacing() * 9 / 10);
}

}  // namespace
}  // namespace qm::test
