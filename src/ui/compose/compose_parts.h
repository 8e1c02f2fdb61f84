#pragma once

#include "domain/models/compose_draft.h"
#include "l10n/app_localizations.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qm::ui {

// The composer's attachments: a chip per file, one under the other, each with its remove button.
class AttachmentStrip : public QWidget {
    Q_OBJECT
public:
    explicit AttachmentStrip(QWidget *parent = nullptr);

    // Shows these attachments (hidden when there are none).
    void showAttachments(const QList<domain::DraftAttachment> &attachments, const l10n::AppLocalizations &texts);

Q_SIGNALS:
    void removeRequested(int index);

private:
    QVBoxLayout *m_layout;
};

// For replies and forwards: the "Show original" toggle and, once opened, the quoted message, read-only.
class QuotedPreview : public QWidget {
    Q_OBJECT
public:
    QuotedPreview(const std::optional<domain::QuotedMessage> &quoted, Qt::LayoutDirection uiDirection,
                  QWidget *parent = nullptr);

    void retranslate(const l10n::AppLocalizations &texts);

private:
    const bool m_hasQuoted;
    bool m_shown = false;
    const l10n::AppLocalizations *m_texts = nullptr;
    QPushButton *m_toggle;
    QWidget *m_quoted;
    QLabel *m_text;
};

}  // namespace qm::ui
