#pragma once

#include <QComboBox>

namespace qm::ui {

// A drop-down list in the look of the input fields: outlined like them, with the icon set's chevron at the end
// side. The style sheet leaves its drop-down button empty: the native style would draw that button's frame
// beside the rounded outline.
class SelectField : public QComboBox {
    Q_OBJECT
public:
    explicit SelectField(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

}  // namespace qm::ui
