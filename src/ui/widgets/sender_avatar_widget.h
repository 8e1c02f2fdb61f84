#pragma once

#include "domain/models/mail_person.h"

#include <QWidget>

namespace qm::ui {

// The sender avatar (paintAvatar) as a widget of `size` by `size` logical pixels.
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
