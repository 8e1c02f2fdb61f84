#pragma once

#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace qm::ui::inbox {

// The handle between two panes: an 8-pixel strip with a line that thickens under the pointer. A drag reports
// its horizontal movement, negated in right-to-left layouts so that a drag towards the start side always
// shrinks the pane at the start side; a double click resets.
class PaneResizer : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(double delta)> drag;
        std::function<void()> dragEnd;
        std::function<void()> reset;
    };

    PaneResizer(Callbacks callbacks, QWidget *parent = nullptr);

    // The line's width now, 1 to 3 pixels.
    qreal lineWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);

    Callbacks m_callbacks;
    QVariantAnimation *m_line;
    bool m_hovered = false;
    bool m_dragging = false;
    bool m_moved = false;
    qreal m_lastX = 0;
};

}  // namespace qm::ui::inbox
