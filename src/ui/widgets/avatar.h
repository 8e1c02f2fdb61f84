#pragma once

#include "domain/models/mail_person.h"

#include <QWidget>

class QPainter;

namespace qm::ui {

// The round sender avatar: the person's colour (by address) and initials in white.
void paintAvatar(QPainter &painter, const QRectF &circle, const domain::MailPerson &person);

// The avatar as a widget of a fixed diameter.
class Avatar : public QWidget {
    Q_OBJECT
public:
    Avatar(domain::MailPerson person, int diameter, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    domain::MailPerson m_person;
};

}  // namespace qm::ui
