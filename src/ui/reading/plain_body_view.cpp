#include "ui/reading/plain_body_view.h"

#include "core/theme/reading_tokens.h"
#include "l10n/text_direction.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <cmath>

namespace qm::ui::reading {

namespace tokens = core::theme::reading;

PlainBodyView::PlainBodyView(const QString &text, Qt::LayoutDirection direction, QWidget *parent) : QTextEdit(parent) {
    setObjectName(QStringLiteral("plainBody"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    // Text on the card itself, not in an input field's box.
    setStyleSheet(QStringLiteral("QTextEdit{border:none;background:transparent;padding:0}"));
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
    option.setAlignment(Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDefaultTextOption(option);
    setPlainText(text);
    setParagraphDirections(direction);
    fitHeight();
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
        format.setAlignment(Qt::AlignAbsolute | (own == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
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
