/*
 * A fixed-size widget that hands its MailPerson to paintAvatar over its whole rect on every paint;
 * setPerson replaces the person and schedules a repaint.
 */
#include "ui/widgets/sender_avatar_widget.h"

#include "ui/widgets/avatar.h"

#include <QPainter>

namespace qm::ui {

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
    paintAvatar(painter, QRectF(rect()), m_person);
}

}  // namespace qm::ui
