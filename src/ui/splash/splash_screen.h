#pragma once

#include "core/graph/graph.h"

#include <QVariantAnimation>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class QLabel;
class QPushButton;

namespace qm::ui {

class Router;

struct SplashOptions {
    // Loads the stored accounts and answers whether any exists; the accounts controller's restore when unset.
    std::function<QCoro::Task<bool>()> restore;
    // Waits that long; a timer on the event loop when unset. Tests pass a clock of their own.
    std::function<QCoro::Task<>(std::chrono::milliseconds)> pause;
    // Whether the mark and the texts animate (on a timer of 1.4 s); else they are shown at their final state.
    bool animate = true;
};

// The first screen: the brand, animated, for at least 1.4 s while the stored accounts are restored; then the mail
// window when there is an account, else the sign-in screen. Restoring that fails shows a way to try again
// instead of leaving the user on the brand for good.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds minimumDuration{1400};

    using Options = SplashOptions;

    SplashScreen(graph::Graph &graph, Router &router, Options options = {}, QWidget *parent = nullptr);
    ~SplashScreen() override;

    // The animation's values at a point of the clock: the mark's scale (ease-out-back over 0-770 ms, overshooting
    // slightly) and the texts' opacity (ease-out over 490-1190 ms); 0 before and 1 after their intervals.
    static qreal markScale(std::chrono::milliseconds elapsed);
    static qreal textOpacity(std::chrono::milliseconds elapsed);

    // Shows the animation at this point of its clock (tests; the running animation calls it too).
    void showAt(std::chrono::milliseconds elapsed);
    qreal currentMarkScale() const { return m_scale; }
    qreal currentTextOpacity() const { return m_opacity; }
    // Whether restoring failed and the screen offers to try again.
    bool failed() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildTexts();
    void retranslate();
    void showFailure(bool failed);
    // Restores the accounts (at least `pause` long), then leaves or offers to try again.
    void restore(std::chrono::milliseconds pause);

    graph::Graph &m_graph;
    Router &m_router;
    Options m_options;
    QVariantAnimation m_clock;
    qreal m_scale = 0;
    qreal m_opacity = 0;
    QWidget *m_mark;
    QLabel *m_title;
    QLabel *m_tagline;
    QLabel *m_error;
    QPushButton *m_retry;
};

}  // namespace qm::ui
