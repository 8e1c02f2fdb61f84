// Submission through the fixture's real SMTP server (aiosmtpd delivering into Dovecot): what arrives in the
// recipients' mailboxes, over both kinds of TLS.

#include "data/mime/mime_composer.h"
#include "data/mime/mime_parser.h"
#include "data/mime/mime_text_reader.h"
#include "data/smtp/smtp_reply.h"
#include "data/smtp/smtp_sender.h"
#include "support/await.h"
#include "support/mail_stack.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace qm::data::smtp {
namespace {

using domain::ConnectionSecurity;
using test::MailStack;

// The delivered copy of the message whose subject holds `token`; empty when none arrived.
QByteArray delivered(const MailStack &stack, const QString &user, const QString &token) {
    // Delivery into the mailbox happens after the SMTP exchange ends, so the mailbox is polled
    // until the message appears or waitUntil stops; found stays empty in the latter case.
    QByteArray found;
    test::waitUntil([&] {
        for (const QByteArray &raw : stack.mailboxMessages(user, QStringLiteral("INBOX"))) {
            // The token is a UUID, so its Latin-1 bytes match the raw message directly.
            if (raw.contains(token.toLatin1())) {
                found = raw;
                return true;
            }
        }
        return false;
    });
    return found;
}

bool hasHeader(const QByteArray &raw, const char *name) {
    // The leading CRLF lets the first header match too, and cutting at the blank line keeps body
    // text out. If there is no blank line, left(-1) keeps the whole message.
    const QByteArray head = "\r\n" + raw.left(raw.indexOf("\r\n\r\n")).toLower();
    return head.contains("\r\n" + QByteArray(name).toLower() + ':');
}

TEST(SmtpSenderWithMailStack, DeliversAlternativesAndAttachmentWithoutBcc) {
    MailStack &stack = MailStack::shared();
    const auto alice = stack.user("alice");
    const auto bob = stack.user("bob");
    const auto carol = stack.user("carol");
    const SmtpSender sender(SmtpSettings{stack.sslConfiguration()});

    const struct {
        ConnectionSecurity security;
        quint16 port;
    } endpoints[] = {{ConnectionSecurity::starttls, stack.smtpStarttlsPort()},
                     {ConnectionSecurity::ssl, stack.smtpTlsPort()}};
    for (const auto &endpoint : endpoints) {
        SCOPED_TRACE(int(endpoint.security));
        // A fresh token per endpoint, so the second pass finds its own delivery, not the first
        // pass's copy.
        const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        domain::ComposeDraft draft;
        draft.to = {bob.email};
        draft.bcc = {carol.email};
        draft.subject = QStringLiteral(u"Quarterly figures — تقرير ") + token;
        // Lines starting with "." and a line holding only "." exercise dot-stuffing; unstuffed,
        // the lone "." would end the DATA phase early.
        draft.body = QStringLiteral(u"Hello Bob,\n.a line that starts with a dot\nمرحبا\n.\nBye");
        QByteArray binary;
        for (int i = 0; i < 70000; ++i) {
            // With an odd multiplier, every byte value comes up in each run of 256: 7, 38, 69, ...
            // A byte-exact match below therefore checks real binary transfer.
            binary.append(char((i * 31 + 7) % 256));
        }
        draft.attachments = {{QStringLiteral("figures.pdf"), std::make_shared<const QByteArray>(binary)}};
        const mime::OutgoingPart message = mime::mimeComposer.compose(draft, alice.email, QStringLiteral("Alice"));
        // The submission list keeps earlier sends, so the count taken beforehand picks out exactly
        // this one.
        const int submittedBefore = int(stack.smtpSubmissions().size());

        test::await(
            sender.send({stack.smtpHost(), endpoint.port, endpoint.security}, alice.email, alice.password, message));

        const auto submissions = stack.smtpSubmissions();
        ASSERT_EQ(submissions.size(), submittedBefore + 1);
        const auto &submission = submissions.last();
        EXPECT_EQ(submission.mailFrom, alice.email);
        // The Bcc address is in the envelope recipients even though the header is removed below.
        EXPECT_EQ(submission.rcptTos, (QStringList{bob.email, carol.email}));
        EXPECT_EQ(submission.authUser.toLower(), alice.email.toLower());
        // True for the STARTTLS port as well: the session was upgraded before authenticating.
        EXPECT_TRUE(submission.tls);

        // What the server received is the composed message, byte for byte, less its Bcc field.
        mime::OutgoingPart withoutBcc = message;
        withoutBcc.removeHeader("Bcc");
        EXPECT_EQ(submission.raw, withoutBcc.render());

        for (const QString &user : {bob.email, carol.email}) {
            SCOPED_TRACE(user.section(u'@', 0, 0).toStdString());
            const QByteArray raw = delivered(stack, user, token);
            ASSERT_FALSE(raw.isEmpty()) << "not delivered";
            const mime::MimeMessage parsed = mime::MimeParser::parse(raw);
            EXPECT_FALSE(hasHeader(raw, "Bcc"));
            // Both parts are compared with the composer's own rendering of the draft, so the round
            // trip through the server must be lossless.
            EXPECT_EQ(mime::MimeTextReader::plainText(parsed),
                      mime::MimeComposer::plainBody(draft, QStringLiteral("Alice")));
            EXPECT_EQ(mime::MimeTextReader::html(parsed), mime::MimeComposer::htmlBody(draft, QStringLiteral("Alice")));
            const auto attachments = mime::MimeTextReader::attachments(parsed);
            ASSERT_EQ(attachments.size(), 1);
            EXPECT_EQ(attachments[0].fileName, QStringLiteral("figures.pdf"));
            // The fetch id locates the part, so its transfer encoding can be undone before the
            // bytes are compared.
            const mime::MimePart *part = parsed.findPart(attachments[0].fetchId);
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(mime::MimeTextReader::contentBytes(*part), binary);
        }
    }
}

TEST(SmtpSenderWithMailStack, WrongPasswordIsRefusedByBothMechanisms) {
    MailStack &stack = MailStack::shared();
    const auto alice = stack.user("alice");
    domain::ComposeDraft draft;
    draft.to = {stack.user("bob").email};
    draft.subject = QStringLiteral("never delivered");
    const SmtpSender sender(SmtpSettings{stack.sslConfiguration()});
    const int submittedBefore = int(stack.smtpSubmissions().size());
    try {
        test::await(sender.send({stack.smtpHost(), stack.smtpTlsPort(), ConnectionSecurity::ssl}, alice.email,
                                alice.password + QStringLiteral("-wrong"),
                                mime::mimeComposer.compose(draft, alice.email, {})));
        FAIL() << "sent with a wrong password";
    } catch (const SmtpReplyFailure &e) {
        // 535 is the SMTP code for failed authentication; the sender raises it as
        // SmtpReplyFailure.
        EXPECT_EQ(e.code(), 535);
    }
    // A refused login leaves no submission recorded.
    EXPECT_EQ(stack.smtpSubmissions().size(), submittedBefore);
}

}  // namespace
}  // namespace qm::data::smtp
