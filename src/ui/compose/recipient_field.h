#pragma once

#include <QCompleter>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QStringListModel;

namespace qm::ui {

// Completes the address being typed at the end of a recipient text from a list of known addresses; accepting
// one replaces only that last piece and leaves the earlier addresses as typed.
class AddressCompleter : public QCompleter {
    Q_OBJECT
public:
    explicit AddressCompleter(QObject *parent = nullptr);

    void setAddresses(const QStringList &addresses);

    QStringList splitPath(const QString &path) const override;
    QString pathFromIndex(const QModelIndex &index) const override;

Q_SIGNALS:
    // Tab accepted a suggestion: the caret should go on to the next field.
    void movedOn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStringListModel *m_model;
};

// One address row of the composer: a fixed-width label, a single-line field that always runs left to right,
// an optional trailing button and a divider under them. Enter moves on to the next field.
class RecipientField : public QWidget {
    Q_OBJECT
public:
    explicit RecipientField(const QString &objectName, QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }
    QLineEdit *edit() const { return m_edit; }
    void setTrailing(QWidget *widget);
    void setAddresses(const QStringList &addresses);

Q_SIGNALS:
    // Enter in the field, with no completion pending.
    void advance();

private:
    QLabel *m_label;
    QLineEdit *m_edit;
    QHBoxLayout *m_row;
    AddressCompleter *m_completer;
};

}  // namespace qm::ui
