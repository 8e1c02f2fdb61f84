/*
 * Prepares an incoming mail's HTML for display and wraps sanitized HTML in a page of its own.
 * prepareEmailHtml removes title elements, turns nowrap white space into normal wrapping, and adds
 * explicit dimensions to img tags whose source is an inline base64 PNG, read from the PNG header.
 * mailPageHtml writes a doctype for the sanitized layout mode, then a head holding a
 * Content-Security-Policy that blocks scripts, frames, forms and connections. That policy allows
 * remote images, styles and fonts only when asked. The optional base style follows, then the
 * mail's body.
 */
#include "app/display/email_html.h"

#include <QByteArray>
#include <QRegularExpression>

#include <limits>

namespace qm::app::display {

namespace {

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

qsizetype indexOfNoCase(QStringView text, QStringView word, qsizetype from) {
    return text.indexOf(word, from, Qt::CaseInsensitive);
}

// "<title…>…</title>", shortest body. When no closing tag follows an opener, none follows any later opener
// either, so the scan ends there instead of trying each one.
QString removeTitles(QStringView html) {
    QString out;
    out.reserve(html.size());
    qsizetype copied = 0;
    qsizetype from = 0;
    while (true) {
        // Each pass copies the text up to a title opener and resumes right after its closing tag.
        const qsizetype open = indexOfNoCase(html, u"<title", from);
        if (open < 0) {
            break;
        }
        // The offset open + 6 skips "<title". The opener needs its own ">" before the closing tag
        // is searched for.
        const qsizetype gt = html.indexOf(u'>', open + 6);
        if (gt < 0) {
            break;
        }
        const qsizetype close = indexOfNoCase(html, u"</title>", gt + 1);
        if (close < 0) {
            break;
        }
        out += html.mid(copied, open - copied);
        // The 8 is the length of "</title>".
        copied = close + 8;
        from = copied;
    }
    out += html.mid(copied);
    return out;
}

const QRegularExpression &nowrapPattern() {
    // The match ignores case and the spaces around the colon, so "white-space : NOWRAP" is
    // replaced as well.
    static const QRegularExpression pattern(QStringLiteral("white-space\\s*:\\s*nowrap"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &heightAttribute() {
    static const QRegularExpression pattern(QStringLiteral("\\bheight\\s*="),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &embeddedPng() {
    // The capture is at least 40 characters, white space counted. pngSizeFromBase64 still needs 32
    // non-space characters among them.
    static const QRegularExpression pattern(
        QStringLiteral("src\\s*=\\s*[\"']data:image/png;base64,([A-Za-z0-9+/=\\s]{40,})"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &widthAttribute() {
    // This captures the leading digits of a width attribute, quoted or not, so width="50%" yields
    // 50.
    static const QRegularExpression pattern(QStringLiteral("\\bwidth\\s*=\\s*[\"']?(\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// W × height ÷ width, rounded half away from zero (all values are positive).
std::optional<qint64> scaledHeight(QStringView widthDigits, QSize png) {
    bool ok = false;
    const qint64 w = widthDigits.toLongLong(&ok);
    // Larger widths would overflow below; such an attribute is no usable number.
    if (!ok || w > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    const qint64 num = w * png.height();
    // Example: width 300 on a 600×400 PNG gives num = 120000, and (240000 + 600) / 1200 = 200.
    // Width 1 on a 2×1 PNG gives (2 + 2) / 4 = 1, so the half rounds up.
    return (2 * num + png.width()) / (2 * qint64(png.width()));
}

// The tag with height (and width) attributes added from its embedded PNG, or unchanged.
QString sizedImageTag(QStringView tag) {
    // A tag that already has a height attribute is left as it is, whatever its width.
    if (heightAttribute().match(tag).hasMatch()) {
        return tag.toString();
    }
    const auto src = embeddedPng().match(tag);
    if (!src.hasMatch()) {
        return tag.toString();
    }
    const auto size = pngSizeFromBase64(src.capturedView(1));
    if (!size) {
        return tag.toString();
    }
    QString added;
    const auto width = widthAttribute().match(tag);
    // When the tag has a numeric width, only a height is added, scaled to keep the PNG's aspect
    // ratio. Otherwise the PNG's own width and height are both added.
    const auto height = width.hasMatch() ? scaledHeight(width.capturedView(1), *size) : std::nullopt;
    if (height) {
        added = QStringLiteral(" height=\"%1\"").arg(*height);
    } else {
        added = QStringLiteral(" width=\"%1\" height=\"%2\"").arg(size->width()).arg(size->height());
    }
    // The tag ends with ">"; the end is the white space before an optional "/" and the ">".
    qsizetype end = tag.size() - 1;
    const bool selfClosing = end > 0 && tag[end - 1] == u'/';
    if (selfClosing) {
        --end;
    }
    while (end > 0 && tag[end - 1].isSpace()) {
        --end;
    }
    // Example: "<img a />" becomes "<img a" plus the added attributes plus " />".
    return tag.left(end).toString() + added + (selfClosing ? QStringLiteral(" />") : QStringLiteral(">"));
}

QString sizeEmbeddedPngs(QStringView html) {
    QString out;
    out.reserve(html.size() + 64);
    qsizetype copied = 0;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = indexOfNoCase(html, u"<img", from);
        if (open < 0) {
            break;
        }
        const qsizetype after = open + 4;
        // A name continuing after "<img", such as "<image", is not an img tag and is skipped.
        if (after < html.size() && isWordChar(html[after])) {
            from = after;
            continue;
        }
        const qsizetype gt = html.indexOf(u'>', after);
        // An opener with no later ">" ends the scan, and the rest is copied unchanged.
        if (gt < 0) {
            break;
        }
        out += html.mid(copied, open - copied);
        // The tag handed over runs from "<img" through its ">".
        out += sizedImageTag(html.mid(open, gt + 1 - open));
        copied = gt + 1;
        from = copied;
    }
    out += html.mid(copied);
    return out;
}

QString contentPolicy(bool remoteAllowed) {
    // The remote schemes go into img-src, style-src and font-src through the repeated %1, and into
    // nothing else.
    const QString remote = remoteAllowed ? QStringLiteral(" http: https:") : QString();
    return QStringLiteral(
               "default-src 'none'; script-src 'none'; object-src 'none'; frame-src 'none'; "
               "child-src 'none'; form-action 'none'; base-uri 'none'; connect-src 'none'; "
               "media-src 'none'; img-src cid: data:%1; style-src 'unsafe-inline'%1; font-src data:%1")
        .arg(remote);
}

}  // namespace

QString prepareEmailHtml(QStringView html) {
    QString text = removeTitles(html);
    text.replace(nowrapPattern(), QStringLiteral("white-space:normal"));
    return sizeEmbeddedPngs(text);
}

std::optional<QSize> pngSizeFromBase64(QStringView base64) {
    QByteArray compact;
    compact.reserve(32);
    for (const QChar c : base64) {
        // Only the first 32 non-space characters are read. They decode to exactly 24 bytes: the
        // PNG signature, the IHDR length and type, then width at offset 16 and height at offset
        // 20.
        if (compact.size() == 32) {
            break;
        }
        if (!c.isSpace()) {
            // A non-ASCII character becomes '?', which makes the strict decode below fail.
            compact.append(static_cast<char>(c.unicode() < 128 ? c.unicode() : '?'));
        }
    }
    if (compact.size() < 32) {
        return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 24) {
        return std::nullopt;
    }
    const auto *b = reinterpret_cast<const unsigned char *>(decoded.decoded.constData());
    // Only the first four of the eight signature bytes are compared.
    if (b[0] != 137 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') {
        return std::nullopt;
    }
    const auto be32 = [b](int at) {
        // PNG stores these fields big-endian, most significant byte first.
        return (quint32(b[at]) << 24) | (quint32(b[at + 1]) << 16) | (quint32(b[at + 2]) << 8) | quint32(b[at + 3]);
    };
    const quint32 width = be32(16);
    const quint32 height = be32(20);
    constexpr quint32 kMax = std::numeric_limits<int>::max();
    // Zero sizes and sizes beyond int are refused, so the returned QSize is never empty or
    // negative.
    if (width == 0 || height == 0 || width > kMax || height > kMax) {
        return std::nullopt;
    }
    return QSize(int(width), int(height));
}

QString mailPageHtml(const SanitizedHtml &mail, bool remoteAllowed, const QString &baseStyle) {
    // The doctype picks the layout mode the mail was written for; the head is ours alone, whatever the mail's
    // prologue was, so the policy governs everything after it.
    QString out;
    // The extra 1024 leaves room for the doctype, the head and the policy.
    out.reserve(mail.body.size() + 1024);
    switch (mail.mode) {
        case SanitizedHtml::Mode::standards:
            out += QStringLiteral("<!DOCTYPE html>");
            break;
        case SanitizedHtml::Mode::limitedQuirks:
            out += QStringLiteral(
                "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" \"about:legacy-compat\">");
            break;
        case SanitizedHtml::Mode::quirks:
            // Quirks mode is what a page without a doctype gets, so nothing is written here.
            break;
    }
    out +=
        QStringLiteral("<html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\"");
    out += contentPolicy(remoteAllowed);
    out += QStringLiteral("\">");
    if (!baseStyle.isEmpty()) {
        // Escaping "</" keeps the base style from closing the style element early. For example,
        // "</style>" becomes "<\/style>", which CSS reads as the same characters.
        out += QStringLiteral("<style>") + QString(baseStyle).replace(QStringLiteral("</"), QStringLiteral("<\\/")) +
               QStringLiteral("</style>");
    }
    out += QStringLiteral("</head><body") + mail.bodyAttributes + u'>';
    out += mail.body;
    out += QStringLiteral("</body></html>");
    return out;
}

}  // namespace qm::app::display
