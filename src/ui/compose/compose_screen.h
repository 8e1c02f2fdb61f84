#pragma once

#include "core/graph/graph.h"
#include "domain/models/compose_draft.h"
#include "l10n/language.h"
#include "ui/compose/attachment_loader.h"
#include "ui/compose/compose_rules.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTextEdit;
class QToolButton;
class QVBoxLayout;

namespace qm::ui {

class AttachmentStrip;
class ComposeBody;
class ComposeHeader;
class QuotedPreview;

// The composer: a plain-text editor with address rows, a subject, attachments and, for replies and forwards, a
// read-only preview of the quoted message. It sends nothing itself: Send validates and finishes with the draft,
// Close finishes without one (asking first when something would be lost).
class ComposeScreen : public QWidget {
    Q_OBJECT
public:
    // `senders` are the addresses the From choice offers, the session account's first.
    ComposeScreen(graph::Graph &graph, domain::ComposeDraft draft, QStringList senders, QWidget *parent = nullptr);
    ~ComposeScreen() override;

    static QStringList parseRecipients(const QString &text) { return compose_rules::parseRecipients(text); }

    // The draft as the fields stand now.
    domain::ComposeDraft draft() const;
    // Set once the composer has finished: the draft when it was sent, none when it was closed.
    std::optional<domain::ComposeDraft> result() const { return m_result; }
    bool isFinished() const { return m_finished; }
    // Whether files are still being read.
    bool isLoadingFiles() const { return m_loads > 0; }
    // Whether Send was pressed while files were being read: the composer sends once they are in.
    bool isWaitingToSend() const { return m_sendWhenLoaded; }
    // The error line's text; empty when there is none.
    QString errorText() const;

    // Sends when the draft is valid. With files still being read it waits for them, showing a progress line
    // that can cancel the wait, and sends once they are in (not when one of them failed).
    void send();
    // Close: at once when nothing would be lost, otherwise (files still being read count) after the user
    // confirms discarding.
    void requestClose();
    // Opens the system's file dialog; the chosen files are added as addFiles does.
    void pickFiles();
    // Adds files in the given order; sizes are checked before anything is read, and the reading runs off the UI
    // thread. A file that would take the attachments over the limit is left out and the size error shown.
    void addFiles(const QStringList &paths);
    // Addresses the recipient fields complete from.
    void setKnownAddresses(const QStringList &addresses);

Q_SIGNALS:
    void finished();
    void attachmentsChanged();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QWidget *buildBar();
    QWidget *buildContent();
    void bindKeys();
    void retranslate();
    void paintIcons();
    void updateTitle();
    void updateSubjectDirection();
    void updateBodyDirection();
    void updateBodyHeight();
    void renderError();
    void renderAttachments();
    void finish(std::optional<domain::ComposeDraft> result);
    void attachLoaded(LoadedAttachments loaded);
    void loadEnded();
    void renderWaiting();
    void insertSignature();
    void switchSignature(const QString &sender);
    Qt::LayoutDirection uiDirection() const;

    graph::Graph &m_graph;
    // The draft as opened, its signature already in the body.
    domain::ComposeDraft m_start;
    const QStringList m_senders;
    l10n::Language m_language;

    QList<domain::DraftAttachment> m_attachments;
    std::optional<Qt::LayoutDirection> m_bodyDirection;
    std::optional<compose_rules::Problem> m_problem;
    std::optional<domain::ComposeDraft> m_result;
    bool m_finished = false;
    bool m_focusedOnce = false;
    bool m_sendWhenLoaded = false;
    int m_loads = 0;
    // The signature put in the body for the current sender; it follows a change of sender while untouched.
    QString m_signature;

    QWidget *m_bar = nullptr;
    QToolButton *m_close = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_attach = nullptr;
    QPushButton *m_send = nullptr;
    QScrollArea *m_scroll = nullptr;
    ComposeHeader *m_header = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_waiting = nullptr;
    QLabel *m_waitingText = nullptr;
    QPushButton *m_stopWaiting = nullptr;
    AttachmentStrip *m_chips = nullptr;
    ComposeBody *m_body = nullptr;
    QuotedPreview *m_quoted = nullptr;
    QPointer<QDialog> m_confirm;
};

}  // namespace qm::ui
