/*
 * Builds one attachment chip. It holds an icon label, one plain-text label with the display name
 * elided in the middle to the chip's maximum name width, and, only when the chip is removable, an
 * auto-raised close button whose click is passed on as removeRequested. The full "name · size"
 * string is stored apart from the label, so text() returns it uncut even when the label shows a
 * shortened name.
 */
#include "ui/widgets/attachment_chip.h"

#include "app/display/attachment_names.h"
#include "core/theme/component_styles.h"
#include "ui/widgets/content_text.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/palette_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace qm::ui {

constexpr auto &chip = core::theme::styles::attachmentChip;

AttachmentChip::AttachmentChip(const QString &name, const QString &sizeText, bool removable, QWidget *parent)
    : QFrame(parent),
      m_full(name + QStringLiteral(" · ") + sizeText),
      m_icon(new IconLabel(makeIcon(Icon::file, QPalette::PlaceholderText, chip.icon), chip.icon, this)),
      m_text(new QLabel(this)) {
    setObjectName(QStringLiteral("attachmentChip"));
    auto *row = new QHBoxLayout(this);
    // The trailing margin is half the horizontal padding, which puts the close button nearer the
    // edge than the icon on the other side.
    row->setContentsMargins(chip.paddingH, chip.paddingV, chip.paddingH / 2, chip.paddingV);
    row->setSpacing(chip.spacing);
    row->addWidget(m_icon);
    // The name keeps its own direction inside the chip; the size follows it.
    const QString shown = app::display::shownFileName(name);
    // Only the name is elided, never the size. The cut uses this frame's font metrics at
    // construction, so a later font change keeps the old cut.
    const QString elided =
        fontMetrics().elidedText(shown, Qt::ElideMiddle, chip.maxNameWidth) + QStringLiteral(" · ") + sizeText;
    // Plain text, so a file name that looks like markup shows as written.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(elided);
    m_text->setObjectName(QStringLiteral("attachmentText"));
    // The tooltip carries the whole shown name, without the size, so a name cut in the label can
    // still be read in full.
    m_text->setToolTip(plainToolTip(shown));
    row->addWidget(m_text);
    if (removable) {
        m_remove = new QToolButton(this);
        m_remove->setObjectName(QStringLiteral("removeAttachment"));
        m_remove->setAutoRaise(true);
        m_remove->setIconSize(QSize(chip.icon, chip.icon));
        m_remove->setIcon(makeIcon(Icon::close, QPalette::PlaceholderText, chip.icon));
        connect(m_remove, &QToolButton::clicked, this, &AttachmentChip::removeRequested);
        row->addWidget(m_remove);
    }
    // Maximum horizontally: the chip may shrink below its content width but never stretches wider
    // than it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString AttachmentChip::text() const {
    return m_full;
}

// Does nothing on a non-removable chip, where m_remove stays null. The tip also becomes the
// button's accessible name, because the button shows only an icon.
void AttachmentChip::setRemoveToolTip(const QString &tip) {
    if (m_remove) {
        m_remove->setToolTip(tip);
        m_remove->setAccessibleName(tip);
    }
}

}  // namespace qm::ui
