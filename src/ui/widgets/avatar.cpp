/*
 * Paints a sender avatar as a filled circle in the person's colour with the initials centred in
 * onPrimary. The painter's state is saved and restored, so the caller's pen, brush and font
 * survive the call.
 */
#include "ui/widgets/avatar.h"

#include "app/display/sender_avatar.h"
#include "core/theme/theme_tokens.h"
#include "ui/theme/app_theme.h"

#include <QPainter>

#include <cmath>

namespace qm::ui {

namespace {
// Initials take this share of the diameter.
constexpr qreal kInitialsScale = 0.38;
}  // namespace

void paintAvatar(QPainter &painter, const QRectF &circle, const domain::MailPerson &person) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // fromRgba keeps the alpha of the stored colour.
    painter.setBrush(QColor::fromRgba(app::display::avatarColor(person)));
    painter.drawEllipse(circle);
    QFont font = painter.font();
    // The size is 0.38 of the circle's width, rounded and at least 1 pixel: a 40-pixel circle
    // gives 15.2, so 15 pixels.
    font.setPixelSize(std::max(1, int(std::lround(circle.width() * kInitialsScale))));
    font.setWeight(QFont::Weight(core::theme::tokens::weightSemiBold));
    painter.setFont(font);
    painter.setPen(toQColor(core::theme::tokens::onPrimary));
    painter.drawText(circle, Qt::AlignCenter, person.initials());
    painter.restore();
}

}  // namespace qm::ui
