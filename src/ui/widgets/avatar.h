#pragma once

#include "domain/models/mail_person.h"

class QPainter;
class QRectF;

namespace qm::ui {

// The round sender avatar: the person's colour (by address) and initials in white, semi-bold, at 0.38 of the
// diameter. One painter for the list rows, the folder pane's account tiles and SenderAvatarWidget.
void paintAvatar(QPainter &painter, const QRectF &circle, const domain::MailPerson &person);

}  // namespace qm::ui
