/*
 * Asks for a save path through the desktop's file-chooser portal over the session D-Bus. It falls
 * back to QFileDialog when there is no session bus or the portal call returns an error.
 * askSaveFile wraps the caller's callback in once, which drops the answer if a given parent has
 * since been destroyed. A PortalAnswer subscribes to the request's Response signal before SaveFile
 * is sent, and a watcher on that call switches to Qt's dialog on error. The portal answers with a
 * URI list, of which only a local-file first entry reaches the callback.
 */
#include "ui/dialogs/save_file_dialog.h"

#include "core/logging/app_logger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace qm::ui {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kChooser = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

void askWithQt(QWidget *parent, const QString &title, const QString &folder, const QString &name,
               const std::function<void(const QString &)> &chosen) {
    // Parented to the asking widget's top-level window, and opened on folder and name joined into
    // one path.
    auto *dialog = new QFileDialog(parent ? parent->window() : nullptr, title, QDir(folder).filePath(name));
    dialog->setObjectName(QStringLiteral("saveFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // The dialog deletes itself on close. The callback runs only on fileSelected, so cancelling
    // calls nothing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString &path) { chosen(path); });
    dialog->open();
}

// Receives the portal's answer for one request, then goes.
class PortalAnswer : public QObject {
    Q_OBJECT
public:
    // Parented to the widget, so it is destroyed with it if the widget goes before the answer
    // arrives. With no parent, it lives until response deletes it.
    PortalAnswer(QWidget *parent, std::function<void(const QString &)> chosen)
        : QObject(parent), m_chosen(std::move(chosen)) {}

public Q_SLOTS:
    void response(uint code, const QVariantMap &results) {
        // 0: chosen; 1: cancelled; 2: ended some other way.
        const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
        // A code other than 0, or an empty list, ends the request without calling back.
        if (code == 0 && !uris.isEmpty()) {
            const QUrl url(uris.first());
            // A URI that is not a local file is dropped, since the callback takes a local path.
            if (url.isLocalFile()) {
                m_chosen(url.toLocalFile());
            }
        }
        // Each request gets one Response, so the object removes itself after the first.
        deleteLater();
    }

private:
    std::function<void(const QString &)> m_chosen;
};

// The request's object path is known before the call, so that its answer cannot come before we listen.
QString requestPath(const QDBusConnection &bus, const QString &token) {
    // The bus's unique name loses its leading colon and its dots become underscores. For example,
    // ":1.42" with token quillmar7 gives /org/freedesktop/portal/desktop/request/1_42/quillmar7.
    QString sender = bus.baseService();
    sender.remove(0, 1).replace(u'.', u'_');
    return kPortalPath + QStringLiteral("/request/") + sender + u'/' + token;
}

QString parentWindow(QWidget *parent) {
    // X11 windows are named by id; other platforms would need an exported handle, which Qt 6.4 does not give.
    if (parent && parent->window()->windowHandle() && QGuiApplication::platformName() == QStringLiteral("xcb")) {
        // The window id in hex, e.g. 0x3a00007 gives "x11:3a00007".
        return QStringLiteral("x11:") + QString::number(parent->window()->winId(), 16);
    }
    // An empty string tells the portal there is no parent window.
    return QString();
}

}  // namespace

void askSaveFile(QWidget *parent, const QString &title, const QString &folder, const QString &name,
                 std::function<void(const QString &path)> chosen) {
    // guard becomes null if parent is destroyed.
    QPointer<QWidget> guard(parent);
    auto once = [guard, hadParent = parent != nullptr, chosen = std::move(chosen)](const QString &path) {
        // hadParent separates a call made without a parent, which always answers, from one whose
        // parent has since died.
        if (!hadParent || guard) {
            chosen(path);
        }
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Without a session bus there is no portal to ask.
        askWithQt(parent, title, folder, name, once);
        return;
    }
    // The random token makes each request's object path its own; e.g. generate() returning 123
    // gives quillmar123.
    const QString token = QStringLiteral("quillmar%1").arg(QRandomGenerator::global()->generate());
    auto *answer = new PortalAnswer(parent, once);
    // The string-based SLOT form is what this QDBusConnection::connect overload takes, which is
    // why PortalAnswer has Q_OBJECT and the moc file is included.
    bus.connect(kPortalService, requestPath(bus, token), kRequest, QStringLiteral("Response"), answer,
                SLOT(response(uint, QVariantMap)));

    QByteArray folderBytes = QFile::encodeName(folder);
    folderBytes.append('\0');  // the portal takes a NUL-terminated path
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("current_name"), name);
    options.insert(QStringLiteral("current_folder"), folderBytes);
    options.insert(QStringLiteral("modal"), true);
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kChooser, QStringLiteral("SaveFile"));
    // SaveFile's arguments in order: parent window, title, options.
    call << parentWindow(parent) << title << options;

    // The watcher is a child of answer, and the lambda's context is answer too. If answer is
    // destroyed with its parent first, the finished handler does not run.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), answer);
    QPointer<QWidget> owner(parent);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, answer,
                     [watcher, answer, owner, hadParent = parent != nullptr, title, folder, name, once] {
                         watcher->deleteLater();
                         if (!watcher->isError()) {
                             // A successful reply carries only the request handle.
                             return;  // the answer comes as the request's Response
                         }
                         // No portal, or one without a file chooser: Qt's dialog does it.
                         core::AppLogger(QStringLiteral("Dialogs"))
                             .info(QStringLiteral("No file-chooser portal; using the built-in dialog"));
                         // A failed call sends no Response, so the listener is removed here.
                         answer->deleteLater();
                         // owner is null once the parent is gone. A call that had a parent then
                         // opens no orphaned dialog.
                         if (!hadParent || owner) {
                             askWithQt(owner, title, folder, name, once);
                         }
                     });
}

}  // namespace qm::ui

#include "save_file_dialog.moc"
