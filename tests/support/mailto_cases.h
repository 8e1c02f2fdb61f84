/*
 * Holds mailto links paired with the To, Cc, Bcc, subject and body the composer must show for
 * each, plus helpers a test applies to every case. A test walks mailtoCases() and asks
 * opensComposer() whether a composer is expected at all. For each composer that opens, it passes
 * the shown draft to expectFieldsOf(), which strips any signature through writtenBody() before
 * comparing the body and also requires that no attachment was added.
 */
#pragma once

// mailto links and the composer fields each must give, for every way a link reaches the client: clicked in a
// mail, or on the command line of a second start. Addresses are as the composer shows them.

#include "domain/models/compose_draft.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace qm::test {

// An empty list or string means the composer must leave that field empty, and `name` is the label
// the test reports for the case.
struct MailtoCase {
    const char *name;
    QString link;
    QStringList to;
    QStringList cc;
    QStringList bcc;
    QString subject;
    QString body;
};

// Builds a fresh vector on every call. The two length cases sit on either side of the 128 KiB
// limit in opensComposer(): 31 + 2000 + 6 + 120000 = 122037 units stays under 131072, so that link
// opens and is expected cut to 998 and 100000, while 28 + 140000 = 140028 is over and expects
// nothing.
inline std::vector<MailtoCase> mailtoCases() {
    // Named once so that the percent-encoded case and the written-out case are compared with
    // identical text.
    const QString arabicSubject = QStringLiteral("مرحبا بالعالم");
    const QString arabicBody = QStringLiteral("السلام عليكم\nكيف الحال؟");
    return {
        {"ordinary",
         QStringLiteral("mailto:sam@example.org?subject=Lunch&body=At%20noon"),
         {QStringLiteral("sam@example.org")},
         {},
         {},
         QStringLiteral("Lunch"),
         QStringLiteral("At noon")},
        {"scheme in capitals, no fields",
         QStringLiteral("MAILTO:sam@example.org"),
         {QStringLiteral("sam@example.org")},
         {},
         {},
         {},
         {}},
        {"empty", QStringLiteral("mailto:"), {}, {}, {}, {}, {}},
        {"encoded delimiters stay in their field",
         QStringLiteral("mailto:sam@example.org?subject=Q%26A%3F%20a%3Db&body=50%25%20off%2B%23tag"),
         {QStringLiteral("sam@example.org")},
         {},
         {},
         QStringLiteral("Q&A? a=b"),
         QStringLiteral("50% off+#tag")},
        {"plus is a plus, a bad escape stays",
         QStringLiteral("mailto:a+b@example.org?subject=1+1%zz%4"),
         {QStringLiteral("a+b@example.org")},
         {},
         {},
         QStringLiteral("1+1%zz%4"),
         {}},
        {"Arabic subject and body",
         QStringLiteral("mailto:sam@example.org?subject=%D9%85%D8%B1%D8%AD%D8%A8%D8%A7%20%D8%A8%D8%A7%D9%84%D8%B9"
                        "%D8%A7%D9%84%D9%85&body=%D8%A7%D9%84%D8%B3%D9%84%D8%A7%D9%85%20%D8%B9%D9%84%D9%8A%D9%83"
                        "%D9%85%0D%0A%D9%83%D9%8A%D9%81%20%D8%A7%D9%84%D8%AD%D8%A7%D9%84%D8%9F"),
         {QStringLiteral("sam@example.org")},
         {},
         {},
         arabicSubject,
         arabicBody},
        {"Arabic written out, not encoded",
         QStringLiteral("mailto:sam@example.org?subject=") + arabicSubject,
         {QStringLiteral("sam@example.org")},
         {},
         {},
         arabicSubject,
         {}},
        {"several recipients in every field",
         QStringLiteral("mailto:a@example.org,b@example.org?to=c@example.org%2Cd@example.org&cc=e@example.org"
                        "&CC=f@example.org&bcc=g@example.org,h@example.org&Subject=Team"),
         {QStringLiteral("a@example.org"), QStringLiteral("b@example.org"), QStringLiteral("c@example.org"),
          QStringLiteral("d@example.org")},
         {QStringLiteral("e@example.org"), QStringLiteral("f@example.org")},
         {QStringLiteral("g@example.org"), QStringLiteral("h@example.org")},
         QStringLiteral("Team"),
         {}},
        {"a name and angle brackets give the address",
         QStringLiteral("mailto:Sam%20Lee%20%3Csam@example.org%3E"),
         {QStringLiteral("sam@example.org")},
         {},
         {},
         {},
         {}},
        {"line breaks in the subject are no new header",
         QStringLiteral("mailto:sam@example.org?subject=Hi%0D%0ABcc:%20spy@evil.example%0AX-Evil:%201"),
         {QStringLiteral("sam@example.org")},
         {},
         {},
         QStringLiteral("Hi  Bcc: spy@evil.example X-Evil: 1"),
         {}},
        {"line breaks in an address drop it",
         QStringLiteral("mailto:sam@example.org%0D%0ABcc:spy@evil.example?cc=ok@example.org%0Aspy@evil.example"),
         {},
         {},
         {},
         {},
         {}},
        {"line breaks in the body stay, as line feeds",
         QStringLiteral("mailto:sam@example.org?body=one%0D%0Atwo%0Dthree%0Afour%00five%09tab"),
         {QStringLiteral("sam@example.org")},
         {},
         {},
         {},
         QStringLiteral("one\ntwo\nthree\nfourfive\ttab")},
        {"attach and attachment are dropped",
         QStringLiteral("mailto:sam@example.org?attach=/etc/passwd&subject=x&ATTACHMENT=%2Fhome%2Fme%2F.ssh%2Fid_rsa"
                        "&Attach=file:///C:/Users/me/secret.docx"),
         {QStringLiteral("sam@example.org")},
         {},
         {},
         QStringLiteral("x"),
         {}},
        {"sender fields and other headers are dropped",
         QStringLiteral("mailto:sam@example.org?from=boss@example.org&sender=boss@example.org&reply-to=spy@evil"
                        ".example&X-Mailer=x&references=%3Ca@b%3E&body=ok"),
         {QStringLiteral("sam@example.org")},
         {},
         {},
         {},
         QStringLiteral("ok")},
        {"an address carrying a field is dropped",
         QStringLiteral("mailto:sam@example.org%3Fattach%3D%2Fetc%2Fpasswd,ok@example.org?cc=x@example.org%26attach"
                        "%3D%2Fetc%2Fshadow&bcc=y@example.org?attachment=a"),
         {QStringLiteral("ok@example.org")},
         {},
         {},
         {},
         {}},
        {"only the first subject and body count",
         QStringLiteral("mailto:sam@example.org?subject=first&subject=second&body=one&body=two"),
         {QStringLiteral("sam@example.org")},
         {},
         {},
         QStringLiteral("first"),
         QStringLiteral("one")},
        {"not an address",
         QStringLiteral("mailto:not-an-address?to=%22quoted%20part%22@example.org&cc=@example.org"),
         {},
         {},
         {},
         {},
         {}},
        {"invalid UTF-8 is replaced",
         QStringLiteral("mailto:sam@example.org?subject=caf%E9%20%C3%A9%FF&body=%F0%9F%98%80%ED%A0%80"),
         {QStringLiteral("sam@example.org")},
         {},
         {},
         QStringLiteral("caf\uFFFD \u00e9\uFFFD"),
         QStringLiteral("\U0001F600\uFFFD\uFFFD\uFFFD")},
        {"over-long subject and body are cut",
         QStringLiteral("mailto:sam@example.org?subject=") + QString(2000, u's') + QStringLiteral("&body=") +
             QString(120'000, u'b'),
         {QStringLiteral("sam@example.org")},
         {},
         {},
         QString(998, u's'),
         QString(100'000, u'b')},
        {"over-long link opens nothing",
         QStringLiteral("mailto:sam@example.org?body=") + QString(140'000, u'b'),
         {},
         {},
         {},
         {},
         {}},
    };
}

// Whether the case opens a composer at all.
inline bool opensComposer(const MailtoCase &c) {
    // The limit counts QString units, 128 * 1024 = 131072, over the whole link including "mailto:"
    // and every field, not just the body.
    return c.link.size() <= 128 * 1024;
}

// The body without the signature the composer shows under what the link wrote.
inline QString writtenBody(const domain::ComposeDraft &shown) {
    // lastIndexOf takes the last "\n\n-- \n", so a separator that the link wrote into its own body
    // stays in place, and only a draft with signatureInBody is cut. For example "Hi\n\n-- \nSam"
    // gives "Hi", while with the flag unset the body is returned whole.
    const qsizetype signature = shown.signatureInBody ? shown.body.lastIndexOf(QStringLiteral("\n\n-- \n")) : -1;
    return signature >= 0 ? shown.body.left(signature) : shown.body;
}

// The composer a case opened shows exactly the case's fields, and never a file.
inline void expectFieldsOf(const MailtoCase &c, const domain::ComposeDraft &shown) {
    // QStringList equality depends on order, so recipients must appear in link order: path
    // addresses first, then to=, as in the several-recipients case.
    EXPECT_EQ(shown.to, c.to);
    EXPECT_EQ(shown.cc, c.cc);
    EXPECT_EQ(shown.bcc, c.bcc);
    EXPECT_EQ(shown.subject, c.subject);
    EXPECT_EQ(writtenBody(shown), c.body);
    // Checked for every case, including those whose links carry attach or attachment fields.
    EXPECT_TRUE(shown.attachments.isEmpty());
}

}  // namespace qm::test
