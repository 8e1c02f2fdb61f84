// The mail sanitizer: hostile markup by class in, the page we write out (and whether it names the web) checked.

#include "app/display/html_sanitizer.h"
#include "app/display/email_html.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

using app::display::SanitizedHtml;
using app::display::sanitizeMailHtml;

// kept pieces are searched with case, dropped pieces without it, both in the written output;
// remote is the remoteContent flag the case expects.
struct Case {
    const char *name;
    const char *html;
    std::vector<const char *> kept;     // substrings of the written body
    std::vector<const char *> dropped;  // substrings that must not be in it (compared without case)
    bool remote;
};

TEST(HtmlSanitizerTest, EachHostileClassIsWrittenOutHarmless) {
    // Removal is not the only outcome expected. A button loses its form action by becoming
    // type="button". Only the style sheet link with an https address survives, moved into the
    // body. A scheme-relative table background is written with https. A video keeps its poster but
    // not its media. cid: and data: images stay and do not count as remote.
    const Case cases[] = {
        {"scripts in every spelling",
         "<p>a</p><script>x()</script><SCRIPT src=http://t/s.js></SCRIPT><svg><script>y()</script></svg>"
         "<noscript><img src=http://t/n.png></noscript>",
         {"<p>a</p>"},
         {"script", "x()", "y()", "n.png"},
         false},
        {"event handlers and script addresses",
         "<p onclick=\"x()\" ONMOUSEOVER=y>t</p><a href=\"java&#9;script:alert(1)\">j</a>"
         "<a href=\" JAVASCRIPT:alert(2)\">k</a><a href=\"vbscript:z\">v</a><a href=\"data:text/html,<b>\">d</a>"
         "<img src=\"javascript:q\">",
         {"<p>t</p>", "<a>j</a>", "<a>k</a>", "<a>v</a>", "<a>d</a>", "<img>"},
         {"onclick", "onmouseover", "script:", "data:text"},
         false},
        {"frames, nested and srcdoc",
         "<iframe srcdoc=\"<img src=http://t/in.png>\"></iframe><iframe src=http://t/f.html></iframe>"
         "<frameset><frame src=http://t/fr.html></frameset><div><iframe srcdoc='<iframe srcdoc=x>'></iframe></div>",
         {"<div></div>"},
         {"iframe", "srcdoc", "frame", "in.png"},
         false},
        {"objects, embeds, applets, portals",
         "<object data=http://t/o.swf><param name=a value=b></object><embed src=http://t/e.swf>"
         "<applet code=x></applet><portal src=http://t/p></portal><p>after</p>",
         {"<p>after</p>"},
         {"object", "embed", "applet", "portal", "param"},
         false},
        {"forms keep their text but cannot submit",
         "<form action=http://t/f method=post><label>Name</label><input name=n><input type=image src=http://t/i.png>"
         "<button formaction=http://t/b>Send</button><textarea>t</textarea><select><option>o</select></form>",
         {"<label>Name</label>", "<button type=\"button\">Send</button>"},
         {"form", "input", "textarea", "select", "i.png", "http://t/b"},
         false},
        {"meta of every kind and base",
         "<head><meta http-equiv=refresh content=\"0;url=http://t/r\"><meta http-equiv=x-dns-prefetch-control "
         "content=on><meta http-equiv=Link content=\"<http://t/l>; rel=preconnect\"><meta http-equiv=set-cookie "
         "content=a=b><base href=http://t/></head><body><meta http-equiv=refresh content=0><p>x</p>",
         {"<p>x</p>"},
         {"meta", "base", "refresh", "prefetch", "cookie"},
         false},
        {"links other than style sheets go, style sheets move into the body",
         "<head><link rel=dns-prefetch href=//t><link rel=preconnect href=http://t><link rel=prefetch "
         "href=http://t/p><link rel=icon href=http://t/i><link rel=\"alternate stylesheet\" href=http://t/a.css>"
         "<link rel=stylesheet href=data:text/css,p{}><link rel=StyleSheet href=https://t/s.css></head><p>x",
         {"<link rel=\"StyleSheet\" href=\"https://t/s.css\"><p>x</p>"},
         {"prefetch", "preconnect", "icon", "a.css", "data:"},
         true},
        {"head styles come first in the body, with their text unchanged",
         "<html><head><style>p > b{color:red}</style><title>T</title></head><body><p>x</p><style>i{}</style>",
         {"<style>p > b{color:red}</style><p>x</p><style>i{}</style>"},
         {"title"},
         false},
        {"a style cannot end its own block",
         "<svg><style>&lt;/style&gt;&lt;img src=x onerror=y&gt;</style></svg>",
         {"<svg><style>&lt;/style&gt;&lt;img src=x onerror=y&gt;</style></svg>"},
         {"<img"},
         false},
        {"prologues that fooled a pattern",
         "<!-- a --!><!--> <html a=\">\"><head b=\"><meta http-equiv=refresh content=0>\"><htmlx><headx>"
         "<base href=http://t/><p>x",
         {"<p>x</p>"},
         {"base", "meta", "htmlx", "headx"},
         false},
        {"remote images in every spelling raise the banner",
         "<img src='http://t/1.png'><img src=http://t/2.png><img srcset=\"http://t/3.png 1x\">",
         {"<img"},
         {},
         true},
        {"a CSS background with an escaped url()",
         "<div style=\"background:u\\72l(HTTP://t/bg.png)\">x</div>",
         {"style="},
         {},
         true},
        {"an @import with a plain string", "<style>@import \"http\\3a //t/i.css\";</style>", {"@import"}, {}, true},
        {"table and body backgrounds",
         "<body background=http://t/b.png><table background=//t/t.png>",
         {"background=\"https://t/t.png\""},
         {},
         true},
        {"a video's poster, never its media",
         "<video poster=http://t/p.png src=http://t/v.mp4 autoplay><source src=http://t/s.mp4></video>",
         {"<video poster=\"http://t/p.png\"></video>"},
         {"v.mp4", "s.mp4", "autoplay"},
         true},
        {"SVG images, animations and foreign objects",
         "<svg><image xlink:href=http://t/s.png /><animate attributeName=href values=\"http://t/a\" "
         "repeatCount=indefinite /><set to=x /><foreignObject><iframe></iframe></foreignObject><use "
         "href=http://t/u.svg#a /><rect fill=\"url(http://t/p#g)\" width=\"1\"/><linearGradient id=g/></svg>",
         {"<image href=\"http://t/s.png\">", "<use></use>", "<rect width=\"1\">", "linearGradient"},
         {"animate", "<set", "foreign", "iframe", "u.svg", "http://t/p"},
         true},
        {"inline parts and data images stay, with nothing to report",
         "<img src=cid:logo@x><img src=\"data:image/png;base64,AAAA\"><div style=\"background:url(cid:b)\"></div>",
         {"src=\"cid:logo@x\"", "data:image/png"},
         {},
         false},
        {"mail and web links stay clickable, pings go",
         "<a href=\"mailto:a@example.org?subject=Hi\">m</a><a href=https://example.org/ ping=http://t/p "
         "target=_blank>w</a><a href=#top>t</a><a href=file:///etc/passwd>f</a>",
         {"<a href=\"mailto:a@example.org?subject=Hi\">m</a>", "href=\"https://example.org/\"", "href=\"#top\"",
          "<a>f</a>"},
         {"ping", "file:"},
         false},
        {"text is escaped, comments go",
         "<p>&lt;script&gt;x&lt;/script&gt; &amp; <!-- <img src=http://t/c.png> --></p>",
         {"<p>&lt;script&gt;x&lt;/script&gt; &amp; </p>"},
         {"<!--", "c.png"},
         false},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        const SanitizedHtml out = sanitizeMailHtml(QString::fromUtf8(tc.html));
        // Attributes lifted from the body tag are checked together with the body, so a body
        // background counts too.
        const QString written = out.bodyAttributes + out.body;
        for (const char *piece : tc.kept) {
            EXPECT_TRUE(written.contains(QString::fromUtf8(piece))) << piece << "\n" << written.toStdString();
        }
        for (const char *piece : tc.dropped) {
            EXPECT_FALSE(written.contains(QString::fromUtf8(piece), Qt::CaseInsensitive)) << piece << "\n"
                                                                                          << written.toStdString();
        }
        // remoteContent must match the case's flag whether or not any piece failed.
        EXPECT_EQ(out.remoteContent, tc.remote) << written.toStdString();
    }
}

TEST(HtmlSanitizerTest, OurHeadIsTheWholeHeadWhateverTheProloguesAndTheModeFollowsTheDoctype) {
    // Doctypes map to the modes the HTML standard gives them: the plain html doctype is standards,
    // HTML 4.01 Transitional without a system identifier is quirks, XHTML 1.0 Transitional is
    // limited quirks, and no doctype is quirks.
    const struct {
        const char *html;
        SanitizedHtml::Mode mode;
    } cases[] = {
        {"<!DOCTYPE html><html><head><meta charset=latin1></head><p>x", SanitizedHtml::Mode::standards},
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><p>x", SanitizedHtml::Mode::quirks},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\"><p>x",
         SanitizedHtml::Mode::limitedQuirks},
        {"<p>x", SanitizedHtml::Mode::quirks},
        {"<!--x--!><html a='>'><head b=\"<\"><base href=http://t/><p>x", SanitizedHtml::Mode::quirks},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.html);
        const SanitizedHtml mail = sanitizeMailHtml(QString::fromUtf8(tc.html));
        EXPECT_EQ(mail.mode, tc.mode);
        const QString page = app::display::mailPageHtml(mail, false, QStringLiteral("body{margin:0}"));
        // Our head, with its charset and Content-Security-Policy, must open the page, preceded at
        // most by a doctype, whatever html or head tags the mail wrote.
        const qsizetype head =
            page.indexOf(QStringLiteral("<html><head><meta charset=\"utf-8\">"
                                        "<meta http-equiv=\"Content-Security-Policy\""));
        EXPECT_TRUE(head == 0 || (head > 0 && page.startsWith(QStringLiteral("<!DOCTYPE")))) << page.toStdString();
        // With remote content off, images may come only from cid: and data:.
        EXPECT_TRUE(page.contains(QStringLiteral("img-src cid: data:;")));
        EXPECT_TRUE(page.contains(QStringLiteral("<style>body{margin:0}</style></head><body><p>x</p></body>")))
            << page.toStdString();
        // The mail's own head never survives, so the page holds exactly one.
        EXPECT_EQ(page.count(QStringLiteral("<head>")), 1);
    }
    // The second argument allows remote content: http and https join the image sources while
    // scripts and frames stay off.
    const QString shown = app::display::mailPageHtml(sanitizeMailHtml(u"<p>x"), true);
    EXPECT_TRUE(shown.contains(QStringLiteral("img-src cid: data: http: https:;")));
    EXPECT_TRUE(shown.contains(QStringLiteral("script-src 'none'")));
    EXPECT_TRUE(shown.contains(QStringLiteral("frame-src 'none'")));
}

TEST(HtmlSanitizerTest, MarkupThatNestsWithoutEndIsShownAsTextAtOnce) {
    // Elements left open by the hundred thousand make the parser's scope checks quadratic.
    const struct {
        const char *name;
        QString html;
    } cases[] = {
        {"divs", QStringLiteral("<div>").repeated(200000) + QStringLiteral("deep &amp; text")},
        {"formatting", QStringLiteral("<b><i><u><s>").repeated(50000) + QStringLiteral("deep &amp; text")},
        {"tables", QStringLiteral("<table><tr><td>").repeated(30000) + QStringLiteral("deep &amp; text")},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        const SanitizedHtml out = sanitizeMailHtml(tc.html);
        EXPECT_TRUE(out.body.contains(QStringLiteral("deep &amp; text")));
        // No '<' at all means not one tag was written, so the deep input was not built as
        // elements.
        EXPECT_FALSE(out.body.contains(u'<'));
    }
    // Closed or self-closing markup of the same size is parsed as usual.
    const SanitizedHtml flat = sanitizeMailHtml(QStringLiteral("<p>a<br><img src=cid:x></p><li>b").repeated(30000));
    EXPECT_TRUE(flat.body.startsWith(QStringLiteral("<p>a<br><img src=\"cid:x\"></p><li>b<p>a<br>")))
        << flat.body.left(100).toStdString();
}

// Escaped letters, upper case, spaces, quotes and image-set still count as the web; a comment
// mentioning http:, cid: and data: addresses and a font named 'http' do not.
TEST(HtmlSanitizerTest, CssMentionsOfTheWebSeeThroughEscapesAndComments) {
    const struct {
        const char *css;
        bool web;
    } cases[] = {
        {"background:url(http://t/a.png)", true},
        {"background:URL( 'HTTPS://t/a.png' )", true},
        {"background:\\75 rl(\\68 ttp://t/a.png)", true},
        {"background-image:-webkit-image-set(\"http://t/a.png\" 1x)", true},
        {"background:url(ht\\9tp://t/a.png)", true},
        {"color:red/*http:*/", false},
        {"background:url(cid:a) url(data:image/png;base64,AA)", false},
        {"font-family:'http'", false},
    };
    for (const auto &tc : cases) {
        EXPECT_EQ(app::display::cssMentionsWeb(QString::fromUtf8(tc.css)), tc.web) << tc.css;
    }
}

}  // namespace
}  // namespace qm::test
