#pragma once

#include "domain/models/mail_person.h"

#include <QWidget>

class QPainter;

namespace qm::ui {

// A round avatar of `rect`'s width: the person's colour with their initials in white, semi-bold, at 0.38 of
// the diameter.
void paintSenderAvatar(QPainter &painter, const QRectF &rect, const domain::MailPerson &person);

// The same as a widget of `size` by `size` logical pixels.
class SenderAvatarWidget : public QWidget {
    Q_OBJECT
public:
    SenderAvatarWidget(domain::MailPerson person, int size, QWidget *parent = nullptr);
    void setPerson(domain::MailPerson person);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    domain::MailPerson m_person;
};

}  // namespace qm::ui
