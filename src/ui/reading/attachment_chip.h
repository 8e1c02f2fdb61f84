#pragma once

#include "core/graph/graph.h"
#include "domain/models/mail_detail.h"

#include <QToolButton>

#include <optional>

namespace qm::ui::reading {

// One attachment of an opened message: its name and size; a click offers "Open" (a private temporary copy
// handed to the system; when no program opens its type, a notice says so and offers "Save as…") and "Save as…"
// (the desktop's dialog, starting in Downloads). The bytes are downloaded when asked for, with a busy look meanwhile; a
// failure shows a notice. A file that runs code is never opened: by its name "Open" is not offered, and bytes
// that turn out to be a program (or a copy the file system marks executable) are refused with a notice.
class AttachmentChip : public QToolButton {
    Q_OBJECT
public:
    AttachmentChip(graph::Graph &graph, domain::MailDetail detail, domain::MailAttachment attachment,
                   QWidget *parent = nullptr);

    const domain::MailAttachment &attachment() const { return m_attachment; }
    bool isDownloading() const { return m_downloading; }
    void retranslate();

    // Downloads the attachment and writes it to `path`; the file is complete once this reports true.
    void saveTo(const QString &path);
    // Writes a private copy and hands it to the system's program for its type. `finished` reports an empty path
    // when nothing took it.
    void openWithSystem();

Q_SIGNALS:
    // After each download: the file written, or an empty path on failure.
    void finished(const QString &path);

private:
    enum class Then { open, save };
    void start(Then then, const QString &path);
    void askWhereToSave();
    void setDownloading(bool downloading);
    void refuseToOpen();
    // A notice with `text` and the "Save as…" action.
    void offerSaving(const QString &text);
    QString label() const;

    graph::Graph &m_graph;
    domain::MailDetail m_detail;
    domain::MailAttachment m_attachment;
    bool m_downloading = false;
    // The downloaded bytes turned out to be a program: only "Save as…" from now on.
    bool m_isProgram = false;
};

// A file name that is safe to create in a folder of ours: no folders, no leading dots, never empty.
QString safeFileName(const QString &name);

}  // namespace qm::ui::reading
