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
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace qm::ui::reading {

namespace tokens = core::theme::reading;

PlainBodyView::PlainBodyView(const QString &text, Qt::LayoutDirection direction, QWidget *parent) : QTextEdit(parent) {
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
    setPlainText(text);
    setParagraphDirections(direction);
    markLinks();
    fitHeight();
    viewport()->setMouseTracking(true);
}

void PlainBodyView::markLinks() {
    // Formats on the plain text, never the text read as markup.
    QTextCursor cursor(document());
    for (const auto &link : app::display::findTextLinks(document()->toPlainText())) {
        cursor.setPosition(int(link.start));
        cursor.setPosition(int(link.start + link.length), QTextCursor::KeepAnchor);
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

void PlainBodyView::setParagraphDirections(Qt::LayoutDirection direction) {
    // Each paragraph reads in its own direction (an Arabic paragraph in an English mail runs right to left);
    // one with no letters keeps the mail's. Only the paragraphs that differ get a format of their own.
    QTextCursor cursor(document());
    bool editing = false;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const Qt::LayoutDirection own = l10n::textDirection(block.text(), direction);
        if (own == direction) {
            continue;
        }
        if (!editing) {
            cursor.beginEditBlock();
            editing = true;
        }
        QTextBlockFormat format;
        format.setLayoutDirection(own);
        format.setAlignment(leadingEdge(own));
        cursor.setPosition(block.position());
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
    document()->setTextWidth(viewport()->width());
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
