/*
 * Checks the mail model value types. These cover how a person's label and initials are derived,
 * and that summaries, threads and folders compare and hash on identity fields alone. They also
 * cover how a thread orders its messages and combines their flags, and how mail actions and swipe
 * settings round-trip through names and copies. The summary helper varies only uid, date, account
 * and folder, so each case isolates the field it examines.
 */
#include "domain/models/mail_action.h"
#include "domain/models/mail_folder.h"
#include "domain/models/mail_person.h"
#include "domain/models/mail_summary.h"
#include "domain/models/mail_thread.h"

#include <QSet>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <unordered_set>
#include <vector>

using namespace qm::domain;

namespace {

// The label is the trimmed name, or the address when the name is blank. Initials take the first
// letter or digit of the first and last word of the name, or of the local part when there is no
// name. Punctuation splits words, and the result is fully upper-cased. "john.smith" gives JS,
// "ßen" gives SS, and text without letters or digits gives "?".
TEST(MailPerson, LabelAndInitials) {
    struct Case {
        const char *name;
        MailPerson person;
        QString label;
        QString initials;
    };
    const std::vector<Case> cases = {
        {"three words", {"mj@x.org", "Mary Jane Watson"}, "Mary Jane Watson", "MW"},
        {"name trimmed for label", {"a@x.org", "  Ann Lee  "}, "Ann Lee", "AL"},
        {"blank name: dotted local part", {"john.smith@x.org", "   "}, "john.smith@x.org", "JS"},
        {"one-letter local part", {"q@x.org", std::nullopt}, "q@x.org", "Q"},
        {"no @ in the address", {"postmaster", std::nullopt}, "postmaster", "P"},
        {"greek word", {"a@x.org", QStringLiteral("ωμέγα")}, QStringLiteral("ωμέγα"), QStringLiteral("Ω")},
        {"punctuation only", {"a@x.org", "!!! ..."}, "!!! ...", "?"},
        {"empty address, no name", {"", std::nullopt}, "", "?"},
        {"digits count", {"a@x.org", "42 labs"}, "42 labs", "4L"},
        {"punctuation splits words", {"a@x.org", "o'neil-smith"}, "o'neil-smith", "OS"},
        {"arabic", {"a@x.org", QStringLiteral("محمد علي")}, QStringLiteral("محمد علي"), QStringLiteral("مع")},
        // Beyond U+FFFF: a letter is one character (two UTF-16 units), an emoji is no letter.
        {"astral letter",
         {"a@x.org", QStringLiteral("\U0001D538lice B")},
         QStringLiteral("\U0001D538lice B"),
         QStringLiteral("\U0001D538B")},
        {"deseret lower case",
         {"a@x.org", QStringLiteral("\U00010428x")},
         QStringLiteral("\U00010428x"),
         QStringLiteral("\U00010400")},
        {"emoji dropped", {"a@x.org", QStringLiteral("\U0001F600 bob")}, QStringLiteral("\U0001F600 bob"), "B"},
        {"full upper-casing", {"a@x.org", QStringLiteral("ßen")}, QStringLiteral("ßen"), "SS"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.person.label(), c.label) << c.name;
        EXPECT_EQ(c.person.initials(), c.initials) << c.name;
    }
}

MailSummary summary(qint64 uid, std::optional<QDateTime> date = std::nullopt, const QString &account = "a@x.org",
                    const QString &folder = "INBOX") {
    MailSummary s;
    s.uid = uid;
    s.date = date;
    s.accountEmail = account;
    s.folderPath = folder;
    s.from = MailPerson{QStringLiteral("u%1@x.org").arg(uid), std::nullopt};
    s.isSeen = true;
    return s;
}

// Every time falls on the same day in local time, so only the hour and minute vary between
// messages.
QDateTime at(int hour, int minute = 0) {
    return QDateTime(QDate(2026, 3, 1), QTime(hour, minute));
}

// The key is account, folder and uid joined by |. Equality, qHash and std::hash all follow it, so
// b still equals a after its flags and subject change.
TEST(MailSummary, IdentityIsTheKey) {
    auto a = summary(42, at(9), "ann@x.org", "Lists/Qt");
    EXPECT_EQ(a.key(), QStringLiteral("ann@x.org|Lists/Qt|42"));

    // copyWith takes isSeen first and isFlagged second.
    auto b = a.copyWith(false, true);
    b.subject = QStringLiteral("changed");
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(std::hash<MailSummary>{}(a), std::hash<MailSummary>{}(b));
    EXPECT_NE(a, summary(42, at(9), "ann@x.org", "INBOX"));
    EXPECT_NE(a, summary(42, at(9), "bo@x.org", "Lists/Qt"));
    EXPECT_NE(a, summary(43, at(9), "ann@x.org", "Lists/Qt"));
    EXPECT_EQ(QSet<MailSummary>({a, b}).size(), 1);
}

// std::nullopt leaves a flag as it was, and every other field is copied over.
TEST(MailSummary, CopyWithReplacesOnlyTheGivenFlags) {
    auto s = summary(1, at(9));
    s.isSeen = false;
    s.isFlagged = true;
    s.references = {QStringLiteral("<r1@x>")};
    const auto seen = s.copyWith(true);
    EXPECT_TRUE(seen.isSeen);
    EXPECT_TRUE(seen.isFlagged);
    EXPECT_EQ(seen.references, s.references);
    EXPECT_EQ(seen.date, s.date);
    const auto unflagged = s.copyWith(std::nullopt, false);
    EXPECT_FALSE(unflagged.isSeen);
    EXPECT_FALSE(unflagged.isFlagged);
}

QList<qint64> uids(const MailThread &thread) {
    QList<qint64> result;
    for (const auto &m : thread.messages()) {
        result.append(m.uid);
    }
    return result;
}

// Messages are ordered newest instant first, with higher uid first on equal instants and undated
// messages last, where higher uid also comes first. For 5 at 10:00, undated 20 and 9 at 10:00 the
// order is 9, 5, 20. 10:00 UTC and 12:00 at +02:00 are the same instant, so uid 2 leads.
TEST(MailThread, SortsNewestFirstWithUidAndMissingDateRules) {
    struct Case {
        const char *name;
        QList<MailSummary> input;
        QList<qint64> order;
    };
    const std::vector<Case> cases = {
        {"equal dates by uid, undated last", {summary(5, at(10)), summary(20), summary(9, at(10))}, {9, 5, 20}},
        {"later date wins over higher uid", {summary(50, at(9)), summary(3, at(11)), summary(7, at(10))}, {3, 7, 50}},
        {"undated among themselves by uid", {summary(2), summary(8), summary(4, at(1))}, {4, 8, 2}},
        {"same instant, other time zone",
         {summary(1, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC)),
          summary(2, QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::OffsetFromUTC, 7200))},
         {2, 1}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(uids(MailThread(c.input)), c.order) << c.name;
    }
    const MailThread thread({summary(5, at(10)), summary(9, at(10)), summary(20)});
    EXPECT_EQ(thread.latest().uid, 9);
    // The thread key is that of the last message in this order, here the undated uid 20.
    EXPECT_EQ(thread.key(), summary(20).key());
    // A thread cannot be empty; the constructor throws std::invalid_argument.
    EXPECT_THROW(MailThread(QList<MailSummary>{}), std::invalid_argument);
}

// Adding a newer message keeps both equality and hash, because identity comes from the oldest
// message.
TEST(MailThread, IdentityFollowsTheOldestMessage) {
    const MailThread before({summary(1, at(9))});
    const MailThread after({summary(1, at(9)), summary(2, at(10))});
    EXPECT_EQ(before, after);
    EXPECT_EQ(qHash(before), qHash(after));
    EXPECT_EQ((std::unordered_set<MailThread>{before, after}.size()), 1u);
}

TEST(MailThread, SendersAndAggregateFlags) {
    auto newest = summary(3, at(12));
    newest.from = MailPerson{QStringLiteral("Ann@X.org"), QStringLiteral("Ann")};
    newest.category = MailCategory::newsletters;
    auto middle = summary(2, at(11));
    middle.from = MailPerson{QStringLiteral("bo@x.org"), std::nullopt};
    auto oldest = summary(1, at(10));
    oldest.from = MailPerson{QStringLiteral("ann@x.org"), QStringLiteral("ann (work)")};
    oldest.category = MailCategory::people;

    const MailThread read({oldest, newest, middle});
    EXPECT_EQ(read.senders(), (QList<MailPerson>{newest.from, middle.from}));
    EXPECT_EQ(read.category(), MailCategory::newsletters);
    EXPECT_FALSE(read.hasUnread());
    EXPECT_FALSE(read.isPinned());
    EXPECT_FALSE(read.hasAttachments());

    // Unread, pinned and attachment state each become true when any one message has them.
    oldest.isSeen = false;
    oldest.isFlagged = true;
    middle.hasAttachments = true;
    const MailThread mixed({oldest, newest, middle});
    EXPECT_TRUE(mixed.hasUnread());
    EXPECT_TRUE(mixed.isPinned());
    EXPECT_TRUE(mixed.hasAttachments());
}

// Folders compare on path alone and the path is case-sensitive, so INBOX with two names is one
// folder while "Inbox" and "INBOX" differ.
TEST(MailFolder, EqualByPathAloneAndRolesKeepTheirOrder) {
    const MailFolder inboxA{QStringLiteral("Inbox"), QStringLiteral("INBOX"), FolderRole::inbox};
    const MailFolder inboxB{QStringLiteral("Posteingang"), QStringLiteral("INBOX"), FolderRole::other};
    EXPECT_EQ(inboxA, inboxB);
    EXPECT_EQ(qHash(inboxA), qHash(inboxB));
    EXPECT_EQ(std::hash<MailFolder>{}(inboxA), std::hash<MailFolder>{}(inboxB));
    EXPECT_NE(inboxA, (MailFolder{QStringLiteral("Inbox"), QStringLiteral("Inbox"), FolderRole::inbox}));

    const std::vector<FolderRole> order = {FolderRole::inbox, FolderRole::drafts, FolderRole::sent, FolderRole::archive,
                                           FolderRole::junk,  FolderRole::trash,  FolderRole::other};
    // std::is_sorted on an enum class follows declaration order, so this fixes the listed order of
    // roles.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

// Names must match exactly: a different case, a leading space, an empty string or no text at all
// gives the fallback.
TEST(MailAction, NamesParseBackExactlyElseTheFallback) {
    const std::vector<std::pair<MailAction, const char *>> names = {
        {MailAction::archive, "archive"},     {MailAction::delete_, "delete"}, {MailAction::toggleRead, "toggleRead"},
        {MailAction::togglePin, "togglePin"}, {MailAction::none, "none"},
    };
    for (const auto &[action, name] : names) {
        EXPECT_EQ(mailActionName(action), QString::fromLatin1(name));
        EXPECT_EQ(parseMailAction(QString::fromLatin1(name), MailAction::archive), action) << name;
    }
    for (const auto &text : {std::optional<QString>(), std::optional<QString>("ToggleRead"),
                             std::optional<QString>(" archive"), std::optional<QString>("")}) {
        EXPECT_EQ(parseMailAction(text, MailAction::togglePin), MailAction::togglePin)
            << text.value_or("(none)").toStdString();
    }

    const SwipeSettings defaults;
    EXPECT_EQ(defaults.startToEnd, MailAction::toggleRead);
    EXPECT_EQ(defaults.endToStart, MailAction::archive);
    // copyWith takes startToEnd first, and std::nullopt keeps the current action.
    EXPECT_EQ(defaults.copyWith(MailAction::none), (SwipeSettings{MailAction::none, MailAction::archive}));
    EXPECT_EQ(defaults.copyWith(std::nullopt, MailAction::delete_),
              (SwipeSettings{MailAction::toggleRead, MailAction::delete_}));
}

}  // namespace
