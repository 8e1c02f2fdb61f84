#pragma once

#include "app/shell/message_host.h"

#include <QFrame>
#include <QTimer>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace qm::ui {

// The message host of the main window: one notice at a time, floating above the bottom edge of its parent and
// centred on it. A newer notice replaces the one shown and restarts the time; a notice with no positive duration
// stays until hide() or its action.
class NoticeBar : public QFrame, public app::MessageHost {
    Q_OBJECT
public:
    explicit NoticeBar(QWidget *parent);

    using QFrame::show;
    app::NoticeId show(const app::Notice &notice) override;
    void hide(app::NoticeId id) override;
    // Hides whatever notice is shown (and the bar); also what QWidget::hide() on the bar does.
    void hide();

    // The text and action label shown, for tests and accessibility.
    QString text() const;
    QPushButton *actionButton() const { return m_action; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void pressAction();

    QLabel *m_text;
    QPushButton *m_action;
    QTimer m_timer;
    std::optional<app::NoticeAction> m_current;
    std::optional<app::NoticeId> m_shown;
};

}  // namespace qm::ui
