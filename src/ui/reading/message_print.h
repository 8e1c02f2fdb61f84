#pragma once

#include "app/display/html_sanitizer.h"
#include "core/graph/graph.h"
#include "domain/models/mail_detail.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QPrinter;
class QWebEngineView;

namespace qm::ui::reading {

// A message as the reading pane shows it, ready for paper: the header block's lines (already in the interface's
// language) and the body, HTML with remote images only if the reader asked for them.
struct PrintedMessage {
    QString subject;
    QList<std::pair<QString, QString>> header;  // caption, value: From, To, Cc, Date
    Qt::LayoutDirection direction = Qt::LeftToRight;
    std::optional<app::display::SanitizedHtml> html;
    QList<domain::InlinePart> inlineParts;
    bool remoteAllowed = false;
    QString plainText;
};

// Lays the message out on `printer` (a PDF file or a real printer) and calls `done` once with the outcome.
// Plain text is laid out at once; HTML is loaded into an off-screen page of the mail profile first. The job
// deletes itself, and the printer, when it ends.
class PrintJob : public QObject {
    Q_OBJECT
public:
    static PrintJob *start(PrintedMessage message, std::unique_ptr<QPrinter> printer, std::function<void(bool)> done);
    ~PrintJob() override;

private:
    PrintJob(PrintedMessage message, std::unique_ptr<QPrinter> printer, std::function<void(bool)> done);
    void run();
    void printHtml();
    void finish(bool ok);

    PrintedMessage m_message;
    std::unique_ptr<QPrinter> m_printer;
    std::function<void(bool)> m_done;
    QWebEngineView *m_view = nullptr;
    QUrl m_url;
};

// Writes the message to a PDF file.
PrintJob *writeMessagePdf(PrintedMessage message, const QString &path, std::function<void(bool)> done);
// The system's print dialog, then the job; a failure shows a notice.
void printMessage(graph::Graph &graph, PrintedMessage message, QWidget *parent);
// A save dialog starting in Documents (or Downloads), then the PDF; a failure shows a notice.
void saveMessageAsPdf(graph::Graph &graph, PrintedMessage message, QWidget *parent);
// Where "Save as PDF" starts: the user's documents folder, else downloads, else home.
QString pdfStartFolder();

}  // namespace qm::ui::reading
