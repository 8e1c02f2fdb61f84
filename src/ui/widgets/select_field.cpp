/*
 * A combo box that sets the qmRole property to "select" for the style sheet. After the base class
 * paints, it draws the expandMore icon centred in the style's arrow rect, in the placeholder text
 * colour of the Active group, or of the Disabled group while disabled.
 */
#include "ui/widgets/select_field.h"

#include "core/theme/theme_tokens.h"
#include "ui/widgets/icons.h"

#include <QPainter>
#include <QStyleOptionComboBox>

namespace qm::ui {

namespace tokens = core::theme::tokens;

SelectField::SelectField(QWidget *parent) : QComboBox(parent) {
    setProperty("qmRole", QStringLiteral("select"));
}

void SelectField::paintEvent(QPaintEvent *event) {
    QComboBox::paintEvent(event);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Mirrored by the style in right-to-left layouts.
    const QRect box = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    QRectF chevron(0, 0, tokens::iconSm, tokens::iconSm);
    chevron.moveCenter(QRectF(box).center());
    QPainter painter(this);
    const auto group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    paintIcon(painter, Icon::expandMore, chevron, palette().color(group, QPalette::PlaceholderText));
}

}  // namespace qm::ui
