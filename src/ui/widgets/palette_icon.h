#pragma once

#include <QIcon>
#include <QPalette>
#include <QWidget>

#include <functional>

class QPainter;
class QRectF;

namespace qm::ui {

// Paints a one-colour picture into `rect` with `color`.
using IconPainter = std::function<void(QPainter &, const QRectF &, const QColor &)>;

// Where an icon takes its colour from: a role of the application palette when drawn, and another one while its
// button is checked (a checked chip shows its icon in the text colour).
struct IconInk {
    IconInk(QPalette::ColorRole normal) : role(normal), checkedRole(normal) {}  // NOLINT: a role is an ink
    IconInk(QPalette::ColorRole normal, QPalette::ColorRole checked) : role(normal), checkedRole(checked) {}

    QPalette::ColorRole role;
    QPalette::ColorRole checkedRole;
};

// An icon whose colour is looked up in the application palette each time it is drawn, so it follows a change of
// look without being made again. Disabled shows the colour faded, selected the highlighted text colour; a
// directional icon is mirrored while the application is laid out right to left.
QIcon paletteIcon(IconPainter paint, IconInk ink, int size, bool directional = false);

// The colour a palette icon is drawn with in `mode` and `state`, from `palette`.
QColor inkColor(const QPalette &palette, IconInk ink, QIcon::Mode mode, QIcon::State state);

// A picture alone, where a label would hold a baked pixmap: paints its icon when drawn, so it follows the look.
class IconLabel : public QWidget {
public:
    IconLabel(QIcon icon, int size, QWidget *parent = nullptr);

    void setIcon(QIcon icon);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_icon;
    int m_size;
};

}  // namespace qm::ui
