/*
 * Keeps one client per folder. claim() takes a lock file in the folder; the winner listens on a
 * local socket named from that same folder, and a loser sends its arguments there and returns
 * false. Arguments cross the socket as NUL-ended UTF-8 strings through encode() and decode().
 * accept() gathers each connection's bytes until it closes, then emits activated().
 */
#include "desktop/instance/single_instance.h"

#include "core/logging/app_logger.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace qm::desktop {

namespace {

const core::AppLogger log{QStringLiteral("SingleInstance")};

QString defaultFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

// Arguments travel as UTF-8, each ended by a NUL byte (an argument cannot contain one).
QByteArray encode(const QStringList &arguments) {
    QByteArray bytes;
    for (const QString &argument : arguments) {
        bytes += argument.toUtf8();
        bytes += '\0';
    }
    return bytes;
}

QStringList decode(const QByteArray &bytes) {
    QStringList arguments;
    qsizetype start = 0;
    // Each NUL ends one argument: "a\0b\0" gives ["a", "b"], bytes after the last NUL are dropped,
    // and an empty array gives an empty list.
    for (qsizetype end = bytes.indexOf('\0'); end >= 0; end = bytes.indexOf('\0', start)) {
        arguments.append(QString::fromUtf8(bytes.mid(start, end - start)));
        start = end + 1;
    }
    return arguments;
}

}  // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent), m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

QString SingleInstance::socketName() const {
#ifdef Q_OS_WIN
    // A named pipe: one per user and folder.
    return QStringLiteral("quillmar-mail-") +
           QString::fromLatin1(
               QCryptographicHash::hash(m_folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
#else
    // Elsewhere the socket is a file inside the folder, so the lock and the socket share one
    // place.
    return QDir(m_folder).filePath(QStringLiteral("quillmar-mail.socket"));
#endif
}

bool SingleInstance::claim(const QStringList &arguments) {
    // The lock is held as long as m_lock lives, so the claim lasts as long as this object.
    m_lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(QStringLiteral("quillmar-mail.lock")));
    // A lock left by a process that died is taken over at once.
    if (m_lock->tryLock(0)) {
        // Clears a socket that a dead run may have left under the same name, which would otherwise
        // make listen() fail.
        QLocalServer::removeServer(socketName());
        m_server = new QLocalServer(this);
        // UserAccessOption lets only the same user connect.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
        // A failed listen still returns true: this process runs, but later starts cannot hand
        // their arguments over.
        if (!m_server->listen(socketName()))
            log.info(QStringLiteral("Not listening for later starts"));
        return true;
    }
    // A local connection completes or fails at once: no event loop is needed, nothing blocks.
    QLocalSocket socket;
    socket.connectToServer(socketName());
    if (socket.state() == QLocalSocket::ConnectedState) {
        socket.write(encode(arguments));
        socket.flush();
        socket.disconnectFromServer();
    } else {
        log.info(QStringLiteral("The running client did not take the arguments"));
    }
    return false;
}

void SingleInstance::accept() {
    // Drains every pending connection; each one gets its own buffer, shared by both handlers
    // below.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] { *buffer += socket->readAll(); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            socket->deleteLater();
            Q_EMIT activated(decode(*buffer));
        });
        // A client that already wrote and closed before being taken is read and handled here at
        // once.
        if (socket->state() != QLocalSocket::ConnectedState) {
            *buffer += socket->readAll();
            socket->deleteLater();
            Q_EMIT activated(decode(*buffer));
        }
    }
}

}  // namespace qm::desktop
