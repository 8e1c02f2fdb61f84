#include "l10n/app_localizations.h"
#include "core/errors/errors.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace qm::l10n;

namespace {

const AppLocalizations &en = AppLocalizations::of(Language::en);
const AppLocalizations &ar = AppLocalizations::of(Language::ar);

bool hasArabicLetter(const QString &text) {
    static const QRegularExpression arabic(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
    return text.contains(arabic);
}

TEST(AppLocalizations, EveryFixedTextExistsInBothLanguages) {
    const auto texts = AppLocalizations::fixedTexts();
    // With the 6 parameterised texts: the 108 texts of the interface, the missing-keyring line, the back control of
    // the reading page, the attachment menu, its failure and its refusal of a program, the tray's sending-before-quit
    // line, the notice of a send whose answer was lost, the sixteen texts of servers set up by hand, the four of
    // signing in in the browser, the two of servers named outside the domain, the notice of a message read only in
    // part, the seven of the default mail program, the four of moving conversations to a folder, "You" on one's own
    // messages, the sign-out question, the fifteen of the keyboard shortcuts and printing, and the four that screen
    // readers say (a row's unread and attachment states, the conversation pane, the message body), and the nine of
    // outgoing mail, files still loading and the dead ends mended, and the six of the mail kept on this computer.
    ASSERT_EQ(texts.size(), 184u);

    QSet<QString> names;
    for (const auto &entry : texts) {
        SCOPED_TRACE(entry.name);
        names.insert(QString::fromLatin1(entry.name));
        const QString english = (en.*entry.text)();
        const QString arabic = (ar.*entry.text)();
        EXPECT_FALSE(english.trimmed().isEmpty());
        EXPECT_FALSE(arabic.trimmed().isEmpty());
        EXPECT_NE(english, arabic);
        EXPECT_FALSE(hasArabicLetter(english)) << "English text carries Arabic";
        EXPECT_TRUE(hasArabicLetter(arabic)) << "Arabic text is not in Arabic";
        // The product name is translated wherever it appears.
        EXPECT_EQ(english.contains(QStringLiteral("Quillmar Mail")), arabic.contains(QStringLiteral("بريد كويلمار")));
        EXPECT_FALSE(arabic.contains(QStringLiteral("Quillmar")));
    }
    EXPECT_EQ(names.size(), 184);
}

TEST(AppLocalizations, PairsThatAreEasyToMixUp) {
    using Text = QString (AppLocalizations::*)() const;
    struct Case {
        const char *name;
        Text text;
        QString english;
        QString arabic;
    };
    const std::vector<Case> cases = {
        // The action and the folder share the English word, not the Arabic one.
        {"archive action", &AppLocalizations::actionArchive, "Archive", QStringLiteral("أرشفة")},
        {"archive folder", &AppLocalizations::folderArchive, "Archive", QStringLiteral("الأرشيف")},
        // Arabic names the mirrored hand movement.
        {"swipe right", &AppLocalizations::swipeRight, "Swipe right", QStringLiteral("اسحب لليسار")},
        {"swipe left", &AppLocalizations::swipeLeft, "Swipe left", QStringLiteral("اسحب لليمين")},
        {"sent folder", &AppLocalizations::folderSent, "Sent", QStringLiteral("المرسلة")},
        {"junk folder", &AppLocalizations::folderSpam, "Spam", QStringLiteral("البريد العشوائي")},
        // The maker's domain is appended to this one.
        {"footer prefix keeps its space", &AppLocalizations::poweredBy, "Powered by ", QStringLiteral("مقدَّم من ")},
        {"one ellipsis character", &AppLocalizations::signingIn, QStringLiteral("Signing in…"),
         QStringLiteral("جارٍ تسجيل الدخول…")},
        {"reply prefix", &AppLocalizations::replyPrefix, "Re:", QStringLiteral("رد:")},
        {"forward prefix", &AppLocalizations::forwardPrefix, "Fwd:", QStringLiteral("إعادة توجيه:")},
        {"title", &AppLocalizations::appTitle, "Quillmar Mail", QStringLiteral("بريد كويلمار")},
        {"signature", &AppLocalizations::defaultSignature, "Sent with Quillmar Mail",
         QStringLiteral("أُرسلت عبر بريد كويلمار")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ((en.*c.text)(), c.english) << c.name;
        EXPECT_EQ((ar.*c.text)(), c.arabic) << c.name;
    }
}

TEST(AppLocalizations, ParameterisedTexts) {
    // "%1" and quotes in a value must come through untouched: values are inserted, never interpreted.
    const QString from = QStringLiteral("\"Ann %1\" <ann@example.org>");
    struct Case {
        const char *name;
        std::function<QString(const AppLocalizations &)> render;
        QString english;
        QString arabic;
    };
    const std::vector<Case> cases = {
        {"forward header",
         [&](const AppLocalizations &t) { return t.forwardHeader(from, "D", "S %2", "bo@example.org"); },
         "---------- Forwarded message ----------\nFrom: " + from + "\nDate: D\nSubject: S %2\nTo: bo@example.org",
         QStringLiteral("---------- رسالة معاد توجيهها ----------\nمن: ") + from +
             QStringLiteral("\nالتاريخ: D\nالموضوع: S %2\nإلى: bo@example.org")},
        {"forward header with nobody in To keeps the label",
         [](const AppLocalizations &t) { return t.forwardHeader("a", "b", "c", ""); },
         "---------- Forwarded message ----------\nFrom: a\nDate: b\nSubject: c\nTo: ",
         QStringLiteral("---------- رسالة معاد توجيهها ----------\nمن: a\nالتاريخ: b\nالموضوع: c\nإلى: ")},
        {"reply attribution", [&](const AppLocalizations &t) { return t.wroteHeader("Tue 14:05", from); },
         "On Tue 14:05, " + from + " wrote:", QStringLiteral("في Tue 14:05، كتب ") + from + QStringLiteral(":")},
        {"tray count in digits 0-9", [](const AppLocalizations &t) { return t.trayNewCount(12); }, "12 new",
         QStringLiteral("12 جديدة")},
        {"notification title", [](const AppLocalizations &t) { return t.newEmailsTitle(3); }, "3 new emails",
         QStringLiteral("3 رسائل جديدة")},
        {"invalid address", [](const AppLocalizations &t) { return t.invalidAddress("x@"); },
         "This address isn't valid: x@", QStringLiteral("هذا العنوان غير صحيح: x@")},
        // Arabic puts the version after the word for version, not after the product name.
        {"update offer", [](const AppLocalizations &t) { return t.updateAvailable("0.8.0"); },
         "Quillmar Mail 0.8.0 is available.", QStringLiteral("الإصدار 0.8.0 من بريد كويلمار متاح.")},
        {"update offer without a release", [](const AppLocalizations &t) { return t.updateAvailable(""); },
         "Quillmar Mail  is available.", QStringLiteral("الإصدار  من بريد كويلمار متاح.")},
        // Arabic counts: a dual for two, the plural from three to ten, the singular noun from eleven on.
        {"two selected", [](const AppLocalizations &t) { return t.conversationsSelected(2); },
         "2 conversations selected", QStringLiteral("محادثتان محددتان")},
        {"ten archived", [](const AppLocalizations &t) { return t.conversationsArchived(10); },
         "10 conversations archived.", QStringLiteral("تمت أرشفة 10 محادثات.")},
        {"eleven deleted", [](const AppLocalizations &t) { return t.conversationsDeleted(11); },
         "11 conversations deleted.", QStringLiteral("تم حذف 11 محادثة.")},
        {"one archived is the fixed text", [](const AppLocalizations &t) { return t.conversationsArchived(1); },
         "Conversation archived.", QStringLiteral("تمت أرشفة المحادثة.")},
        {"one moved", [](const AppLocalizations &t) { return t.conversationsMoved(1, "Projects"); },
         "Conversation moved to Projects.", QStringLiteral("تم نقل المحادثة إلى Projects.")},
        {"three moved", [](const AppLocalizations &t) { return t.conversationsMoved(3, "Receipts"); },
         "3 conversations moved to Receipts.", QStringLiteral("تم نقل 3 محادثات إلى Receipts.")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.render(en), c.english) << c.name;
        EXPECT_EQ(c.render(ar), c.arabic) << c.name;
    }
}

TEST(AppLocalizations, LookupByLanguage) {
    EXPECT_EQ(AppLocalizations::of(Language::ar).language(), Language::ar);
    EXPECT_EQ(AppLocalizations::of(Language::en).language(), Language::en);
    EXPECT_EQ(&AppLocalizations::forLanguage(u"ar"), &ar);
    EXPECT_EQ(&AppLocalizations::forLanguage(u"en"), &en);
    for (const char16_t *unsupported : {u"fr", u"he", u"", u"en-GB"}) {
        EXPECT_THROW(AppLocalizations::forLanguage(unsupported), qm::core::StateError);
    }
}

}  // namespace
