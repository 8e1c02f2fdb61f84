#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QStringList>
#include <QTcpServer>

namespace qm::test {

// A plain HTTP server on loopback that counts every connection and records the path of every request: a
// picture for *.png, a style sheet for *.css, a font for *.woff, a small page for anything else.
class CountingHttpServer : public QObject {
    Q_OBJECT
public:
    CountingHttpServer();

    QString base() const;  // "http://127.0.0.1:<port>"
    int connections() const { return m_connections; }
    const QStringList &paths() const { return m_paths; }
    bool requested(const QString &path) const { return m_paths.contains(path); }

private:
    void accept();

    QTcpServer m_server;
    int m_connections = 0;
    QStringList m_paths;
    QHash<QObject *, QByteArray> m_buffers;
};

// A PNG of one colour, encoded.
QByteArray solidPng(int width, int height, QRgb color);

}  // namespace qm::test
