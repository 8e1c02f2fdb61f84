/*
 * Checks that ActionVisual turns a mail action, together with the thread it would act on, into an
 * icon, a colour and a localized label, in both English and Arabic. The thread helper builds a
 * two-message thread in which only the older message can carry the unread or flagged state. That
 * lets the toggle cases show the label for what the toggle would do next. The second test checks
 * the picker names, where each toggle shows both of its states joined by " / ", while the other
 * actions keep their single label.
 */
#include "app/inbox/action_visual.h"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

using domain::MailAction;
using domain::MailSummary;
using domain::MailThread;
using l10n::AppLocalizations;
using l10n::Language;

// Two messages; `unread` leaves the older one unread, `pinned` flags the older one.
MailThread thread(bool unread, bool pinned) {
    QList<MailSummary> messages;
    for (qint64 uid : {1, 2}) {
        MailSummary s;
        s.uid = uid;
        s.accountEmail = QStringLiteral("a@example.org");
        s.folderPath = QStringLiteral("INBOX");
        // The two messages get distinct times one hour apart, so uid 2 is always the newer message
        // of the pair.
        s.date = QDateTime(QDate(2026, 6, 1), QTime(9 + int(uid), 0));
        // Only uid 1 can be unread or flagged, so `unread` or `pinned` means the thread holds at
        // least one such message while the newer one stays read and unflagged.
        s.isSeen = !(unread && uid == 1);
        s.isFlagged = pinned && uid == 1;
        messages.append(s);
    }
    return MailThread(messages);
}

TEST(ActionVisual, EachActionLooksAsItAppliesToTheThreadInBothLanguages) {
    struct Case {
        MailAction action;
        bool unread;
        bool pinned;
        ActionIcon icon;
        quint32 color;
        const char *english;
        const char *arabic;
    };
    // The toggle rows come in pairs. An unread thread gets "Mark as read" with the read icon, and
    // a read thread gets "Mark as unread". A pinned thread gets "Unpin" with the outlined pin, and
    // an unpinned one gets "Pin" with the filled pin. Both states of one action share a colour.
    const Case cases[] = {
        {MailAction::archive, false, false, ActionIcon::archiveOutlined, 0x059669, "Archive", "أرشفة"},
        {MailAction::delete_, true, true, ActionIcon::deleteOutlined, 0xDC2626, "Delete", "حذف"},
        {MailAction::toggleRead, true, false, ActionIcon::markEmailReadOutlined, 0x4F46E5, "Mark as read",
         "تعليم كمقروءة"},
        {MailAction::toggleRead, false, false, ActionIcon::markEmailUnreadOutlined, 0x4F46E5, "Mark as unread",
         "تعليم كغير مقروءة"},
        {MailAction::togglePin, false, true, ActionIcon::pushPinOutlined, 0xD97706, "Unpin", "إلغاء التثبيت"},
        {MailAction::togglePin, false, false, ActionIcon::pushPinFilled, 0xD97706, "Pin", "تثبيت"},
        {MailAction::none, false, false, ActionIcon::blocked, 0x9E9E9E, "Nothing", "لا شيء"},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.english);
        // Each case runs once per language: the icon and colour must not change, only the label
        // does.
        for (const auto &[language, label] :
             {std::pair{Language::en, tc.english}, std::pair{Language::ar, tc.arabic}}) {
            const auto visual =
                ActionVisual::of(tc.action, thread(tc.unread, tc.pinned), AppLocalizations::of(language));
            // The whole ActionVisual is compared at once, so the icon, colour and label must all
            // match together.
            EXPECT_EQ(visual, (ActionVisual{tc.icon, tc.color, QString::fromUtf8(label)}));
        }
    }
}

TEST(ActionVisual, PickerNamesShowBothStatesOfTheToggles) {
    struct Case {
        MailAction action;
        const char *english;
        const char *arabic;
    };
    const Case cases[] = {
        {MailAction::archive, "Archive", "أرشفة"},
        {MailAction::delete_, "Delete", "حذف"},
        {MailAction::toggleRead, "Mark as read / Mark as unread", "تعليم كمقروءة / تعليم كغير مقروءة"},
        {MailAction::togglePin, "Pin / Unpin", "تثبيت / إلغاء التثبيت"},
        {MailAction::none, "Nothing", "لا شيء"},
    };
    for (const auto &tc : cases) {
        EXPECT_EQ(ActionVisual::name(tc.action, AppLocalizations::of(Language::en)), QString::fromUtf8(tc.english));
        EXPECT_EQ(ActionVisual::name(tc.action, AppLocalizations::of(Language::ar)), QString::fromUtf8(tc.arabic));
    }
}

}  // namespace
}  // namespace qm::app
