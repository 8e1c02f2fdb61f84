#pragma once

#include <QDialog>

#include <initializer_list>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qm::ui {

// The title line of a small dialog: larger and semi-bold.
QLabel *makeDialogTitle(QWidget *parent);

// A small settings dialog drawn as a card over the window that asked. It is a popup: a click outside it closes
// it (and counts as "no"), as does Escape. It deletes itself once closed.
class SettingsPopup : public QDialog {
    Q_OBJECT
public:
    explicit SettingsPopup(QWidget *parent);

    // Shows the popup centred on the asking widget's window.
    void present();

protected:
    QVBoxLayout *content() const { return m_content; }
    QLabel *titleLabel() const { return m_title; }
    // The dialog's buttons in a row at its end, in this order, after a row's space. None is the default on
    // Enter; all are flat but `primary`, which is filled.
    void addButtonRow(std::initializer_list<QPushButton *> buttons, QPushButton *primary = nullptr);

private:
    QLabel *m_title;
    QVBoxLayout *m_content;
};

}  // namespace qm::ui
