/*
 * Turns a PrintedMessage into paper or a PDF file. The two dialog entry points first ask for a
 * printer or a path and wrap a callback that shows a notice on failure. writeMessagePdf builds a
 * PDF printer directly. Each path ends in PrintJob::start. For plain text the job fills a
 * QTextDocument and prints at once, inside start. For HTML it puts an escaped header block before
 * the sanitized body, registers the page with MailPages, loads it in a hidden web view and prints
 * once loading ends.
 */
#include "ui/reading/message_print.h"

#include "app/display/email_html.h"
#include "app/shell/message_host.h"
#include "app/shell/ui_language.h"
#include "core/logging/app_logger.h"
#include "core/theme/reading_tokens.h"
#include "l10n/text_direction.h"
#include "ui/reading/html_body_view.h"
#include "ui/reading/mail_web_engine.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/alignment.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace qm::ui::reading {

namespace {

// Gives the value for an HTML dir attribute; anything but RightToLeft maps to ltr.
QString directionName(Qt::LayoutDirection direction) {
    return direction == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
}

// The header block above an HTML body; every value is outside text, so it is escaped. `all:initial` keeps the
// mail's own style sheets off it.
QString headerHtml(const PrintedMessage &message) {
    // The outer div follows the interface, the subject takes its own direction through dir=auto,
    // and each value sits in a bdi so it stays apart from its caption.
    const Qt::LayoutDirection ui = QGuiApplication::layoutDirection();
    QString out = QStringLiteral(
                      "<div dir=\"%1\" style=\"all:initial;display:block;font-family:inherit;"
                      "margin:0 0 16px 0;padding:0 0 8px 0;border-bottom:1px solid\">")
                      .arg(directionName(ui));
    out += QStringLiteral("<div dir=\"auto\" style=\"font-size:20px;font-weight:600;margin-bottom:8px\">") +
           message.subject.toHtmlEscaped() + QStringLiteral("</div>");
    for (const auto &[caption, value] : message.header) {
        out += QStringLiteral("<div style=\"font-size:13px\"><b>") + caption.toHtmlEscaped() +
               QStringLiteral(":</b> <bdi>") + value.toHtmlEscaped() + QStringLiteral("</bdi></div>");
    }
    return out + QStringLiteral("</div>");
}

// The whole message as a text document: the header block in the interface's direction, then each paragraph of
// the body in its own.
void layOutPlain(QTextDocument &document, const PrintedMessage &message) {
    const Qt::LayoutDirection ui = QGuiApplication::layoutDirection();
    QTextCursor cursor(&document);
    // The first call reformats the block a new document already has, so the print does not open
    // with an empty line; every later call inserts a new block.
    const auto paragraph = [&cursor](Qt::LayoutDirection direction, bool first) {
        QTextBlockFormat format;
        format.setLayoutDirection(direction);
        format.setAlignment(leadingEdge(direction));
        if (first)
            cursor.setBlockFormat(format);
        else
            cursor.insertBlock(format);
    };
    QTextCharFormat title;
    title.setFontPointSize(16);
    title.setFontWeight(QFont::DemiBold);
    // The subject takes its direction from its own text, with the interface's as fallback.
    paragraph(l10n::textDirection(message.subject, ui), true);
    cursor.insertText(message.subject, title);
    QTextCharFormat caption;
    caption.setFontWeight(QFont::Bold);
    for (const auto &[name, value] : message.header) {
        paragraph(ui, false);
        cursor.insertText(name + QStringLiteral(": "), caption);
        // An isolate, so an address or a name in the other script keeps its own order.
        cursor.insertText(QChar(0x2068) + value + QChar(0x2069), QTextCharFormat());
    }
    // An empty paragraph in the interface's direction separates the header from the body.
    paragraph(ui, false);
    const QStringList lines = message.plainText.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Body lines with nothing to judge by fall back to the mail's direction, not the
        // interface's.
        paragraph(l10n::textDirection(line, message.direction), false);
        cursor.insertText(line, QTextCharFormat());
    }
}

}  // namespace

// run executes before the pointer is returned. A plain-text job has already called done by then,
// but deleteLater only takes effect back in the event loop, so the pointer is still valid for the
// caller's current step.
PrintJob *PrintJob::start(PrintedMessage message, std::unique_ptr<QPrinter> printer, std::function<void(bool)> done) {
    auto *job = new PrintJob(std::move(message), std::move(printer), std::move(done));
    job->run();
    return job;
}

PrintJob::PrintJob(PrintedMessage message, std::unique_ptr<QPrinter> printer, std::function<void(bool)> done)
    : m_message(std::move(message)), m_printer(std::move(printer)), m_done(std::move(done)) {}

// m_view has no parent, so the job deletes it itself, and the page registered under m_url is
// removed from MailPages.
PrintJob::~PrintJob() {
    delete m_view;
    if (!m_url.isEmpty())
        MailPages::instance().remove(m_url);
}

void PrintJob::run() {
    if (m_message.html) {
        printHtml();
        return;
    }
    QTextDocument document;
    document.setDefaultFont(QGuiApplication::font());
    layOutPlain(document, m_message);
    document.print(m_printer.get());
    // QTextDocument::print returns nothing, so success is judged by the printer's state
    // afterwards.
    finish(m_printer->printerState() != QPrinter::Error);
}

void PrintJob::printHtml() {
    // A copy: the header goes before this copy's body and leaves the message's page as it is.
    app::display::SanitizedHtml page = *m_message.html;
    page.body = headerHtml(m_message) + page.body;
    MailPageContent content;
    content.html =
        app::display::mailPageHtml(page, m_message.remoteAllowed,
                                   mailBaseStyle(m_message.direction, toQColor(core::theme::reading::htmlCanvas)))
            .toUtf8();
    content.inlineParts = m_message.inlineParts;
    content.remoteAllowed = m_message.remoteAllowed;
    m_url = MailPages::instance().add(std::move(content));
    // Never shown: the engine lays the page out for paper by itself.
    m_view = new QWebEngineView;
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    auto *page_ = makeMailPage(m_url, m_view);
    m_view->setPage(page_);
    // Printing can only start once the page is loaded; a failed load ends the job at once.
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (!ok) {
            finish(false);
            return;
        }
        // A PDF printer's file name and page layout go to the page's own PDF writer; any other
        // printer is driven through the view. In both branches the finish signal is connected
        // before printing begins.
        if (m_printer->outputFormat() == QPrinter::PdfFormat) {
            connect(m_view->page(), &QWebEnginePage::pdfPrintingFinished, this,
                    [this](const QString &, bool success) { finish(success); });
            m_view->page()->printToPdf(m_printer->outputFileName(), m_printer->pageLayout());
        } else {
            connect(m_view, &QWebEngineView::printFinished, this, [this](bool success) { finish(success); });
            m_view->print(m_printer.get());
        }
    });
    page_->load(m_url);
}

void PrintJob::finish(bool ok) {
    // Once done has run, any later call, from another signal or a repeated load, returns here, so
    // the outcome is reported once.
    if (!m_done)
        return;
    // The callback is moved out and explicitly nulled, since a moved-from std::function is left in
    // an unspecified state.
    auto done = std::move(m_done);
    m_done = nullptr;
    done(ok);
    deleteLater();
}

PrintJob *writeMessagePdf(PrintedMessage message, const QString &path, std::function<void(bool)> done) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    printer->setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    return PrintJob::start(std::move(message), std::move(printer), std::move(done));
}

namespace {

// The failure text is read once here, so the callback holds only a string. Success does nothing;
// failure logs and shows a notice.
std::function<void(bool)> reportFailure(graph::Graph &graph) {
    const QString failed = app::uiTexts(graph).printFailed();
    return [failed](bool ok) {
        if (ok)
            return;
        core::AppLogger(QStringLiteral("ReadingPane")).info(QStringLiteral("Printing failed"));
        app::Notice notice;
        notice.text = failed;
        app::showNotice(notice);
    };
}

// For example "Re: Q3 / plan!" becomes "Re Q3  plan.pdf": the spaces beside the dropped slash both
// stay, since only the ends are trimmed. A subject with nothing kept gives "email.pdf".
QString pdfFileName(const QString &subject) {
    QString name;
    for (const QChar c : subject.simplified()) {
        // Letters, digits and spaces in any script; separators and control characters go.
        if (c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-'))
            name.append(c);
    }
    name = name.trimmed().left(80);
    return (name.isEmpty() ? QStringLiteral("email") : name) + QStringLiteral(".pdf");
}

}  // namespace

QString pdfStartFolder() {
    for (const auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QDir(folder).exists())
            return folder;
    }
    return QDir::homePath();
}

void printMessage(graph::Graph &graph, PrintedMessage message, QWidget *parent) {
    // The dialog edits the printer through the raw pointer. The shared holder lets the accepted
    // handler later take ownership and pass it to the job.
    auto printer = std::make_shared<std::unique_ptr<QPrinter>>(std::make_unique<QPrinter>(QPrinter::HighResolution));
    auto *dialog = new QPrintDialog(printer->get(), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto done = reportFailure(graph);
    // The dialog is the context, so the handler and its captured message go away with the dialog,
    // which WA_DeleteOnClose deletes on close.
    QObject::connect(dialog, &QDialog::accepted, dialog, [printer, message = std::move(message), done]() mutable {
        PrintJob::start(std::move(message), std::move(*printer), done);
    });
    // open() returns at once; a cancel prints nothing and reports nothing.
    dialog->open();
}

void saveMessageAsPdf(graph::Graph &graph, PrintedMessage message, QWidget *parent) {
    const auto &texts = app::uiTexts(graph);
    auto *dialog =
        new QFileDialog(parent, texts.saveAsPdf(), QDir(pdfStartFolder()).filePath(pdfFileName(message.subject)),
                        texts.pdfFiles() + QStringLiteral(" (*.pdf)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    auto done = reportFailure(graph);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [message = std::move(message), done](const QString &path) mutable {
                         writeMessagePdf(std::move(message), path, done);
                     });
    dialog->open();
}

}  // namespace qm::ui::reading
