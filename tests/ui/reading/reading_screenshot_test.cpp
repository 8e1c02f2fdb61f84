// The reading pane drawn on a real X server: an HTML newsletter before and after "Show images", an Arabic
// plain-text mail in the English interface, and a conversation in English/light and Arabic/dark. The pictures
// stay in screenshots/ beside the program; the checks are that each shows something and that the images
// changed the newsletter.

#include "counting_http_server.h"
#include "reading_fixture.h"
#include "ui/reading/html_body_view.h"
#include "ui/reading/mail_web_engine.h"
#include "ui/reading/message_print.h"
#include "ui/theme/app_theme.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>

#include <unistd.h>

namespace qm::test {
namespace {

using core::theme::Brightness;

// Creates the screenshots folder beside the test program on every call (mkpath also succeeds when
// it already exists) and returns e.g. "<dir>/screenshots/newsletter-before.png"; the print test
// swaps the ".png" suffix or chops its four characters to name the PDF and the pdftoppm output.
QString shotPath(const QString &name) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Samples every third pixel in both directions and counts the distinct ARGB values, so a 1000×760
// grab reads 334 × 254 = 84,836 pixels; an empty or single-colour pane yields one or a handful,
// which is why callers demand more than 40, or 10 for printed pages.
int colourCount(const QImage &image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            colours.insert(image.pixel(x, y));
        }
    }
    return int(colours.size());
}

// Both image sources use %1, and QString::arg fills every occurrence with the server base; the
// "30%" and "100%" signs are not followed by digits, so arg leaves them alone.
QString newsletter(const QString &base) {
    return QStringLiteral(
               "<html><head><style>.hero{background:#4F46E5;color:#fff;padding:24px;font:bold 24px sans-serif}"
               "td{padding:8px;font:14px sans-serif}</style></head><body>"
               "<div class=hero>Spring sale — 30% off</div>"
               "<table width=\"100%\"><tr><td><img src=\"%1/shoe.png\" width=\"220\" height=\"140\"><br>Running "
               "shoes</td><td><img src=\"%1/bag.png\" width=\"220\" height=\"140\"><br>Travel bag</td></tr></table>"
               "<p style=\"font:13px sans-serif;color:#556074\">You receive this because you signed up. "
               "<a href=\"https://shop.example/unsubscribe\">Unsubscribe</a></p></body></html>")
        .arg(base);
}

class ReadingScreenshotTest : public ReadingPaneTest {
protected:
    // Changes the whole application's palette and style, not just the pane's; each test calls it
    // before building its messages.
    void look(Brightness brightness) { ui::AppTheme::of(brightness).apply(*qApp); }

    // Saving and the colour check are EXPECTs, so a bad picture is reported but the test goes on;
    // the returned image lets the newsletter test compare before and after.
    QImage shoot(const QString &name) {
        // Pages report their height over a second or so after loading; pictures are for people, not timing.
        QTest::qWait(1500);
        const QImage shot = pane().grab().toImage();
        EXPECT_TRUE(shot.save(shotPath(name)));
        EXPECT_GT(colourCount(shot), 40) << name.toStdString();
        return shot;
    }

    // Polls for up to 30 seconds until every open entry has a message view and, where that view
    // holds an HTML body, the body reports rendered; closed entries are skipped, and a plain-text
    // view counts as ready as soon as it exists. Returns false on timeout, which callers turn into
    // a fatal ASSERT.
    bool waitRendered() {
        return waitUntil(
            [this] {
                for (auto *entry : pane().entries()) {
                    auto *view = entry->messageView();
                    if (entry->isOpen() && (!view || (view->htmlBody() && !view->htmlBody()->isRendered()))) {
                        return false;
                    }
                }
                return true;
            },
            std::chrono::seconds{30});
    }
};

TEST_F(ReadingScreenshotTest, NewsletterBeforeAndAfterShowImages) {
    // Serves the newsletter's images locally and records connections and requested paths, so the
    // test can tell whether the pane fetched anything.
    CountingHttpServer server;
    look(Brightness::light);
    auto m = message(1, 9, false);
    m.subject = QStringLiteral("Spring sale");
    m.from = domain::MailPerson{QStringLiteral("news@shop.example"), QStringLiteral("Shop News")};
    // Stored under the message's key, which is how the pane finds this HTML as the message's body.
    m_table->details.insert(m.key(), htmlDetail(m, newsletter(server.base())));
    useMessages({m});
    pane().resize(1000, 760);
    ASSERT_TRUE(waitRendered());
    const QImage before = shoot(QStringLiteral("newsletter-before"));
    // Before the button is pressed, the rendered newsletter must not have opened a single
    // connection to the image server.
    EXPECT_EQ(server.connections(), 0);

    pane().findChild<QPushButton *>(QStringLiteral("showImagesButton"))->click();
    ASSERT_TRUE(waitRendered());
    // Rendering can be reported before the second image is asked for, so this also waits for the
    // request for "/bag.png" before taking the picture.
    ASSERT_TRUE(waitUntil([&] { return server.requested(QStringLiteral("/bag.png")); }));
    const QImage after = shoot(QStringLiteral("newsletter-after"));
    // The two grabs must differ somewhere, pixel for pixel.
    EXPECT_NE(before, after);
}

TEST_F(ReadingScreenshotTest, ArabicPlainTextInTheEnglishInterface) {
    look(Brightness::light);
    auto m = message(1, 9, true);
    m.subject = QStringLiteral("موعد الاجتماع");
    m.from = domain::MailPerson{QStringLiteral("salma@example.org"), QStringLiteral("سلمى أحمد")};
    m_table->details.insert(
        m.key(), plainDetail(m, QStringLiteral("مرحباً،\n\nنلتقي يوم الثلاثاء في الساعة العاشرة صباحاً في قاعة "
                                               "الاجتماعات الكبرى.\n\nمع التحية،\nسلمى")));
    useMessages({m});
    // No resize here, so the pane keeps the size the fixture gives it.
    ASSERT_TRUE(waitRendered());
    shoot(QStringLiteral("arabic-mail-english-ui"));
}

TEST_F(ReadingScreenshotTest, ConversationInEnglishLightAndArabicDark) {
    const struct {
        const char *name;
        l10n::Language language;
        Brightness brightness;
    } looks[] = {{"conversation-en-light", l10n::Language::en, Brightness::light},
                 {"conversation-ar-dark", l10n::Language::ar, Brightness::dark}};
    for (const auto &tc : looks) {
        SCOPED_TRACE(tc.name);
        // Drops the pane built for the previous case, so each look and language starts from a new
        // pane.
        m_pane.reset();
        look(tc.brightness);
        QList<domain::MailSummary> messages;
        for (int i = 1; i <= 3; ++i) {
            // Builds messages 1 to 3; the third argument is false only for the second, and the
            // optional value is empty for the first and i − 1 otherwise, so message 2 carries 1
            // and message 3 carries 2.
            messages.append(message(i, 8 + i, i != 2, i > 1 ? std::optional<qint64>(i - 1) : std::nullopt));
            auto detail = plainDetail(
                messages.last(), QStringLiteral("Hi team,\n\nHere are the figures for message %1.\n\nThanks").arg(i));
            detail.cc = {domain::MailPerson{QStringLiteral("kim@example.org"), QStringLiteral("Kim")}};
            // The attachment's second field "2" is also the key in attachmentSizes, which ties the
            // 48213-byte size to it.
            detail.attachments = {{QStringLiteral("figures.xlsx"), QStringLiteral("2")}};
            detail.attachmentSizes.insert(QStringLiteral("2"), 48213);
            m_table->details.insert(messages.last().key(), detail);
        }
        useMessages(messages, tc.language);
        pane().resize(1000, 760);
        ASSERT_TRUE(waitRendered());
        shoot(QString::fromLatin1(tc.name));
    }
}

TEST_F(ReadingScreenshotTest, PrintedPagesInEnglishAndArabic) {
    const struct {
        const char *name;
        l10n::Language language;
        bool html;
        QString subject;
        QString body;
    } pages[] = {
        {"print-en-html", l10n::Language::en, true, QStringLiteral("Quarterly planning"),
         QStringLiteral("<h2>Agenda</h2><p>We meet on <b>Thursday</b> at ten.</p><ul><li>Figures</li>"
                        "<li>Hiring</li></ul>")},
        {"print-ar-plain", l10n::Language::ar, false, QStringLiteral("موعد الاجتماع"),
         QStringLiteral("مرحباً،\n\nنلتقي يوم الثلاثاء في الساعة العاشرة صباحاً.\n\nPlease bring the figures.\n\nسلمى")},
    };
    look(Brightness::light);
    for (const auto &page : pages) {
        SCOPED_TRACE(page.name);
        m_pane.reset();
        auto m = message(1, 9, true);
        m.subject = page.subject;
        m_table->details.insert(m.key(), page.html ? htmlDetail(m, page.body) : plainDetail(m, page.body));
        useMessages({m}, page.language);
        ASSERT_TRUE(waitRendered());
        // Turns e.g. ".../print-en-html.png" into ".../print-en-html.pdf"; replace changes every
        // ".png" in the string, and the names contain no other.
        const QString pdf =
            shotPath(QString::fromLatin1(page.name)).replace(QStringLiteral(".png"), QStringLiteral(".pdf"));
        // Stays empty until writeMessagePdf calls back, so the wait below ends on the callback
        // rather than on a fixed time.
        std::optional<bool> outcome;
        ui::reading::writeMessagePdf(pane().entries().first()->messageView()->printed(), pdf,
                                     [&outcome](bool ok) { outcome = ok; });
        ASSERT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }, std::chrono::seconds{30}));
        ASSERT_TRUE(*outcome);
        // The first page as a picture, beside the PDF.
        QProcess raster;
        // chopped(4) removes ".png"; with -singlefile pdftoppm renders only the first page and
        // writes it as the stem plus ".png", here at 70 dpi.
        const QString stem = shotPath(QString::fromLatin1(page.name)).chopped(4);
        raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"),
                                                  QStringLiteral("-singlefile"), pdf, stem});
        // False when pdftoppm cannot start or runs past 30 000 ms.
        ASSERT_TRUE(raster.waitForFinished(30000));
        // If pdftoppm wrote nothing, this image is null, colourCount returns 0 and the check
        // fails.
        const QImage shot(stem + QStringLiteral(".png"));
        EXPECT_GT(colourCount(shot), 10);
    }
}

}  // namespace
}  // namespace qm::test

// Runs itself again under its own X server (xvfb-run picks a free display), so the web engine draws for real.
int main(int argc, char **argv) {
    // The child inherits QM_UNDER_XVFB=1, so the second run skips this branch instead of launching
    // xvfb-run again.
    if (qEnvironmentVariableIsEmpty("QM_UNDER_XVFB")) {
        qputenv("QM_UNDER_XVFB", "1");
        // xvfb-run gets -a to pick a free display number and -s to hand the X server a 1280×1024,
        // 24-bit screen; the original argv follows, with argv[0] as the program it starts.
        std::vector<char *> args{const_cast<char *>("xvfb-run"), const_cast<char *>("-a"), const_cast<char *>("-s"),
                                 const_cast<char *>("-screen 0 1280x1024x24")};
        for (int i = 0; i < argc; ++i) {
            args.push_back(argv[i]);
        }
        // execvp needs the argument array to end with a null pointer.
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        // Reached only if execvp failed, since on success the process image is replaced; 127 is
        // the shell's exit code for a command that could not be run.
        return 127;
    }
    // Forces the X11 platform plugin so Qt draws on the Xvfb display.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Called before the QApplication is constructed.
    qm::ui::reading::prepareMailWebEngine();
    int result = 0;
    {
        // Lives in its own block, so it is destroyed before main returns the test result.
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
