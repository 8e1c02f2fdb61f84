/*
 * Runs a tiny HTTP server on loopback, one request per connection. accept counts each connection,
 * buffers a socket's bytes until the blank line that ends the headers, records the path, answers
 * by file extension and then closes. solidPng encodes the pictures it serves.
 */
#include "counting_http_server.h"

#include <QBuffer>
#include <QImage>
#include <QTcpSocket>

namespace qm::test {

QByteArray solidPng(int width, int height, QRgb color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

CountingHttpServer::CountingHttpServer() {
    // Port 0 lets the system pick a free port; base() reads it back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &CountingHttpServer::accept);
}

QString CountingHttpServer::base() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void CountingHttpServer::accept() {
    // One signal can stand for several waiting connections, so all of them are taken.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_connections;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            QByteArray &buffer = m_buffers[socket];
            buffer += socket->readAll();
            // The headers can arrive in pieces; until the blank line is seen, the bytes wait in
            // the buffer.
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            // For "GET /img.png HTTP/1.1", the second field is "/img.png"; a request line without
            // one records an empty path.
            const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
            m_buffers.remove(socket);
            const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
            m_paths.append(path);
            QByteArray type = "text/html";
            QByteArray body = "<p>remote</p>";
            if (path.endsWith(u".png")) {
                type = "image/png";
                body = solidPng(4, 4, qRgb(0, 0, 255));
            } else if (path.endsWith(u".css")) {
                type = "text/css";
                body = "p{color:blue}";
            } else if (path.endsWith(u".woff")) {
                type = "font/woff";
                body = "";
            }
            // With Connection: close and the disconnect, no connection serves a second request.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    }
}

}  // namespace qm::test
