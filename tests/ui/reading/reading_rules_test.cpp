// The reading pane's rules without a pane: HTML preparation, the images banner, links, chip sizes and which
// requests a message page may make.

#include "app/compose/compose_requests.h"
#include "app/display/attachment_names.h"
#include "app/display/attachment_size.h"
#include "app/display/email_html.h"
#include "app/display/mail_links.h"
#include "app/display/text_links.h"
#include "app/shell/ui_language.h"
#include "counting_http_server.h"
#include "ui/reading/attachment_chip.h"
#include "ui/reading/mail_web_engine.h"
#include "ui/reading/open_link.h"
#include "ui/reading/plain_body_view.h"

#include <QDesktopServices>
#include <QMenu>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrlQuery>

#include <cmath>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

using app::display::prepareEmailHtml;

// Builds an img tag whose src is a data URL of a solid picture of the given size. attributesBefore
// sits before src and must bring its own trailing space. end sets how the tag closes.
QString pngTag(const QString &attributesBefore, int width, int height, const QString &end = QStringLiteral(">")) {
    const QString base64 = QString::fromLatin1(solidPng(width, height, qRgb(255, 0, 0)).toBase64());
    return QStringLiteral("<img %1src=\"data:image/png;base64,%2\"%3").arg(attributesBefore, base64, end);
}

// When only a width is given, the height is derived from the picture's header and rounded half
// away from zero. For 300 wide of 600 × 200 that is 300 × 200 / 600 = 100; for 1 wide of 2 × 3 it
// is 1.5, which becomes 2. Without a width both sizes come from the picture. A height attribute,
// or a header that cannot be read, leaves the tag unchanged.
TEST(EmailHtmlTest, EmbeddedPngsGetTheirSizeFromTheImageHeader) {
    struct Case {
        const char *name;
        QString tag;
        QString expectedEnd;  // what the tag ends with afterwards; empty: unchanged
    };
    const Case cases[] = {
        {"width 300 of a 600x200 picture gives height 100", pngTag(QStringLiteral("width=\"300\" "), 600, 200),
         QStringLiteral("\" height=\"100\">")},
        {"no width: both from the picture", pngTag(QString(), 600, 200),
         QStringLiteral("\" width=\"600\" height=\"200\">")},
        {"a height attribute leaves the tag alone", pngTag(QStringLiteral("height=50 "), 600, 200), QString()},
        {"self-closing tag stays self-closing",
         pngTag(QStringLiteral("width='300' "), 600, 200, QStringLiteral("  />")),
         QStringLiteral("\" height=\"100\" />")},
        {"half rounds away from zero: 1 x 3 / 2", pngTag(QStringLiteral("width=1 "), 2, 3),
         QStringLiteral("\" height=\"2\">")},
        {"a broken signature is no size",
         QStringLiteral("<img src=\"data:image/png;base64,AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\">"),
         QString()},
        {"too short for a header", QStringLiteral("<img src=\"data:image/png;base64,iVBORw0KGgo=\">"), QString()},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        // The paragraphs on both sides show that nothing around the tag is changed.
        const QString out = prepareEmailHtml(QStringLiteral("<p>a</p>") + tc.tag + QStringLiteral("<p>b</p>"));
        // An empty expectedEnd means the output must equal the input exactly.
        if (tc.expectedEnd.isEmpty()) {
            EXPECT_EQ(out, QStringLiteral("<p>a</p>") + tc.tag + QStringLiteral("<p>b</p>"));
        } else {
            EXPECT_TRUE(out.contains(tc.expectedEnd + QStringLiteral("<p>b</p>"))) << out.right(80).toStdString();
        }
    }
}

// Title elements go with their content, whatever the case of the tag and even across a newline. A
// nowrap white-space style becomes white-space:normal regardless of case and spacing. A title with
// no closing tag is left in place.
TEST(EmailHtmlTest, TitlesGoAndNowrapWraps) {
    const QString in = QStringLiteral(
        "<head><TITLE lang=en>Weekly\ndeals</title></head><p style=\"WHITE-SPACE : "
        "nowrap\">x</p><title>unclosed");
    EXPECT_EQ(prepareEmailHtml(in),
              QStringLiteral("<head></head><p style=\"white-space:normal\">x</p><title>unclosed"));
}

// 200000 repeats of unclosed openers must come back unchanged in test time.
TEST(EmailHtmlTest, HostileMarkupIsPreparedInLinearTime) {
    // Hundreds of thousands of unclosed openers: a backtracking search would take minutes.
    const QString hostile = QStringLiteral("<img <title ").repeated(200000);
    EXPECT_EQ(prepareEmailHtml(hostile), hostile);
}

TEST(MailLinksTest, OnlyWebLinksGoToTheBrowser) {
    const struct {
        const char *link;
        const char *opened;  // null: ignored
    } cases[] = {
        {"https://example.org/a?b=c", "https://example.org/a?b=c"},
        {"HTTP://example.org/", "http://example.org/"},
        // Our composer opens these (mailto_click_test.cpp).
        {"mailto:a@example.org?subject=Hi&body=Hello%20there", nullptr},
        {"MAILTO:a@example.org?attach=/etc/passwd&subject=x", nullptr},
        {"javascript:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"data:text/html,<p>x</p>", nullptr},
        {"tel:+123456", nullptr},
        {"relative/page.html", nullptr},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.link);
        // The target is compared fully encoded, so any change in encoding would show.
        const auto target = app::display::launchableLink(QUrl(QString::fromUtf8(tc.link)));
        if (!tc.opened) {
            EXPECT_FALSE(target.has_value());
        } else {
            ASSERT_TRUE(target.has_value());
            EXPECT_EQ(target->toString(QUrl::FullyEncoded), QString::fromUtf8(tc.opened));
        }
    }
}

// Receives what openLink hands to the system.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    // The URLs received, in order.
    QList<QUrl> opened;
public Q_SLOTS:
    // setUrlHandler names this slot by the string "open", so renaming it would break the catching.
    void open(const QUrl &url) { opened.append(url); }
};

// Handlers for mailto and javascript catch anything openLink passes to QDesktopServices. The
// compose hook records requested drafts. A mailto link must become a single draft with its to and
// subject, without the attach parameter. The javascript link must reach nobody.
TEST(MailLinksTest, OpenLinkGivesMailLinksToOurComposerNeverTheSystemAndDropsScripts) {
    LinkCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("javascript"), &catcher, "open");
    QList<domain::ComposeDraft> requested;
    app::composeRequestKey().install([&](domain::ComposeDraft draft) { requested.append(std::move(draft)); });
    ui::reading::openLink(QUrl(QStringLiteral("javascript:alert(1)")));
    ui::reading::openLink(QUrl(QStringLiteral("mailto:a@example.org?attach=%2Fetc%2Fpasswd&subject=Hi")));
    // Everything is uninstalled before the first assertion, so an early return from ASSERT_EQ
    // cannot leave handlers in place for later tests.
    app::composeRequestKey().uninstall();
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("javascript"));
    EXPECT_TRUE(catcher.opened.isEmpty());
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested[0].to, QStringList{QStringLiteral("a@example.org")});
    EXPECT_EQ(requested[0].subject, QStringLiteral("Hi"));
    EXPECT_TRUE(requested[0].attachments.isEmpty());
}

// A trailing full stop, comma, bang or closing bracket that is not part of the link is left out.
// Parentheses that balance inside the URL stay in. Other schemes, "xhttp", and schemes with
// nothing after them give no links.
TEST(PlainTextLinksTest, WebAndMailAddressesAreLinksWhereAReaderSeesThemEnd) {
    const struct {
        const char *text;
        QStringList links;
    } cases[] = {
        {"See https://example.org/a?b=c.", {QStringLiteral("https://example.org/a?b=c")}},
        {"(http://example.org/wiki/Foo_(bar)) and (https://example.org/x)",
         {QStringLiteral("http://example.org/wiki/Foo_(bar)"), QStringLiteral("https://example.org/x")}},
        {"Write to mailto:a@example.org?subject=Hi, or HTTPS://EXAMPLE.ORG/!",
         {QStringLiteral("mailto:a@example.org?subject=Hi"), QStringLiteral("HTTPS://EXAMPLE.ORG/")}},
        {"<https://example.org/in-brackets>", {QStringLiteral("https://example.org/in-brackets")}},
        {"ftp://example.org/ file:///etc/passwd javascript:alert(1) xhttp://no", {}},
        {"http:// alone and https://", {}},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.text);
        const QString text = QString::fromUtf8(tc.text);
        QStringList found;
        for (const auto &link : app::display::findTextLinks(text)) {
            // Each href equals the text at its start and length, so a link is exactly what was
            // written, case included.
            EXPECT_EQ(text.mid(link.start, link.length), link.href);
            found.append(link.href);
        }
        EXPECT_EQ(found, tc.links);
    }

    // In the body: a click on a link goes through openLink; text around it is just text.
    LinkCatcher catcher;
    // Catches https links the body hands to the system.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    ui::reading::PlainBodyView body(QStringLiteral("Agenda: https://example.org/agenda today"), Qt::LeftToRight);
    body.resize(600, 200);
    body.show();
    // Clicks 2 pixels right of the cursor's center, on the character after that position.
    const auto clickAt = [&](int position) {
        QTextCursor cursor(body.document());
        cursor.setPosition(position);
        const QPoint at = body.cursorRect(cursor).center() + QPoint(2, 0);
        QTest::mouseClick(body.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    // Position 2 is inside "Agenda:" and must open nothing. Position 12 lies inside the URL, which
    // starts at 8.
    clickAt(2);
    EXPECT_TRUE(catcher.opened.isEmpty());
    clickAt(12);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].toString(), QStringLiteral("https://example.org/agenda"));
}

// A multi-megabyte plain body: its first part is there at once, the rest comes in chunks between turns of the
// event loop, and the whole arrives with each paragraph's direction and every link as if shown in one go.
TEST(PlainBodyTest, ALongBodyOpensProgressivelyAndEndsWhole) {
    QString text;
    int arabicLine = -1;
    for (int i = 0; text.size() < 2 * 1024 * 1024; ++i) {
        if (i == 3000) {
            arabicLine = i;
            text += QStringLiteral(u"سطر عربي في رسالة إنجليزية\n");
            continue;
        }
        text += QStringLiteral("Line %1 https://example.org/p/%1 of the log\n").arg(i);
    }
    // In a scrolling column, as the reading pane holds it.
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *body = new ui::reading::PlainBodyView(text, Qt::LeftToRight);
    area.setWidget(body);
    area.resize(700, 500);
    area.show();
    // Taken right after show: a prefix of the text, at least 100 lines long, yet under a tenth of
    // the whole.
    const QString first = body->toPlainText();
    EXPECT_FALSE(body->isComplete());
    EXPECT_LT(first.size(), text.size() / 10);
    EXPECT_GE(first.count(u'\n'), 100) << "several screenfuls at once";
    EXPECT_TRUE(text.startsWith(first));

    // The event loop turns while the rest comes: a timer started now fires before the last chunk is in.
    bool turnedMeanwhile = false;
    // A zero-delay timer runs on the next turn of the event loop. If the body is still incomplete
    // then, the loop turned between chunks.
    QTimer::singleShot(0, body, [&] { turnedMeanwhile = !body->isComplete(); });
    QSignalSpy completed(body, &ui::reading::PlainBodyView::completed);
    // Waits up to 60 seconds for the completed signal.
    ASSERT_TRUE(completed.wait(60000));
    EXPECT_TRUE(turnedMeanwhile);
    EXPECT_TRUE(body->isComplete());
    EXPECT_EQ(body->toPlainText(), text);

    const QTextDocument *document = body->document();
    const QTextBlock arabic = document->findBlockByNumber(arabicLine);
    EXPECT_EQ(arabic.blockFormat().layoutDirection(), Qt::RightToLeft);
    // The following block carries no LayoutDirection property at all.
    EXPECT_FALSE(document->findBlockByNumber(arabicLine + 1).blockFormat().hasProperty(QTextFormat::LayoutDirection))
        << "the next English paragraph takes nothing over";
    // QTextCursor::charFormat() reports the character before the cursor, so the cursor goes to
    // position + 1 to read the character at position.
    const auto hrefAt = [&](int position) {
        QTextCursor cursor(body->document());
        cursor.setPosition(position + 1);
        return cursor.charFormat().anchorHref();
    };
    // A chunk begins with plain text even after a link, and links in late chunks are links.
    EXPECT_EQ(hrefAt(int(first.size())), QString());
    const int late = int(text.indexOf(QStringLiteral("https://example.org/p/40000")));
    ASSERT_GT(late, 0);
    EXPECT_EQ(hrefAt(late), QStringLiteral("https://example.org/p/40000"));
    // The body is as tall as its document, rounded up, plus the frame on both sides. That leaves
    // the scrolling to the outer area.
    EXPECT_EQ(body->height(), int(std::ceil(document->size().height())) + body->frameWidth() * 2);
}

// Sizes under 1 MB are whole KB rounded up, so 1025 bytes give 2 KB and 1048575 give 1024 KB. From
// 1048576 bytes on, MB are shown with one decimal: 5452595 gives 5.2 MB.
TEST(AttachmentTest, SizesAndSafeNames) {
    const struct {
        qint64 bytes;
        const char *text;
    } sizes[] = {{0, "0 KB"},          {1, "1 KB"},         {1024, "1 KB"},     {1025, "2 KB"},
                 {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {5452595, "5.2 MB"}};
    for (const auto &tc : sizes) {
        EXPECT_EQ(app::display::attachmentSizeText(tc.bytes), QString::fromLatin1(tc.text)) << tc.bytes;
    }
    // Path separators and colons end up as underscores. A bare ".." becomes "attachment", and an
    // ordinary name with spaces stays as it is.
    EXPECT_EQ(ui::reading::safeFileName(QStringLiteral("../../.bashrc")), QStringLiteral("_.._.bashrc"));
    EXPECT_EQ(ui::reading::safeFileName(QStringLiteral("a/b\\c:d.pdf")), QStringLiteral("a_b_c_d.pdf"));
    EXPECT_EQ(ui::reading::safeFileName(QStringLiteral("..")), QStringLiteral("attachment"));
    EXPECT_EQ(ui::reading::safeFileName(QStringLiteral("Report 2026.pdf")), QStringLiteral("Report 2026.pdf"));
}

// Names that hide their real kind, kinds that run code, and contents that are programs whatever the name says:
// what the chip shows, whether it offers "Open" before the download, and whether the bytes may be opened.
TEST(AttachmentTest, HiddenCharactersGoAndFilesThatRunCodeAreNeverOpened) {
    const struct {
        const char *name;
        QString fileName;
        QString shown;
        bool offered;  // "Open" in the menu
        QByteArray content = "%PDF-1.4\n";
        bool opens = offered;  // the downloaded bytes are handed to the system
    } cases[] = {
        {"right-to-left override hides .exe", QStringLiteral(u"invoice\u202Efdp.exe"), QStringLiteral("invoicefdp.exe"),
         false},
        {"isolates and zero-width characters", QStringLiteral(u"re\u2067port\u200B.pdf\u2069"),
         QStringLiteral("report.pdf"), true},
        {"control characters and a line separator", QStringLiteral(u"a\u0007b\u2028.txt"), QStringLiteral("ab.txt"),
         true},
        {"trailing dots and spaces that Windows drops", QStringLiteral("setup.EXE. ."), QStringLiteral("setup.EXE. ."),
         false},
        {"a shell script", QStringLiteral("run.sh"), QStringLiteral("run.sh"), false},
        {"a desktop entry", QStringLiteral("photo.desktop"), QStringLiteral("photo.desktop"), false},
        {"an AppImage", QStringLiteral("tool.AppImage"), QStringLiteral("tool.AppImage"), false},
        {"a Java archive", QStringLiteral("game.jar"), QStringLiteral("game.jar"), false},
        {"a Windows shortcut", QStringLiteral("doc.lnk"), QStringLiteral("doc.lnk"), false},
        {"an internet shortcut", QStringLiteral("site.url"), QStringLiteral("site.url"), false},
        {"an HTML application", QStringLiteral("x.hta"), QStringLiteral("x.hta"), false},
        {"a workbook with macros", QStringLiteral("budget.xlsm"), QStringLiteral("budget.xlsm"), false},
        {"an installer", QStringLiteral("update.msi"), QStringLiteral("update.msi"), false},
        {"an ordinary document", QStringLiteral("Report 2026.pdf"), QStringLiteral("Report 2026.pdf"), true},
        {"a workbook without macros", QStringLiteral("budget.xlsx"), QStringLiteral("budget.xlsx"), true},
        {"an ampersand is no shortcut key", QStringLiteral("R&D.pdf"), QStringLiteral("R&D.pdf"), true},
        {"an ELF program named as a document", QStringLiteral("report.pdf"), QStringLiteral("report.pdf"), true,
         QByteArray("\x7f"
                    "ELF\x02\x01\x01",
                    7),
         false},
        {"a Windows program named as a picture", QStringLiteral("photo.jpg"), QStringLiteral("photo.jpg"), true,
         QByteArray("MZ\x90\0\x03", 5), false},
        {"a Mach-O program", QStringLiteral("notes"), QStringLiteral("notes"), true,
         QByteArray("\xcf\xfa\xed\xfe\x07", 5), false},
        {"a script with a #! line", QStringLiteral("notes.txt"), QStringLiteral("notes.txt"), true,
         "#!/bin/sh\nrm -rf ~\n", false},
        {"a Windows shortcut under another name", QStringLiteral("doc.pdf"), QStringLiteral("doc.pdf"), true,
         QByteArray("L\0\0\0\x01\x14\x02\0\0\0\0\0\xc0\0\0\0\0\0\0\x46\x9b", 21), false},
        {"a desktop entry after comments", QStringLiteral("readme"), QStringLiteral("readme"), true,
         "\xef\xbb\xbf# made by hand\n\n[Desktop Entry]\nExec=sh\n", false},
        {"a text that mentions a desktop entry later", QStringLiteral("howto.txt"), QStringLiteral("howto.txt"), true,
         "How to write one:\n[Desktop Entry]\n", true},
        {"a text starting with a hash", QStringLiteral("list.md"), QStringLiteral("list.md"), true, "# Heading\n",
         true},
        {"an empty file", QStringLiteral("empty.txt"), QStringLiteral("empty.txt"), true, QByteArray(), true},
    };
    // English UI, so the menu texts compare as "Open" and "Save as…".
    graph::Graph graph;
    graph.controller(app::uiLanguageProvider).set(l10n::Language::en);
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(app::display::shownFileName(tc.fileName), tc.shown);
        // Bytes may open only when the name does not run code and the content is not a program.
        EXPECT_EQ(!app::display::runsCode(tc.fileName) && !app::display::isProgram(tc.content), tc.opens);
        // The U+202E override never reaches the file name written to disk.
        EXPECT_FALSE(ui::reading::safeFileName(tc.fileName).contains(QChar(0x202E)));
        domain::MailDetail detail;
        // Built with an empty detail, since only the name and the second value matter here.
        ui::reading::AttachmentChip chip(graph, detail, domain::MailAttachment{tc.fileName, QStringLiteral("2")});
        // The button escapes "&" as "&&" so no letter becomes a shortcut. Undoing that gives the
        // shown name, and the shortcut stays empty.
        EXPECT_EQ(chip.text().replace(QStringLiteral("&&"), QStringLiteral("&")), tc.shown);
        EXPECT_TRUE(chip.shortcut().isEmpty());
        QStringList offered;
        for (const QAction *action : chip.menu()->actions()) {
            offered.append(action->text());
        }
        const QStringList expected = tc.offered ? QStringList{QStringLiteral("Open"), QStringLiteral("Save as…")}
                                                : QStringList{QStringLiteral("Save as…")};
        EXPECT_EQ(offered, expected);
    }
}

// mayLoad's third argument says whether "Show images" was chosen. Remote images, style sheets and
// fonts load only after it. Scripts, frames, navigation and the other remote kinds never load.
// Inline cid and data images always load, as does the page's own address as the main frame, but
// not as a subframe.
TEST(MailPagesTest, RemoteLoadsOnlyAfterShowImagesAndNeverScriptsFramesOrNavigation) {
    using T = QWebEngineUrlRequestInfo;
    const QUrl web(QStringLiteral("https://tracker.example/p.png"));
    const struct {
        const char *name;
        QUrl url;
        T::ResourceType type;
        bool beforeShowImages;  // may load
        bool afterShowImages;
    } cases[] = {
        {"remote image", web, T::ResourceTypeImage, false, true},
        {"remote style sheet", web, T::ResourceTypeStylesheet, false, true},
        {"remote font", web, T::ResourceTypeFontResource, false, true},
        {"remote script", web, T::ResourceTypeScript, false, false},
        {"remote frame", web, T::ResourceTypeSubFrame, false, false},
        {"navigation away", web, T::ResourceTypeMainFrame, false, false},
        {"prefetch", web, T::ResourceTypePrefetch, false, false},
        {"media", web, T::ResourceTypeMedia, false, false},
        {"object", web, T::ResourceTypeObject, false, false},
        {"ping", web, T::ResourceTypePing, false, false},
        {"favicon", web, T::ResourceTypeFavicon, false, false},
        {"web socket", QUrl(QStringLiteral("wss://tracker.example/")), T::ResourceTypeWebSocket, false, false},
        {"ftp image", QUrl(QStringLiteral("ftp://tracker.example/p.png")), T::ResourceTypeImage, false, false},
        {"file image", QUrl(QStringLiteral("file:///etc/hostname")), T::ResourceTypeImage, false, false},
        {"inline part", QUrl(QStringLiteral("cid:logo@x")), T::ResourceTypeImage, true, true},
        {"data image", QUrl(QStringLiteral("data:image/png;base64,AA")), T::ResourceTypeImage, true, true},
        {"the page itself", QUrl(QStringLiteral("qm-mail://message:7/")), T::ResourceTypeMainFrame, true, true},
        {"another page as a frame", QUrl(QStringLiteral("qm-mail://message:8/")), T::ResourceTypeSubFrame, false,
         false},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(ui::reading::mayLoad(tc.url, tc.type, false), tc.beforeShowImages);
        EXPECT_EQ(ui::reading::mayLoad(tc.url, tc.type, true), tc.afterShowImages);
    }
}

// Two parts differ only in the case of their id. An exact match wins, and any-case matching is the
// fallback. "%20" in the URL matches a space in the id. An unknown or empty id finds no part.
TEST(MailPagesTest, InlinePartsAreFoundByContentId) {
    const auto bytes = std::make_shared<const QByteArray>("x");
    const QList<domain::InlinePart> parts{{QStringLiteral("logo@Example"), QStringLiteral("image/png"), bytes},
                                          {QStringLiteral("logo@example"), QStringLiteral("image/gif"), bytes},
                                          {QStringLiteral("a b@x"), QStringLiteral("image/jpeg"), bytes}};
    const auto type = [&](const char *url) {
        const auto *part = ui::reading::inlinePartFor(QUrl(QString::fromLatin1(url)), parts);
        return part ? part->mediaType : QString();
    };
    EXPECT_EQ(type("cid:logo@example"), QStringLiteral("image/gif"));  // exact match first
    EXPECT_EQ(type("cid:LOGO@EXAMPLE"), QStringLiteral("image/png"));  // then any case
    EXPECT_EQ(type("cid:a%20b@x"), QStringLiteral("image/jpeg"));
    EXPECT_EQ(type("cid:missing@x"), QString());
    EXPECT_EQ(type("cid:"), QString());
}

}  // namespace
}  // namespace qm::test

#include "reading_rules_test.moc"
