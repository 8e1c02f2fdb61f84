#pragma once

#include "domain/models/compose_draft.h"
#include "l10n/app_localizations.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm::ui {

class RecipientField;

// The composer's address rows and subject: From (only when there is a choice), To with its Cc/Bcc button, Cc and
// Bcc once asked for (or when the draft has them), and the subject. Enter moves on from row to row.
class ComposeHeader : public QWidget {
    Q_OBJECT
public:
    // `senders` are the addresses the From choice offers, the session account's first.
    ComposeHeader(const domain::ComposeDraft &start, const QStringList &senders, QWidget *parent = nullptr);

    RecipientField *to() const { return m_to; }
    RecipientField *cc() const { return m_cc; }
    RecipientField *bcc() const { return m_bcc; }
    QLineEdit *subject() const { return m_subject; }
    // The sending address chosen, or the draft's.
    std::optional<QString> sender() const { return m_sender; }
    // The text fields, top to bottom (files dropped on them are attached, not typed in).
    QList<QWidget *> fields() const;

    void showCcBcc();
    void setKnownAddresses(const QStringList &addresses);
    void retranslate(const l10n::AppLocalizations &texts, Qt::LayoutDirection uiDirection);

Q_SIGNALS:
    // Enter in the subject: the body is next.
    void subjectDone();
    void subjectChanged();
    // The From choice changed to this address.
    void senderChanged(const QString &sender);

private:
    QWidget *buildFromRow(const QStringList &senders);
    void buildSubjectRow(const QString &subject);

    std::optional<QString> m_sender;
    bool m_ccBccShown = false;
    QLabel *m_fromLabel = nullptr;
    QComboBox *m_from = nullptr;
    RecipientField *m_to = nullptr;
    RecipientField *m_cc = nullptr;
    RecipientField *m_bcc = nullptr;
    QPushButton *m_ccBccButton = nullptr;
    QLabel *m_subjectLabel = nullptr;
    QLineEdit *m_subject = nullptr;
};

}  // namespace qm::ui
