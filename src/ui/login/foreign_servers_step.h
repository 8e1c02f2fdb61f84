#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QLabel;
class QPushButton;

namespace qm::ui {

// Asks, inside the sign-in form, whether the password may go to servers that the address's domain names
// outside itself. The question is answered exactly once: by a button, or with no when the step goes away.
class ForeignServersStep : public QWidget {
    Q_OBJECT
public:
    explicit ForeignServersStep(QWidget *parent = nullptr);
    ~ForeignServersStep() override;

    // Shows the host names and waits for the user; false when declined or when the step is destroyed first.
    // A new question answers a pending one with no.
    static QCoro::Task<bool> ask(QPointer<ForeignServersStep> step, QStringList hosts);
    bool isAsking() const;
    void retranslate(const QString &note, const QString &use, const QString &cancel);

Q_SIGNALS:
    void askingChanged(bool asking);

private:
    class Answer;
    void answer(bool use);

    std::shared_ptr<Answer> m_pending;
    QLabel *m_note = nullptr;
    QLabel *m_hosts = nullptr;
    QPushButton *m_use = nullptr;
    QPushButton *m_cancel = nullptr;
};

}  // namespace qm::ui
