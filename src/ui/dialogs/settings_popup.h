#pragma once

#include <QDialog>

#include <initializer_list>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qm::ui {

// The title line of a small dialog: larger and semi-bold.
QLabel *makeDialogTitle(QWidget *parent);

// A small settings dialog drawn as a card over the window that asked. It acts as a popup: a click outside it
// closes it (and counts as "no"), as do Escape and turning to another program. It is a dialog window and not a
// Qt popup, so that screen readers see it and its controls. It deletes itself once closed.
class SettingsPopup : public QDialog {
    Q_OBJECT
public:
    explicit SettingsPopup(QWidget *parent);

    // Shows the popup centred on the asking widget's window.
    void present();

protected:
    bool event(QEvent *event) override;

    QVBoxLayout *content() const { return m_content; }
    QLabel *titleLabel() const { return m_title; }
    // The dialog's buttons in a row at its end, in this order, after a row's space. None is the default on
    // Enter; all are flat but `primary`, which is filled.
    void addButtonRow(std::initializer_list<QPushButton *> buttons, QPushButton *primary = nullptr);

private:
    class OutsideClicks;
    // Whether `window` is this dialog or opened from it (a combo box's list, a message about it).
    bool isOwnWindow(const QWidget *window) const;

    QLabel *m_title;
    QVBoxLayout *m_content;
};

}  // namespace qm::ui
