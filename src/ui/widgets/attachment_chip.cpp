#include "ui/widgets/attachment_chip.h"

#include "app/display/attachment_names.h"
#include "core/theme/compose_tokens.h"
#include "ui/widgets/content_text.h"
#include "ui/widgets/icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace qm::ui {

namespace tokens = core::theme::compose;

AttachmentChip::AttachmentChip(const QString &name, const QString &sizeText, bool removable, QWidget *parent)
    : QFrame(parent),
      m_full(name + QStringLiteral(" · ") + sizeText),
      m_icon(new QLabel(this)),
      m_text(new QLabel(this)) {
    setObjectName(QStringLiteral("attachmentChip"));
    // Palette roles, so the chip follows a change of look.
    setStyleSheet(QStringLiteral("QFrame#attachmentChip { background: palette(alternate-base);"
                                 " border: 1px solid palette(mid); border-radius: %1px; }")
                      .arg(tokens::chipRadius));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(tokens::chipPaddingH, tokens::chipPaddingV, tokens::chipPaddingH / 2, tokens::chipPaddingV);
    row->setSpacing(tokens::chipSpacing);
    row->addWidget(m_icon);
    // The name keeps its own direction inside the chip; the size follows it.
    const QString shown = app::display::shownFileName(name);
    const QString elided =
        fontMetrics().elidedText(shown, Qt::ElideMiddle, tokens::chipMaxNameWidth) + QStringLiteral(" · ") + sizeText;
    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(elided);
    m_text->setObjectName(QStringLiteral("attachmentText"));
    m_text->setToolTip(plainToolTip(shown));
    row->addWidget(m_text);
    if (removable) {
        m_remove = new QToolButton(this);
        m_remove->setObjectName(QStringLiteral("removeAttachment"));
        m_remove->setAutoRaise(true);
        m_remove->setIconSize(QSize(tokens::chipIconSize, tokens::chipIconSize));
        connect(m_remove, &QToolButton::clicked, this, &AttachmentChip::removeRequested);
        row->addWidget(m_remove);
    }
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    paintIcons();
}

QString AttachmentChip::text() const {
    return m_full;
}

void AttachmentChip::setRemoveToolTip(const QString &tip) {
    if (m_remove) {
        m_remove->setToolTip(tip);
        m_remove->setAccessibleName(tip);
    }
}

void AttachmentChip::paintIcons() {
    const QColor muted = palette().color(QPalette::PlaceholderText);
    m_icon->setPixmap(makeIcon(Icon::file, muted, tokens::chipIconSize).pixmap(tokens::chipIconSize));
    if (m_remove) {
        m_remove->setIcon(makeIcon(Icon::close, muted, tokens::chipIconSize));
    }
}

void AttachmentChip::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        paintIcons();
    }
}

}  // namespace qm::ui
