#include "ui/reading/plain_body_view.h"

#include "app/display/text_links.h"
#include "core/theme/reading_tokens.h"
#include "l10n/text_direction.h"
#include "ui/reading/open_link.h"
#include "ui/widgets/alignment.h"
#include "ui/widgets/content_text.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace qm::ui::reading {

namespace tokens = core::theme::reading;

namespace {

// Where a part of at most `size` characters from `from` ends: after the last line break in its second half,
// else after the last blank there (a link never spans one), else at the size.
qsizetype partEnd(const QString &text, qsizetype from, qsizetype size) {
    const qsizetype end = std::min(text.size(), from + size);
    if (end == text.size()) {
        return end;
    }
    const qsizetype floor = from + size / 2;
    const qsizetype lineBreak = text.lastIndexOf(u'\n', end - 1);
    if (lineBreak >= floor) {
        return lineBreak + 1;
    }
    for (qsizetype i = end - 1; i >= floor; --i) {
        if (text[i].isSpace()) {
            return i + 1;
        }
    }
    // Never split a surrogate pair.
    return text[end - 1].isHighSurrogate() ? end - 1 : end;
}

}  // namespace

PlainBodyView::PlainBodyView(const QString &text, Qt::LayoutDirection direction, QWidget *parent)
    : QTextEdit(parent), m_direction(direction) {
    setObjectName(QStringLiteral("plainBody"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    // Text on the card itself, not in an input field's box (the theme's sheet knows it by its name).
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setLayoutDirection(direction);
    viewport()->setAutoFillBackground(false);
    QFont body = font();
    body.setPixelSize(tokens::bodyFontPx);
    setFont(body);
    document()->setDocumentMargin(0);
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(direction);
    option.setAlignment(leadingEdge(direction));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDefaultTextOption(option);
    const qsizetype first = partEnd(text, 0, firstPart);
    const QString shown = text.first(first);
    setPlainText(shown);
    setParagraphDirections(document(), 0, document()->characterCount());
    markLinks(document(), shown, 0);
    if (first < text.size()) {
        m_rest = text;
        m_restAt = first;
        QTimer::singleShot(0, this, &PlainBodyView::appendChunk);
    }
    fitHeight();
    viewport()->setMouseTracking(true);
}

void PlainBodyView::appendChunk() {
    if (isComplete()) {
        return;
    }
    const qsizetype end = partEnd(m_rest, m_restAt, chunkSize);
    const QString chunk = m_rest.sliced(m_restAt, end - m_restAt);
    m_restAt = end;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    const int start = cursor.position();
    // One edit for the layout to follow: a change per link would lay the rest of the text out again each time.
    cursor.beginEditBlock();
    // A plain format: the text before may end in a link.
    cursor.insertText(chunk, QTextCharFormat());
    setParagraphDirections(document(), start, document()->characterCount());
    markLinks(document(), chunk, start);
    cursor.endEditBlock();
    fitHeight();
    if (isComplete()) {
        m_rest.clear();
        m_restAt = 0;
        Q_EMIT completed();
    } else {
        QTimer::singleShot(0, this, &PlainBodyView::appendChunk);
    }
}

void PlainBodyView::markLinks(QTextDocument *document, const QString &text, int offset) {
    // Formats on the plain text, never the text read as markup.
    QTextCursor cursor(document);
    for (const auto &link : app::display::findTextLinks(text)) {
        cursor.setPosition(offset + int(link.start));
        cursor.setPosition(offset + int(link.start + link.length), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorHref(link.href);
        format.setForeground(palette().brush(QPalette::Link));
        format.setFontUnderline(true);
        cursor.mergeCharFormat(format);
    }
}

void PlainBodyView::mousePressEvent(QMouseEvent *event) {
    m_pressedLink = event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
    m_pressAt = event->position().toPoint();
    QTextEdit::mousePressEvent(event);
}

void PlainBodyView::mouseMoveEvent(QMouseEvent *event) {
    const QString link = anchorAt(event->position().toPoint());
    viewport()->setCursor(link.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    if (link.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPosition().toPoint(), plainToolTip(link), viewport());
    }
    QTextEdit::mouseMoveEvent(event);
}

void PlainBodyView::mouseReleaseEvent(QMouseEvent *event) {
    QTextEdit::mouseReleaseEvent(event);
    const bool click = (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance();
    if (event->button() == Qt::LeftButton && click && !m_pressedLink.isEmpty() &&
        anchorAt(event->position().toPoint()) == m_pressedLink) {
        openLink(QUrl(m_pressedLink));
    }
    m_pressedLink.clear();
}

void PlainBodyView::setParagraphDirections(QTextDocument *document, int from, int to) {
    // Each paragraph reads in its own direction (an Arabic paragraph in an English mail runs right to left);
    // one with no letters keeps the mail's. Only the paragraphs that differ get a format of their own, and one
    // that took a format over from the paragraph before loses it.
    QTextCursor cursor(document);
    bool editing = false;
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const Qt::LayoutDirection own = l10n::textDirection(block.text(), m_direction);
        const bool marked = block.blockFormat().hasProperty(QTextFormat::LayoutDirection);
        if (own == m_direction && !marked) {
            continue;
        }
        if (!editing) {
            cursor.beginEditBlock();
            editing = true;
        }
        cursor.setPosition(block.position());
        if (own == m_direction) {
            cursor.setBlockFormat(QTextBlockFormat());
            continue;
        }
        QTextBlockFormat format;
        format.setLayoutDirection(own);
        format.setAlignment(leadingEdge(own));
        cursor.mergeBlockFormat(format);
    }
    if (editing) {
        cursor.endEditBlock();
    }
}

void PlainBodyView::resizeEvent(QResizeEvent *event) {
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void PlainBodyView::fitHeight() {
    // Setting the width lays the whole document out again, even when it is the same: only on a change, or every
    // chunk of a long body would pay for all the text before it.
    if (document()->textWidth() != viewport()->width()) {
        document()->setTextWidth(viewport()->width());
    }
    const int height = int(std::ceil(document()->size().height())) + frameWidth() * 2;
    if (height != this->height()) {
        setFixedHeight(height);
    }
}

ElidedLabel::ElidedLabel(int lines, QWidget *parent) : QLabel(parent), m_lines(lines) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void ElidedLabel::setFullText(const QString &text) {
    m_text = text;
    refresh();
}

QSize ElidedLabel::minimumSizeHint() const {
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::refresh() {
    const int width = contentsRect().width();
    QStringList lines;
    if (width > 0 && !m_text.isEmpty()) {
        QTextLayout layout(m_text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        while (lines.size() < m_lines) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(width);
            const bool cut = lines.size() == m_lines - 1 && line.textStart() + line.textLength() < m_text.size();
            lines.append(cut ? fontMetrics().elidedText(m_text.mid(line.textStart()), Qt::ElideRight, width)
                             : m_text.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
    } else {
        lines.append(m_text);
    }
    const QString shown = lines.join(u'\n');
    if (shown != text()) {
        QLabel::setText(shown);
    }
}

}  // namespace qm::ui::reading
