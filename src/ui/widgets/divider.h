#pragma once

#include <QWidget>

namespace qm::ui {

// A horizontal 1-pixel line in the outline-variant colour (the palette's Mid role), centred in a box of the given
// height (1 by default; the folder pane's divider takes 24).
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(int height = 1, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

}  // namespace qm::ui
