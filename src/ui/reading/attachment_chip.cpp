/*
 * Implements the attachment chip, a tool button whose popup menu offers opening and saving. Both
 * paths go through start(), which downloads this one attachment asynchronously. For saving it
 * writes the bytes to the chosen path; for opening it writes a private copy and hands it to the
 * desktop. While a download runs, the chip is disabled, a busy bar shows, and m_downloading turns
 * further requests into no-ops. A finished download emits finished() with the written path, or an
 * empty one. Bytes found to be a program set m_isProgram, and from then on the rebuilt menu offers
 * only saving.
 */
#include "ui/reading/attachment_chip.h"
#include "ui/dialogs/save_file_dialog.h"
#include "ui/reading/attachment_chip_opener.h"
#include "ui/widgets/content_text.h"
#include "ui/widgets/icons.h"

#include "app/compose/message_actions.h"
#include "app/display/attachment_names.h"
#include "app/display/attachment_size.h"
#include "app/shell/message_host.h"
#include "app/shell/ui_language.h"
#include "app/state/mailbox_cells.h"
#include "core/async/spawn.h"
#include "core/errors/errors.h"
#include "core/logging/app_logger.h"
#include "core/theme/component_styles.h"
#include "core/theme/reading_tokens.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace qm::ui::reading {

namespace tokens = core::theme::reading;

namespace {

// A function-local static, built on first use and shared by every chip.
const core::AppLogger &log() {
    static const core::AppLogger logger(QStringLiteral("ReadingPane"));
    return logger;
}

// Copies handed to other programs live in a folder only this user can read, gone when the client ends.
QString privateCopyFolder() {
    // Both statics are shared by all chips for the whole run. The counter only grows, so
    // sub-folders are named 1, 2, 3 and never repeat; a failed mkpath still uses up its number.
    static QTemporaryDir folder;
    static int next = 0;
    if (!folder.isValid()) {
        throw core::IoError(QStringLiteral("No temporary folder"));
    }
    // One sub-folder per copy, so that two attachments of the same name never meet.
    const QString path = folder.filePath(QString::number(++next));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(path)) {
        throw core::IoError(QStringLiteral("Could not create a folder"));
    }
    return path;
}

// All four execute bits. The mask both strips them after writing and detects a file system that
// reports every file as executable.
constexpr QFileDevice::Permissions kExecutable =
    QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;

void writeFile(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves any existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw core::IoError(QStringLiteral("Could not write the file"));
    }
    // Saving over an existing file keeps that file's permissions; a file we write never runs.
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    if (permissions & kExecutable) {
        // Only the execute bits are cleared: for example, rwxr-xr-x becomes rw-r--r--.
        QFile::setPermissions(path, permissions & ~kExecutable);
    }
#ifdef Q_OS_WIN
    // The Mark of the Web: the system checks a file that came from the internet before it runs or opens it.
    QFile zone(path + QStringLiteral(":Zone.Identifier"));
    // If the stream cannot be opened, the file stays written without the mark and no error is
    // raised.
    if (zone.open(QIODevice::WriteOnly)) {
        zone.write("[ZoneTransfer]\r\nZoneId=3\r\n");
    }
#endif
}

// Takes the detail by value and narrows its attachment list to this one attachment, so the service
// fetches only that part. Both failures throw out of the coroutine: an account that is no longer
// signed in, and a part that is missing or has no bytes.
QCoro::Task<QByteArray> download(graph::Graph &graph, domain::MailDetail detail, domain::MailAttachment attachment) {
    const auto account = app::MessageActions::accountFor(graph, detail);
    if (!account) {
        throw core::StateError(QStringLiteral("Account signed out"));
    }
    const auto service = graph.read(app::mailboxServiceProvider);
    detail.attachments = {attachment};
    auto downloading = service->downloadAttachments(*account, std::move(detail));
    const auto parts = co_await std::move(downloading);
    if (parts.isEmpty() || !parts.first().bytes) {
        throw core::StateError(QStringLiteral("Attachment no longer exists"));
    }
    co_return *parts.first().bytes;
}

}  // namespace

// Example: if shownFileName yields "../x:y", the slashes and the colon become underscores
// (".._x_y"), then the leading dots go, giving "_x_y".
QString safeFileName(const QString &name) {
    QString out = app::display::shownFileName(name);
    for (QChar &c : out) {
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control) {
            c = u'_';
        }
    }
    // Removing leading dots means the name can be neither hidden nor "." or ".."; "..", for
    // instance, ends up empty and falls back to "attachment".
    while (out.startsWith(u'.')) {
        out.remove(0, 1);
    }
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("attachment") : out;
}

AttachmentChip::AttachmentChip(graph::Graph &graph, domain::MailDetail detail, domain::MailAttachment attachment,
                               QWidget *parent)
    : QToolButton(parent), m_graph(graph), m_detail(std::move(detail)), m_attachment(std::move(attachment)) {
    setObjectName(QStringLiteral("attachmentChip"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // InstantPopup opens the menu on the first click instead of needing a separate arrow.
    setPopupMode(QToolButton::InstantPopup);
    setIcon(makeIcon(Icon::attachment, QPalette::Text, core::theme::styles::attachmentChip.icon));
    setIconSize(QSize(core::theme::styles::attachmentChip.icon, core::theme::styles::attachmentChip.icon));
    setCursor(Qt::PointingHandCursor);
    // The bar is found again by its object name in setDownloading. A range of 0 to 0 makes it an
    // endless busy indicator.
    auto *busy = new QProgressBar(this);
    busy->setObjectName(QStringLiteral("attachmentProgress"));
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedHeight(tokens::chipProgressHeight);
    busy->hide();
    setMenu(new QMenu(this));
    retranslate();
}

// Rebuilds the menu on every call, so a language change or a newly set m_isProgram takes effect at
// once.
void AttachmentChip::retranslate() {
    const auto &texts = app::uiTexts(m_graph);
    setText(plainButtonText(label()));
    QMenu *actions = menu();
    actions->clear();
    // A file that would run code is never handed to the system from here: saving it is a choice made on purpose.
    if (!m_isProgram && !app::display::runsCode(m_attachment.fileName)) {
        actions->addAction(texts.attachmentOpen(), this, [this] { openWithSystem(); });
    }
    actions->addAction(texts.attachmentSaveAs(), this, [this] { askWhereToSave(); });
}

QString AttachmentChip::label() const {
    // An empty file name shows safeFileName's fallback, "attachment".
    const QString name =
        m_attachment.fileName.isEmpty() ? safeFileName(QString()) : app::display::shownFileName(m_attachment.fileName);
    // The size is looked up by fetchId in the message's size map. When it is found, the label is
    // the name, a middle dot and the size text; otherwise it is the name alone.
    const auto size = m_detail.attachmentSizes.constFind(m_attachment.fetchId);
    if (size == m_detail.attachmentSizes.cend()) {
        return name;
    }
    return name + QStringLiteral(" · ") + app::display::attachmentSizeText(size.value());
}

void AttachmentChip::saveTo(const QString &path) {
    start(Then::save, path);
}

void AttachmentChip::openWithSystem() {
    // Checks again, because this method is public and can be reached even when the menu does not
    // offer opening.
    if (m_isProgram || app::display::runsCode(m_attachment.fileName)) {
        return;
    }
    start(Then::open, QString());
}

void AttachmentChip::askWhereToSave() {
    // Creates the Downloads folder if needed so the dialog can start there. The suggested name
    // goes through safeFileName.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QDir().mkpath(folder);
    askSaveFile(this, app::uiTexts(m_graph).attachmentSaveAs(), folder, safeFileName(m_attachment.fileName),
                [this](const QString &path) { saveTo(path); });
}

void AttachmentChip::offerSaving(const QString &text) {
    const auto &texts = app::uiTexts(m_graph);
    app::Notice notice;
    notice.text = text;
    notice.duration = std::chrono::seconds{10};
    // The notice can fire its action after the chip is destroyed, for example when the message
    // closes within the ten seconds; the QPointer makes that a no-op.
    notice.action = app::NoticeAction{texts.attachmentSaveAs(), [chip = QPointer<AttachmentChip>(this)] {
                                          if (chip) {
                                              chip->askWhereToSave();
                                          }
                                      }};
    app::showNotice(notice);
}

void AttachmentChip::start(Then then, const QString &path) {
    // One download per chip at a time. A call made meanwhile returns without emitting finished.
    if (m_downloading) {
        return;
    }
    setDownloading(true);
    const auto failed = [this] {
        app::Notice notice;
        notice.text = app::uiTexts(m_graph).attachmentFailed();
        app::showNotice(notice);
    };
    // target is mutable because the open path replaces it with the path of the private copy.
    const auto downloaded = [this, then, target = path, failed](QByteArray bytes) mutable {
        QString written;
        try {
            if (then == Then::save) {
                writeFile(target, bytes);
                written = target;
            } else if (app::display::isProgram(bytes)) {
                refuseToOpen();
            } else {
                // Each opening gets its own numbered sub-folder, so an earlier copy with the same
                // name is never overwritten.
                target = QDir(privateCopyFolder()).filePath(safeFileName(m_attachment.fileName));
                writeFile(target, bytes);
                // A file system that marks every file executable (FAT, some network shares) would let the
                // system run the copy.
                if (QFile::permissions(target) & kExecutable) {
                    QFile::remove(target);
                    refuseToOpen();
                } else {
                    written = target;
                    // Without a program for the type the system's open call may fail silently (xdg-open
                    // reports nothing back): the user hears of it and can keep the file instead.
                    if (!hasProgramFor(target) || !QDesktopServices::openUrl(QUrl::fromLocalFile(target))) {
                        log().error(QStringLiteral("Could not open attachment"),
                                    core::IoError(QStringLiteral("No program took the file")));
                        written.clear();
                        offerSaving(app::uiTexts(m_graph).attachmentNoProgram());
                    }
                }
            }
        } catch (const std::exception &error) {
            log().error(QStringLiteral("Could not write attachment"), error);
            failed();
        }
        // Reached on every path through this handler, so the busy look always ends and finished is
        // emitted.
        setDownloading(false);
        Q_EMIT finished(written);
    };
    // The first handler receives the bytes; the second runs when the download task fails, for
    // example with a StateError thrown by download.
    core::spawnFor(
        this, download(m_graph, m_detail, m_attachment), downloaded,
        [this, failed] {
            failed();
            setDownloading(false);
            Q_EMIT finished(QString());
        },
        QStringLiteral("ReadingPane"), QStringLiteral("Attachment download"));
}

void AttachmentChip::refuseToOpen() {
    // The flag is set before retranslate so that the rebuilt menu drops the open action.
    m_isProgram = true;
    retranslate();
    offerSaving(app::uiTexts(m_graph).attachmentIsProgram());
}

void AttachmentChip::setDownloading(bool downloading) {
    m_downloading = downloading;
    setEnabled(!downloading);
    if (auto *busy = findChild<QProgressBar *>(QStringLiteral("attachmentProgress"))) {
        // The geometry is recomputed each time because the chip may have been resized since
        // construction; the bar runs along its bottom edge.
        busy->setGeometry(0, height() - busy->height(), width(), busy->height());
        busy->setVisible(downloading);
    }
}

}  // namespace qm::ui::reading
