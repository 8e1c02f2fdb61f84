#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QToolButton;

namespace qm::ui {

class IconLabel;

// One attached file as a rounded chip: a file icon, "name · size" on one line (the name elided in the middle
// when long) and, when removable, a small close control.
class AttachmentChip : public QFrame {
    Q_OBJECT
public:
    AttachmentChip(const QString &name, const QString &sizeText, bool removable, QWidget *parent = nullptr);

    QString text() const;
    // The close control; null when the chip is not removable.
    QToolButton *removeButton() const { return m_remove; }
    void setRemoveToolTip(const QString &tip);

Q_SIGNALS:
    void removeRequested();

private:
    QString m_full;
    IconLabel *m_icon;
    QLabel *m_text;
    QToolButton *m_remove = nullptr;
};

}  // namespace qm::ui
