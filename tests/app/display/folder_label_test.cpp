/*
 * Checks labelFor over folders in both UI languages. A folder with a role gets that role's
 * translated name whatever the server calls it, junk included. A folder with role other keeps the
 * last level of its path untranslated, even when that text equals a role's English label, as
 * "Trash" does.
 */
#include "app/display/folder_label.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qm::app::display;
using qm::domain::FolderRole;
using qm::domain::MailFolder;
using qm::l10n::AppLocalizations;
using qm::l10n::Language;

namespace {

TEST(FolderLabel, ByRoleInBothLanguages) {
    struct Case {
        MailFolder folder;
        QString english;
        QString arabic;
    };
    const std::vector<Case> cases = {
        {{"INBOX", "INBOX", FolderRole::inbox}, "Inbox", QStringLiteral("البريد الوارد")},
        {{"Entwürfe", "Entwürfe", FolderRole::drafts}, "Drafts", QStringLiteral("المسودات")},
        {{"Sent Items", "Sent Items", FolderRole::sent}, "Sent", QStringLiteral("المرسلة")},
        {{"All Mail", "[Gmail]/All Mail", FolderRole::archive}, "Archive", QStringLiteral("الأرشيف")},
        // The junk folder is "Spam" whatever the server calls it.
        {{"Junk E-mail", "Junk E-mail", FolderRole::junk}, "Spam", QStringLiteral("البريد العشوائي")},
        {{"Bin", "[Gmail]/Bin", FolderRole::trash}, "Trash", QStringLiteral("المحذوفات")},
        // Without a role: the last level of the server's name, untranslated.
        {{"2024", "Projects/2024", FolderRole::other}, "2024", "2024"},
        {{QStringLiteral("فواتير"), QStringLiteral("فواتير"), FolderRole::other},
         QStringLiteral("فواتير"),
         QStringLiteral("فواتير")},
        {{"Trash", "Trash", FolderRole::other}, "Trash", "Trash"},
    };
    // Each folder is labelled with both text sets; the path is printed on failure to tell the
    // cases apart.
    for (const auto &c : cases) {
        EXPECT_EQ(labelFor(c.folder, AppLocalizations::of(Language::en)), c.english) << c.folder.path.toStdString();
        EXPECT_EQ(labelFor(c.folder, AppLocalizations::of(Language::ar)), c.arabic) << c.folder.path.toStdString();
    }
}

}  // namespace
