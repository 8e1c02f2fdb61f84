#include "ui/widgets/sender_avatar_widget.h"

#include "app/display/sender_avatar.h"
#include "ui/theme/app_theme.h"

#include <QPainter>

namespace qm::ui {

void paintSenderAvatar(QPainter &painter, const QRectF &rect, const domain::MailPerson &person) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(app::display::avatarColor(person)));
    painter.drawEllipse(rect);
    QFont font = painter.font();
    font.setPixelSize(std::max(1, qRound(rect.width() * 0.38)));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(toQColor(core::theme::tokens::onPrimary));
    painter.drawText(rect, Qt::AlignCenter, person.initials());
    painter.restore();
}

SenderAvatarWidget::SenderAvatarWidget(domain::MailPerson person, int size, QWidget *parent)
    : QWidget(parent), m_person(std::move(person)) {
    setFixedSize(size, size);
}

void SenderAvatarWidget::setPerson(domain::MailPerson person) {
    m_person = std::move(person);
    update();
}

void SenderAvatarWidget::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintSenderAvatar(painter, QRectF(rect()), m_person);
}

}  // namespace qm::ui
