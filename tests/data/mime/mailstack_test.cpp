// A composed message as Dovecot sees it: accepted by IMAP APPEND, and numbered the way our parser numbers it.

#include "data/mime/mime_composer.h"
#include "data/mime/mime_parser.h"
#include "data/mime/mime_text_reader.h"
#include "data/mime/transfer_encoding.h"
#include "harness/line_client.h"
#include "support/mail_stack.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

namespace qm::data::mime {
namespace {

using test::LineClient;
using test::MailStack;

QByteArray quoted(const QString &text) {
    return '"' + text.toUtf8() + '"';
}

// Sends a tagged command and reads every line up to the tagged reply, empty lines of literals included.
QList<QByteArray> imapCommand(LineClient &client, const QByteArray &tag, const QByteArray &command) {
    client.send(tag + ' ' + command);
    QList<QByteArray> lines;
    int silent = 0;
    while (silent < 3) {
        const QByteArray line = client.readLine();
        silent = line.isEmpty() ? silent + 1 : 0;
        lines.append(line);
        if (line.startsWith(tag + ' ')) {
            break;
        }
    }
    return lines;
}

// The literal of a one-item FETCH response: the n bytes announced by its "{n}".
QByteArray literalOf(const QList<QByteArray> &lines) {
    QByteArray joined;
    qsizetype size = -1;
    for (const auto &line : lines) {
        if (size < 0) {
            if (line.startsWith("* ") && line.endsWith('}')) {
                size = line.mid(line.lastIndexOf('{') + 1).chopped(1).toLongLong();
            }
            continue;
        }
        joined += line + "\r\n";
    }
    return joined.left(std::max<qsizetype>(size, 0));
}

TEST(MimeComposerWithDovecot, AppendedMessageKeepsItsPartsAndNumbers) {
    MailStack &stack = MailStack::shared();
    domain::ComposeDraft draft;
    draft.to = {stack.user("bob").email};
    draft.bcc = {stack.user("carol").email};
    draft.subject = QStringLiteral(u"تقرير — quarterly report ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    draft.body = QStringLiteral(u"مرحبا\nNumbers attached.\nhttps://example.com/") + QString(100, u'q');
    QByteArray binary;
    for (int i = 0; i < 20000; ++i) {
        binary.append(char(i * 13 % 256));
    }
    draft.attachments = {
        {QStringLiteral("numbers.xlsx"), std::make_shared<const QByteArray>(binary)},
        {QStringLiteral(u"ملاحظات \"أخيرة\".txt"), std::make_shared<const QByteArray>(QStringLiteral(u"نص").toUtf8())}};
    const QByteArray raw = mimeComposer.compose(draft, stack.user("alice").email, QStringLiteral("Alice")).render();

    LineClient client(stack.sslConfiguration());
    ASSERT_TRUE(client.connectTls(stack.imapHost(), stack.imapTlsPort()));
    ASSERT_TRUE(client.readLine().startsWith("* OK"));
    const auto alice = stack.user("alice");
    ASSERT_TRUE(
        client.imap("a1", "LOGIN " + quoted(alice.email) + ' ' + quoted(alice.password)).last().startsWith("a1 OK"));

    client.send("a2 APPEND \"Sent\" (\\Seen) {" + QByteArray::number(raw.size()) + '}');
    ASSERT_TRUE(client.readLine().startsWith("+"));
    client.send(raw);  // the literal, then the CRLF that ends the command
    QByteArray reply = client.readLine();
    while (!reply.isEmpty() && !reply.startsWith("a2 ")) {
        reply = client.readLine();
    }
    ASSERT_TRUE(reply.startsWith("a2 OK")) << reply.constData();

    // Dovecot stores the bytes as sent.
    const QList<QByteArray> stored = stack.mailboxMessages("alice", "Sent");
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored.last(), raw);

    // Each attachment's part number fetches, from Dovecot, the part our parser found under it.
    const MimeMessage parsed = MimeParser::parse(raw);
    const QList<domain::MailAttachment> attachments = MimeTextReader::attachments(parsed);
    ASSERT_EQ(attachments.size(), 2);
    ASSERT_TRUE(client.imap("a3", "SELECT \"Sent\"").last().startsWith("a3 OK"));
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(attachments[i].fileName, draft.attachments[i].name);
        const QByteArray id = attachments[i].fetchId.toLatin1();
        const auto body = imapCommand(client, "b" + QByteArray::number(i), "FETCH * (BODY.PEEK[" + id + "])");
        ASSERT_TRUE(body.last().contains(" OK"));
        EXPECT_EQ(decodeBase64Lenient(literalOf(body)), *draft.attachments[i].bytes);
    }
    const auto text = imapCommand(client, "c1", "FETCH * (BODY.PEEK[1.1])");
    EXPECT_EQ(literalOf(text), parsed.findPart(u"1.1")->body().toByteArray());
    client.imap("z", "LOGOUT");
}

// Every corpus message, appended to Dovecot: each numbered part our parser finds is, byte for byte, the part
// Dovecot returns for that number (bare-LF messages come back with CRLF, so both sides are compared in LF).
TEST(MimeParserWithDovecot, CorpusPartNumbersMatchTheServer) {
    MailStack &stack = MailStack::shared();
    LineClient client(stack.sslConfiguration());
    ASSERT_TRUE(client.connectTls(stack.imapHost(), stack.imapTlsPort()));
    ASSERT_TRUE(client.readLine().startsWith("* OK"));
    const auto carol = stack.user("carol");
    ASSERT_TRUE(
        client.imap("a1", "LOGIN " + quoted(carol.email) + ' ' + quoted(carol.password)).last().startsWith("a1 OK"));
    const QString folder = QStringLiteral("Corpus") + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_TRUE(client.imap("a2", "CREATE " + quoted(folder)).last().startsWith("a2 OK"));

    const QDir dir(QStringLiteral(QM_TEST_SOURCE_DIR "/tests/data/mime/corpus"));
    const QStringList files = dir.entryList({"*.eml"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    for (const auto &file : files) {
        QFile input(dir.filePath(file));
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        const QByteArray raw = input.readAll();
        client.send("b1 APPEND " + quoted(folder) + " {" + QByteArray::number(raw.size()) + '}');
        ASSERT_TRUE(client.readLine().startsWith("+"));
        client.send(raw);
        QByteArray reply = client.readLine();
        while (!reply.isEmpty() && !reply.startsWith("b1 ")) {
            reply = client.readLine();
        }
        ASSERT_TRUE(reply.startsWith("b1 OK")) << file.toStdString();
    }
    ASSERT_TRUE(imapCommand(client, "a3", "SELECT " + quoted(folder)).last().startsWith("a3 OK"));

    const auto lf = [](QByteArray bytes) { return bytes.replace("\r\n", "\n"); };
    for (qsizetype m = 0; m < files.size(); ++m) {
        SCOPED_TRACE(files[m].toStdString());
        QFile input(dir.filePath(files[m]));
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        const MimeMessage parsed = MimeParser::parse(input.readAll());
        QList<const MimePart *> parts;
        std::function<void(const MimePart &)> collect = [&](const MimePart &part) {
            if (!part.partNumber().endsWith(QStringLiteral("TEXT"))) {
                parts.append(&part);
            }
            for (const auto &child : part.children()) {
                collect(child);
            }
        };
        collect(parsed.root());
        for (const MimePart *part : parts) {
            SCOPED_TRACE(part->partNumber().toStdString());
            const auto lines = imapCommand(
                client, "c1",
                "FETCH " + QByteArray::number(m + 1) + " (BODY.PEEK[" + part->partNumber().toLatin1() + "])");
            ASSERT_TRUE(lines.last().startsWith("c1 OK"));
            QByteArray server = lf(literalOf(lines));
            // Dovecot counts the line break after a nested multipart's closing delimiter into that part;
            // by RFC 2046 it belongs to the enclosing delimiter.
            if (part->isMultipart() && server.endsWith('\n')) {
                server.chop(1);
            }
            EXPECT_EQ(server, lf(part->body().toByteArray()));
        }
    }
    imapCommand(client, "a4", "DELETE " + quoted(folder));
    client.imap("z", "LOGOUT");
}

}  // namespace
}  // namespace qm::data::mime
