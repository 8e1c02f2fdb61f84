#pragma once

#include "core/graph/graph.h"
#include "domain/models/update_state.h"

#include <QDialog>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace qm::desktop {

// A small white circle turning while the installer downloads.
class ProgressCircle : public QWidget {
    Q_OBJECT
public:
    explicit ProgressCircle(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation m_turn;
};

// The brand strip above the screens while an update is offered, downloading or failed: message, then "Update now",
// a progress circle or "Try again". Hidden while there is nothing to offer.
class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    UpdateBanner(graph::Graph &graph, std::function<void()> install, QWidget *parent = nullptr);

    QString message() const;
    // Empty while downloading: the circle stands in for the button.
    QString buttonText() const;
    bool showsProgress() const;
    QPushButton *button() const { return m_button; }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void render();

    graph::Graph &m_graph;
    domain::UpdateState m_state;
    graph::Subscription m_subscription;
    QLabel *m_message;
    QPushButton *m_button;
    ProgressCircle *m_progress;
};

// Blocks the window while the running version is no longer supported: no close button, Escape and clicks
// outside do nothing, its one button runs the installation (again after a failure). Stays until the
// application quits for the installer.
class UpdateRequiredDialog : public QDialog {
    Q_OBJECT
public:
    UpdateRequiredDialog(graph::Graph &graph, std::function<void()> install, QWidget *parent);

    QPushButton *button() const { return m_button; }
    QString text() const;

public Q_SLOTS:
    void reject() override;

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void render();

    graph::Graph &m_graph;
    QLabel *m_title;
    QLabel *m_text;
    QPushButton *m_button;
};

}  // namespace qm::desktop
