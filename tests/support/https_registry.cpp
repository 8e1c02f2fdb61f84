/*
 * Starts a Python HTTPS server as a child process and drives it with one JSON line per command on
 * stdin and one answer line on stdout. The constructor passes TLS files, listen address and names
 * as arguments, then blocks for a first line reporting host, port, CA file and introspection URL.
 * Each later call writes a compact JSON command and blocks for one answer, throwing
 * std::runtime_error unless the answer has ok set to true.
 */
#include "support/https_registry.h"

#include "support/mail_stack.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>

#include <stdexcept>

namespace qm::test {

namespace {

// These limits apply to QProcess's blocking waits, which do not spin the event loop for other
// objects.
constexpr int kStartTimeoutMs = 20'000;
constexpr int kCommandTimeoutMs = 10'000;

[[noreturn]] void failWith(const QString &what) {
    throw std::runtime_error(("https registry: " + what).toStdString());
}

QString scriptPath() {
    return QStringLiteral(QM_TEST_SOURCE_DIR "/tests/support/https_registry.py");
}

QMap<QString, QString> toMap(const QJsonObject &object) {
    QMap<QString, QString> map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

}  // namespace

HttpsRegistry::TlsFiles HttpsRegistry::mailStackTls() {
    auto &stack = MailStack::shared();
    // Points the registry at the mail stack's server certificate, key and CA file.
    return {stack.dir() + "/tls/server.crt", stack.dir() + "/tls/server.key", stack.caFile()};
}

HttpsRegistry::HttpsRegistry(std::optional<TlsFiles> tls, HttpsListen listen) {
    if (!m_dir.isValid()) {
        failWith("no temporary folder");
    }
    QStringList args{scriptPath(), "--dir", m_dir.path()};
    if (tls) {
        args << "--cert" << tls->certificate << "--key" << tls->key << "--ca" << tls->ca;
    }
    args << "--host" << listen.host << "--port" << QString::number(listen.port);
    if (!listen.names.isEmpty()) {
        args << "--names" << listen.names.join(',');
    }
    // Separate channels keep stderr out of the JSON read from stdout; stderr is read only to
    // explain a missing start report.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral("python3"), args);
    if (!m_process.waitForStarted(kStartTimeoutMs)) {
        failWith("python3 did not start");
    }
    // Waits for a whole line, since the report can arrive over several reads.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(kStartTimeoutMs)) {
            failWith("no start report: " + QString::fromUtf8(m_process.readAllStandardError()).trimmed());
        }
    }
    const QJsonObject report = QJsonDocument::fromJson(m_process.readLine()).object();
    m_host = report["host"].toString();
    m_port = quint16(report["port"].toInt());
    m_caFile = report["ca"].toString();
    m_introspectionUrl = report["introspection"].toString();
    // A port of 0 or an empty CA path is taken as a missing or non-JSON report.
    if (m_port == 0 || m_caFile.isEmpty()) {
        failWith("unreadable start report");
    }
}

HttpsRegistry::~HttpsRegistry() {
    // The process gets the end of stdin and two seconds to exit before it is killed.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(2000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

QString HttpsRegistry::origin() const {
    return QStringLiteral("https://%1:%2").arg(m_host).arg(m_port);
}

QString HttpsRegistry::baseUrl() const {
    return origin() + QStringLiteral("/api/v1");
}

QSslConfiguration HttpsRegistry::sslConfiguration() const {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    const auto certs = QSslCertificate::fromPath(m_caFile, QSsl::Pem);
    // Throws instead of returning a configuration with no CA certificates from the file.
    if (certs.isEmpty()) {
        failWith("CA certificate unreadable");
    }
    config.setCaCertificates(certs);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}

// Commands are strictly one at a time: each answer is taken as the next stdout line, so every
// command must have its answer read here before the next is written.
QByteArray HttpsRegistry::command(const QByteArray &json) const {
    m_process.write(json + '\n');
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(kCommandTimeoutMs)) {
            failWith("no answer to a command");
        }
    }
    const QByteArray answer = m_process.readLine();
    if (!QJsonDocument::fromJson(answer).object()["ok"].toBool()) {
        failWith("command refused: " + QString::fromUtf8(answer).trimmed());
    }
    return answer;
}

void HttpsRegistry::route(const QString &path, const HttpsRoute &route) {
    QJsonObject headers;
    for (auto it = route.headers.begin(); it != route.headers.end(); ++it) {
        headers.insert(it.key(), it.value());
    }
    QJsonObject cmd{{"cmd", "route"},
                    {"path", path},
                    {"status", route.status},
                    {"body64", QString::fromLatin1(route.body.toBase64())},
                    {"headers", headers},
                    {"delay", route.delaySeconds},
                    {"stall", route.stallSeconds}};
    // stallAfter is left out of the command when it is unset.
    if (route.stallAfter) {
        cmd.insert("stallAfter", *route.stallAfter);
    }
    command(QJsonDocument(cmd).toJson(QJsonDocument::Compact));
}

void HttpsRegistry::clear() {
    command(R"({"cmd":"clear"})");
}

void HttpsRegistry::oauth(bool deny, int expiresIn, bool revoke, bool revokeAccess) {
    const QJsonObject cmd{
        {"cmd", "oauth"}, {"deny", deny}, {"expiresIn", expiresIn}, {"revoke", revoke}, {"revokeAccess", revokeAccess}};
    command(QJsonDocument(cmd).toJson(QJsonDocument::Compact));
}

QList<HttpsRequest> HttpsRegistry::requests() const {
    const QJsonObject answer = QJsonDocument::fromJson(command(R"({"cmd":"log"})")).object();
    QList<HttpsRequest> list;
    // Header values that are not JSON strings become empty strings through toMap.
    for (const QJsonValue &r : answer["requests"].toArray()) {
        list.append(
            {r["method"].toString(), r["path"].toString(), r["query"].toString(), toMap(r["headers"].toObject())});
    }
    return list;
}

// Compares paths exactly; the query is a separate field and plays no part here.
QList<HttpsRequest> HttpsRegistry::requestsTo(const QString &path) const {
    QList<HttpsRequest> list;
    for (const auto &r : requests()) {
        if (r.path == path) {
            list.append(r);
        }
    }
    return list;
}

}  // namespace qm::test
