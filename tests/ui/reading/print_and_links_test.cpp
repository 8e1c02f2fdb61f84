// A message on paper and its links: printing to PDF gives the header block and the body in the message's
// direction, remote images print only when shown, and hovering a link in an HTML mail shows where it goes.

#include "counting_http_server.h"
#include "reading_fixture.h"

#include "ui/reading/html_body_view.h"
#include "ui/reading/message_print.h"

#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWebEngineView>

namespace qm::test {
namespace {

struct PdfWord {
    QString text;
    double xMin = 0;
    double xMax = 0;
    double yMin = 0;
};

// Letters only, compatibility forms folded: shaped Arabic comes out of a PDF as presentation forms, and Qt's
// writer gives it glyph by glyph in visual order, so a text is looked for in both orders.
QString folded(const QString &text) {
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_KC)) {
        if (!c.isSpace())
            out.append(c);
    }
    return out;
}

bool holds(const QString &haystack, const QString &text) {
    QString reversed = folded(text);
    std::reverse(reversed.begin(), reversed.end());
    return haystack.contains(folded(text)) || haystack.contains(reversed);
}

struct PdfPage {
    double width = 0;
    QList<PdfWord> words;

    QString text() const {
        QString all;
        for (const auto &w : words)
            all += w.text;
        return folded(all);
    }
    // The left and right ends of the line that holds `text`.
    std::optional<std::pair<double, double>> lineHolding(const QString &text) const {
        QMap<int, QList<PdfWord>> lines;
        for (const auto &w : words)
            lines[int(w.yMin)].append(w);
        for (const auto &line : lines) {
            QString joined;
            double left = 1e9, right = 0;
            for (const auto &w : line) {
                joined += w.text;
                left = std::min(left, w.xMin);
                right = std::max(right, w.xMax);
            }
            if (holds(folded(joined), text))
                return std::pair{left, right};
        }
        return std::nullopt;
    }
};

// The first page's words with their boxes, as poppler reads them.
PdfPage readPdf(const QString &path) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-bbox"), QStringLiteral("-l"), QStringLiteral("1"), path, QStringLiteral("-")});
    EXPECT_TRUE(pdftotext.waitForFinished(30000));
    const QString html = QString::fromUtf8(pdftotext.readAllStandardOutput());
    PdfPage page;
    const auto size = QRegularExpression(QStringLiteral("<page width=\"([0-9.]+)\"")).match(html);
    page.width = size.captured(1).toDouble();
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        QTextDocument decode;
        decode.setHtml(m.captured(4));
        page.words.append(
            {decode.toPlainText(), m.captured(1).toDouble(), m.captured(3).toDouble(), m.captured(2).toDouble()});
    }
    return page;
}

// How many pixels of the first page show the test server's picture (pure blue), drawn at 50 dpi.
int picturePixels(const QString &pdf) {
    QProcess raster;
    const QString stem = pdf.chopped(4);
    raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                                              QStringLiteral("-singlefile"), pdf, stem});
    EXPECT_TRUE(raster.waitForFinished(30000));
    const QImage page(stem + QStringLiteral(".png"));
    EXPECT_FALSE(page.isNull());
    int count = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            count += c.blue() > 200 && c.red() < 60 && c.green() < 60;
        }
    }
    return count;
}

class PrintTest : public ReadingPaneTest {
protected:
    // Opens the message in the pane and prints what its view shows to a PDF.
    QString printToPdf(const domain::MailDetail &detail, l10n::Language language, bool showImages = false) {
        const auto summary = detail.summary;
        m_table->details.insert(summary.key(), detail);
        useMessages({summary}, language);
        EXPECT_TRUE(waitForOpenEntries());
        auto *view = pane().entries().first()->messageView();
        EXPECT_NE(view, nullptr);
        if (!view)
            return {};
        if (showImages)
            view->showImages();
        const QString path = m_dir.filePath(QStringLiteral("message-%1.pdf").arg(++m_printed));
        std::optional<bool> outcome;
        ui::reading::writeMessagePdf(view->printed(), path, [&outcome](bool ok) { outcome = ok; });
        EXPECT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }, std::chrono::seconds(30)));
        EXPECT_TRUE(outcome.value_or(false));
        return path;
    }

    int m_printed = 0;
};

TEST_F(PrintTest, PdfHoldsTheHeaderBlockAndTheBodyInItsDirection) {
    const QString english = QStringLiteral("Thursday works better for everyone");
    const QString arabic = QStringLiteral("الاجتماع يوم الخميس في المكتب");
    struct Case {
        const char *name;
        bool html;
        QString body;
        l10n::Language language;
        QString marker;  // words of the body, to find its line
        bool rightToLeft;
        QString dateCaption;
    };
    const Case cases[] = {
        {"plain, English", false, english, l10n::Language::en, QStringLiteral("Thursday works"), false,
         QStringLiteral("Date")},
        {"plain, Arabic", false, arabic, l10n::Language::ar, QStringLiteral("يوم الخميس"), true,
         QStringLiteral("التاريخ")},
        {"HTML, English", true, QStringLiteral("<p>") + english + QStringLiteral("</p>"), l10n::Language::en,
         QStringLiteral("Thursday works"), false, QStringLiteral("Date")},
        {"HTML, Arabic", true, QStringLiteral("<p>") + arabic + QStringLiteral("</p>"), l10n::Language::ar,
         QStringLiteral("يوم الخميس"), true, QStringLiteral("التاريخ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        const auto summary = message(1, 9, true);
        const auto detail = c.html ? htmlDetail(summary, c.body) : plainDetail(summary, c.body);
        const PdfPage page = readPdf(printToPdf(detail, c.language));
        const QString text = page.text();
        for (const QString &part : {QStringLiteral("Quarterly plans"), QStringLiteral("sender1@example.org"),
                                    QStringLiteral("reader@example.org"), c.dateCaption}) {
            EXPECT_TRUE(holds(text, part)) << part.toStdString() << " in " << text.toStdString();
        }
        // The body's line starts on its own leading side of the page.
        const auto line = page.lineHolding(c.marker);
        ASSERT_TRUE(line.has_value()) << text.toStdString();
        if (c.rightToLeft) {
            EXPECT_GT(line->first, page.width * 0.3);
            EXPECT_GT(line->second, page.width * 0.7);
        } else {
            EXPECT_LT(line->first, page.width * 0.3);
            EXPECT_LT(line->second, page.width * 0.7);
        }
    }
}

TEST_F(PrintTest, RemoteImagesPrintOnlyWhenShown) {
    CountingHttpServer server;
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "images shown" : "images hidden");
        TearDown();
        const QString path = QStringLiteral("/printed-%1.png").arg(shown);
        const auto summary = message(1, 9, true);
        const QString pdf = printToPdf(
            htmlDetail(
                summary,
                QStringLiteral("<p>Logo</p><img src=\"%1%2\" width=\"120\" height=\"120\">").arg(server.base(), path)),
            l10n::Language::en, shown);
        EXPECT_EQ(server.requested(path), shown);
        // 120 pixels at 96 dpi are about 60 at 50 dpi: a square of several thousand pixels when printed.
        if (shown)
            EXPECT_GT(picturePixels(pdf), 2000);
        else
            EXPECT_EQ(picturePixels(pdf), 0);
    }
}

TEST_F(PrintTest, HoveringALinkShowsItsTarget) {
    const QString target = QStringLiteral("https://deals.example.org/spring?ref=mail");
    const auto summary = message(1, 9, true);
    // A link filling the top of the page, so the pointer finds it wherever the fonts put it.
    m_table->details.insert(
        summary.key(),
        htmlDetail(summary, QStringLiteral("<a href=\"%1\" style=\"display:block;height:300px;font-size:40px\">"
                                           "Spring offers</a><p>after the link</p>")
                                .arg(target)));
    useMessages({summary});
    ASSERT_TRUE(waitForOpenEntries());
    auto *body = pane().entries().first()->messageView()->htmlBody();
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(waitUntil([body] { return body->isRendered(); }));
    QWidget *surface = body->webView()->focusProxy();
    ASSERT_NE(surface, nullptr);

    // Over the link, then off it: the target shows, then goes. The engine drops input that comes before its page
    // takes it, so the pointer keeps moving a pixel at a time until the answer comes.
    int step = 0;
    const auto hoverAt = [&](int y) {
        return [&, y] {
            QTest::mouseMove(surface, QPoint(60 + (++step % 2), y));
            return false;
        };
    };
    const auto over = hoverAt(60);
    EXPECT_TRUE(waitUntil([&] { return over() || body->hoveredLink() == target; }));
    EXPECT_TRUE(QToolTip::text().contains(target)) << QToolTip::text().toStdString();
    const auto off = hoverAt(body->height() - 10);
    EXPECT_TRUE(waitUntil([&] { return off() || body->hoveredLink().isEmpty(); }));
}

}  // namespace
}  // namespace qm::test
