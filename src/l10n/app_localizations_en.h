/*
 * Supplies the English wording for the application's interface by overriding AppLocalizations
 * accessors, each returning a QString built with QStringLiteral. The fixed-text accessors follow
 * the order of the QM_APP_FIXED_TEXTS list in app_texts.h, group by group, so the two files can be
 * checked side by side when a text is added or moved. A few methods at the end take arguments and
 * build their text by concatenation, using count(value) for numbers and singular wording when
 * value is exactly 1. The class declares no data members and every method is const, so calls need
 * no particular order.
 */
#pragma once

#include "l10n/app_localizations.h"

namespace qm::l10n {

// Marked final, so these are the last overrides of each accessor; a regional English variant could
// not derive from this class and would have to derive from AppLocalizations directly.
class AppLocalizationsEn final : public AppLocalizations {
public:
    // Not one of the fixed texts: it tells callers which language this object answers in,
    // returning the en enumerator of Language.
    Language language() const override { return Language::en; }

    // The product name is written out again inside several later strings (trayOpen,
    // updateRequiredText, the default-mail-program texts, defaultSignature, updateAvailable)
    // rather than taken from this method, so renaming the product means editing each of those
    // literals too.
    QString appTitle() const override { return QStringLiteral("Quillmar Mail"); }
    // Neither prefix ends in a space, so any code that joins one to a subject has to add its own
    // separator.
    QString replyPrefix() const override { return QStringLiteral("Re:"); }
    QString forwardPrefix() const override { return QStringLiteral("Fwd:"); }
    // Uses the single ellipsis character rather than three dots, like the other progress and menu
    // texts here; since QStringLiteral builds the string at compile time, the source must be
    // compiled as UTF-8 for that character to come through intact.
    QString preparingAttachments() const override { return QStringLiteral("Preparing attachments…"); }
    QString noSubject() const override { return QStringLiteral("(no subject)"); }
    QString unknownSender() const override { return QStringLiteral("Unknown sender"); }

    QString trayOpen() const override { return QStringLiteral("Open Quillmar Mail"); }
    QString newEmail() const override { return QStringLiteral("New email"); }
    // Names Windows outright, while startWithSystem further down gives platform-neutral wording
    // for the same idea; both are kept as separate accessors.
    QString startWithWindows() const override { return QStringLiteral("Start with Windows"); }
    QString quit() const override { return QStringLiteral("Quit"); }

    QString updateRequiredTitle() const override { return QStringLiteral("Update required"); }
    QString updateRequiredText() const override {
        return QStringLiteral("This version of Quillmar Mail is no longer supported. Please update to keep using it.");
    }
    QString updateNow() const override { return QStringLiteral("Update now"); }
    QString updateDownloading() const override { return QStringLiteral("Downloading the update…"); }
    QString updateFailed() const override { return QStringLiteral("The update could not be installed."); }
    QString tryAgain() const override { return QStringLiteral("Try again"); }
    QString newEmailsChannel() const override { return QStringLiteral("New emails"); }

    // Same English word as folderArchive, yet a separate accessor: one names an action and the
    // other a folder, and another language may need different words for the two.
    QString actionArchive() const override { return QStringLiteral("Archive"); }
    QString actionDelete() const override { return QStringLiteral("Delete"); }
    QString actionMarkRead() const override { return QStringLiteral("Mark as read"); }
    QString actionMarkUnread() const override { return QStringLiteral("Mark as unread"); }
    QString actionPin() const override { return QStringLiteral("Pin"); }
    QString actionUnpin() const override { return QStringLiteral("Unpin"); }
    QString actionNothing() const override { return QStringLiteral("Nothing"); }
    QString actionFailed() const override { return QStringLiteral("That didn't work. Your list was refreshed."); }
    QString unreadState() const override { return QStringLiteral("Unread"); }
    QString hasAttachmentsState() const override { return QStringLiteral("Has attachments"); }
    QString conversationPane() const override { return QStringLiteral("Conversation"); }
    QString messageBody() const override { return QStringLiteral("Message"); }

    QString menu() const override { return QStringLiteral("Menu"); }
    QString back() const override { return QStringLiteral("Back"); }
    QString accounts() const override { return QStringLiteral("Accounts"); }
    QString allInboxes() const override { return QStringLiteral("All inboxes"); }
    QString addAccount() const override { return QStringLiteral("Add account"); }
    QString folders() const override { return QStringLiteral("Folders"); }
    QString swipeActions() const override { return QStringLiteral("Swipe actions"); }
    QString signature() const override { return QStringLiteral("Signature"); }
    QString signOut() const override { return QStringLiteral("Sign out"); }

    QString folderInbox() const override { return QStringLiteral("Inbox"); }
    QString folderDrafts() const override { return QStringLiteral("Drafts"); }
    QString folderSent() const override { return QStringLiteral("Sent"); }
    // Shares its text with actionArchive; keep them separate even though the English matches.
    QString folderArchive() const override { return QStringLiteral("Archive"); }
    QString folderSpam() const override { return QStringLiteral("Spam"); }
    QString folderTrash() const override { return QStringLiteral("Trash"); }

    QString refresh() const override { return QStringLiteral("Refresh"); }
    QString searchMail() const override { return QStringLiteral("Search mail"); }
    QString clearSearch() const override { return QStringLiteral("Clear search"); }
    QString categoryAll() const override { return QStringLiteral("All"); }
    QString categoryPeople() const override { return QStringLiteral("People"); }
    QString categoryNotifications() const override { return QStringLiteral("Notifications"); }
    QString categoryNewsletters() const override { return QStringLiteral("Newsletters"); }
    QString pinned() const override { return QStringLiteral("Pinned"); }
    QString emptyFolder() const override { return QStringLiteral("No emails here yet"); }
    QString emptySearch() const override { return QStringLiteral("No emails match your search"); }
    QString listLoadFailed() const override { return QStringLiteral("Couldn't load your emails."); }

    QString selectEmail() const override { return QStringLiteral("Select an email to read it"); }
    QString recipientsTo() const override { return QStringLiteral("To"); }
    QString recipientsCc() const override { return QStringLiteral("Cc"); }
    QString reply() const override { return QStringLiteral("Reply"); }
    QString replyAll() const override { return QStringLiteral("Reply all"); }
    QString forward() const override { return QStringLiteral("Forward"); }
    QString imagesHidden() const override { return QStringLiteral("Images are hidden to protect your privacy."); }
    QString showImages() const override { return QStringLiteral("Show images"); }
    QString openFailed() const override { return QStringLiteral("Couldn't open this email."); }
    QString openedPartly() const override {
        return QStringLiteral("This email took too long to read in full: some attachments may be missing.");
    }
    QString attachmentOpen() const override { return QStringLiteral("Open"); }
    QString attachmentSaveAs() const override { return QStringLiteral("Save as…"); }
    QString attachmentFailed() const override { return QStringLiteral("Couldn't download the attachment."); }
    QString attachmentIsProgram() const override {
        return QStringLiteral("This file contains a program, so it wasn't opened. Save it only if you trust it.");
    }

    QString composeFrom() const override { return QStringLiteral("From"); }
    QString composeBcc() const override { return QStringLiteral("Bcc"); }
    QString showCcBcc() const override { return QStringLiteral("Cc / Bcc"); }
    QString composeSubject() const override { return QStringLiteral("Subject"); }
    QString composeBodyHint() const override { return QStringLiteral("Write your message…"); }
    QString attachFiles() const override { return QStringLiteral("Attach files"); }
    QString removeAttachment() const override { return QStringLiteral("Remove"); }
    QString send() const override { return QStringLiteral("Send"); }
    QString close() const override { return QStringLiteral("Close"); }
    QString showQuoted() const override { return QStringLiteral("Show original message"); }
    QString hideQuoted() const override { return QStringLiteral("Hide original message"); }
    QString discardTitle() const override { return QStringLiteral("Discard this email?"); }
    QString discardText() const override { return QStringLiteral("What you wrote will be lost."); }
    QString keepEditing() const override { return QStringLiteral("Keep editing"); }
    QString discard() const override { return QStringLiteral("Discard"); }
    QString noRecipient() const override { return QStringLiteral("Add at least one recipient."); }
    // The 20 MB figure lives only in this text; nothing in this class ties it to a numeric limit,
    // so a change to the real limit has to be mirrored here by hand.
    QString attachmentsTooLarge() const override {
        return QStringLiteral("Attachments can be at most 20 MB in total.");
    }
    QString sending() const override { return QStringLiteral("Sending…"); }
    QString undo() const override { return QStringLiteral("Undo"); }
    // Singular form reused by conversationsArchived when the count is 1, so changing it changes
    // both.
    QString conversationArchived() const override { return QStringLiteral("Conversation archived."); }
    // Singular form reused by conversationsDeleted when the count is 1.
    QString conversationDeleted() const override { return QStringLiteral("Conversation deleted."); }
    QString you() const override { return QStringLiteral("You"); }
    QString signOutQuestion() const override { return QStringLiteral("Sign out of this account?"); }
    QString signOutExplained() const override {
        return QStringLiteral("Your mail stays on the server. You can sign in again at any time.");
    }
    QString moveTo() const override { return QStringLiteral("Move to…"); }
    QString filterFolders() const override { return QStringLiteral("Filter folders"); }
    QString noMatchingFolders() const override { return QStringLiteral("No folder matches"); }
    QString moveAcrossAccounts() const override {
        return QStringLiteral("These conversations are in different accounts. Move them one account at a time.");
    }
    QString emailSent() const override { return QStringLiteral("Email sent"); }
    // Same English word as attachmentOpen, but kept as its own accessor because it labels
    // reopening something rather than opening an attachment.
    QString reopen() const override { return QStringLiteral("Open"); }
    QString sendFailed() const override { return QStringLiteral("Couldn't send your email."); }
    QString defaultSignature() const override { return QStringLiteral("Sent with Quillmar Mail"); }

    QString signInTitle() const override { return QStringLiteral("Sign in to your email"); }
    QString signInSubtitle() const override {
        return QStringLiteral("Just your email address and password. We set up everything else.");
    }
    QString emailAddress() const override { return QStringLiteral("Email address"); }
    QString password() const override { return QStringLiteral("Password"); }
    QString showPassword() const override { return QStringLiteral("Show password"); }
    QString hidePassword() const override { return QStringLiteral("Hide password"); }
    QString signIn() const override { return QStringLiteral("Sign in"); }
    QString signingIn() const override { return QStringLiteral("Signing in…"); }
    QString invalidEmail() const override { return QStringLiteral("Please enter a valid email address."); }
    QString emptyPassword() const override { return QStringLiteral("Please enter your password."); }
    // Speaks of the email address; serverLoginRejected below says user name instead, for the
    // hand-set server case where a separate user name field exists.
    QString wrongPassword() const override { return QStringLiteral("The email or password is incorrect."); }
    QString noConnection() const override {
        return QStringLiteral("No connection. Check your internet and try again.");
    }
    QString unexpectedError() const override { return QStringLiteral("Something went wrong. Please try again."); }
    QString keyringUnavailable() const override {
        return QStringLiteral("Your system keyring isn't available, so your password can't be stored safely.");
    }
    // Followed by the maker's web domain.
    QString poweredBy() const override { return QStringLiteral("Powered by "); }

    QString tagline() const override { return QStringLiteral("Your email, beautifully simple"); }

    QString swipeRight() const override { return QStringLiteral("Swipe right"); }
    QString swipeLeft() const override { return QStringLiteral("Swipe left"); }
    QString cancel() const override { return QStringLiteral("Cancel"); }
    QString save() const override { return QStringLiteral("Save"); }
    QString signatureHint() const override { return QStringLiteral("Added under every email you send"); }

    QString startWithSystem() const override { return QStringLiteral("Start with the system"); }
    QString sendingBeforeQuit() const override { return QStringLiteral("Sending your mail before quitting…"); }
    QString defaultMailProgram() const override { return QStringLiteral("Default mail program"); }
    QString makeDefaultMailProgram() const override {
        return QStringLiteral("Make Quillmar Mail your default mail program");
    }
    QString isDefaultMailProgram() const override {
        return QStringLiteral("Quillmar Mail opens email links on this computer.");
    }
    QString notDefaultMailProgram() const override { return QStringLiteral("Email links open in another program."); }
    QString undoDefaultMailProgram() const override {
        return QStringLiteral("Stop opening email links with Quillmar Mail");
    }
    QString chooseMailProgramInSettings() const override {
        // The two adjacent literals are joined by the compiler into one before QStringLiteral sees
        // them; the space ending the first piece is what separates "that" from "open".
        return QStringLiteral(
            "Windows lets you choose the program yourself: pick Quillmar Mail for email links in the settings that "
            "open.");
    }
    QString defaultMailProgramFailed() const override {
        return QStringLiteral("Couldn't change the default mail program.");
    }
    QString mailOnThisComputer() const override { return QStringLiteral("Mail on this computer"); }
    QString keepMailCopy() const override { return QStringLiteral("Keep a copy of my mail on this computer"); }
    QString keepMailCopyExplained() const override {
        // Adjacent literals joined into one, as in chooseMailProgramInSettings; the trailing space
        // after "off" keeps the two sentences' words apart.
        return QStringLiteral(
            "The inbox opens at once, and mail you have opened can be read without a connection. Turning this off "
            "deletes the copy.");
    }
    QString freeUpSpace() const override { return QStringLiteral("Free up space"); }
    QString spaceFreed() const override {
        return QStringLiteral("Downloaded messages were removed from this computer.");
    }
    QString offlineShowingKept() const override {
        return QStringLiteral("Offline. Showing mail kept on this computer.");
    }

    // Worded as uncertain rather than failed, unlike sendFailed, so it does not tell the user to
    // resend something that may already have gone out.
    QString sendUnconfirmed() const override { return QStringLiteral("We couldn't confirm that your email was sent."); }
    // Sign-in: servers set up by hand.
    QString serversNotFound() const override {
        return QStringLiteral("We couldn't find the mail servers for this address.");
    }
    QString otherSettings() const override { return QStringLiteral("Other settings"); }
    QString incomingMail() const override { return QStringLiteral("Incoming mail (IMAP)"); }
    QString outgoingMail() const override { return QStringLiteral("Outgoing mail (SMTP)"); }
    QString serverHost() const override { return QStringLiteral("Server"); }
    QString serverPort() const override { return QStringLiteral("Port"); }
    QString serverSecurity() const override { return QStringLiteral("Security"); }
    // The parenthesis tells the user the field may stay empty when the user name is the email
    // address itself.
    QString serverUserName() const override { return QStringLiteral("User name (if not your email address)"); }
    // Ends in a colon, as does outgoingServerFailed, so it reads as a label for the detail shown
    // after it.
    QString incomingServerFailed() const override { return QStringLiteral("Incoming server:"); }
    QString outgoingServerFailed() const override { return QStringLiteral("Outgoing server:"); }
    QString serverHostNotFound() const override { return QStringLiteral("This server name wasn't found."); }
    QString serverPortClosed() const override { return QStringLiteral("No mail server answers on this port."); }
    QString serverSecurityMismatch() const override {
        return QStringLiteral("The server doesn't use this security on this port.");
    }
    QString serverCertificateInvalid() const override {
        return QStringLiteral("The server's certificate isn't valid for this name.");
    }
    QString serverNotAnswering() const override {
        return QStringLiteral("The server doesn't answer. Check the name and port.");
    }
    // Mentions the user name rather than the email, matching serverUserName on the same hand-set
    // server form.
    QString serverLoginRejected() const override { return QStringLiteral("The user name or password is incorrect."); }

    QString continueInBrowser() const override { return QStringLiteral("Continue in your browser…"); }
    QString browserSignInTimedOut() const override {
        return QStringLiteral("Signing in in your browser took too long. Please try again.");
    }
    QString browserSignInRefused() const override {
        return QStringLiteral("Signing in in your browser didn't work. Please try again.");
    }
    // Ends with a colon and names no server itself; the servers the password would go to must be
    // shown after it.
    QString foreignServersNote() const override {
        return QStringLiteral(
            "Your address's published settings name servers outside its domain. Your password will be sent to:");
    }
    QString useTheseServers() const override { return QStringLiteral("Use these servers"); }
    QString signInAgainNeeded() const override { return QStringLiteral("Sign in again to keep using your account."); }
    QString keyboardShortcuts() const override { return QStringLiteral("Keyboard shortcuts"); }
    QString shortcutAction() const override { return QStringLiteral("Action"); }
    QString shortcutKeys() const override { return QStringLiteral("Keys"); }
    QString nextConversation() const override { return QStringLiteral("Next conversation"); }
    QString previousConversation() const override { return QStringLiteral("Previous conversation"); }
    QString openConversation() const override { return QStringLiteral("Open conversation"); }
    QString toggleReadState() const override { return QStringLiteral("Mark read or unread"); }
    QString togglePinned() const override { return QStringLiteral("Pin or unpin"); }
    QString moveToFolder() const override { return QStringLiteral("Move to folder"); }
    QString clearSearchOrBack() const override { return QStringLiteral("Clear the search, then leave it; go back"); }
    QString print() const override { return QStringLiteral("Print"); }
    QString saveAsPdf() const override { return QStringLiteral("Save as PDF"); }
    QString pdfFiles() const override { return QStringLiteral("PDF files"); }
    QString printFailed() const override { return QStringLiteral("We couldn't print this email."); }
    QString printDate() const override { return QStringLiteral("Date"); }
    QString attachmentNoProgram() const override {
        // The u prefix makes this a UTF-16 literal; QStringLiteral yields the same kind of QString
        // as with the plain literals above, so the two spellings can be mixed.
        return QStringLiteral(u"No program on this computer opens this kind of file.");
    }
    QString signatureUnreadable() const override { return QStringLiteral(u"Your signature couldn't be read."); }
    QString signatureNotAdded() const override {
        return QStringLiteral(u"Your signature couldn't be read, so none was added.");
    }
    QString signatureNotSaved() const override {
        return QStringLiteral(u"Your signature couldn't be saved. Please try again.");
    }
    QString senderName() const override { return QStringLiteral(u"Your name"); }
    QString senderNameHint() const override {
        return QStringLiteral(u"Shown beside your address in the emails you send");
    }
    QString waitingForFiles() const override {
        return QStringLiteral(u"Adding files… Your email is sent once they're ready.");
    }
    QString filesUnreadable() const override { return QStringLiteral(u"Some files couldn't be added."); }
    QString discardLoadingText() const override {
        return QStringLiteral(u"Files are still being added. What you wrote will be lost.");
    }

    // Builds a block of five lines joined by newline characters, in the fixed order From, Date,
    // Subject, To, which matches the parameter order. With from "Ann", date "Mon", subject "Hi"
    // and to "Bo" the result is the dashed title line, then "From: Ann", "Date: Mon", "Subject:
    // Hi" and "To: Bo". Arguments are inserted as given, with no escaping or trimming.
    QString forwardHeader(const QString &from, const QString &date, const QString &subject,
                          const QString &to) const override {
        return QStringLiteral("---------- Forwarded message ----------\nFrom: ") + from + QStringLiteral("\nDate: ") +
               date + QStringLiteral("\nSubject: ") + subject + QStringLiteral("\nTo: ") + to;
    }
    // Takes the date first and the sender second, and places them in that order: date "Mon" and
    // sender "Ann" give "On Mon, Ann wrote:". A language that needs the sender first only has to
    // change its own override, since the parameters are named.
    QString wroteHeader(const QString &date, const QString &sender) const override {
        return QStringLiteral("On ") + date + QStringLiteral(", ") + sender + QStringLiteral(" wrote:");
    }
    // Appends " new" to whatever count(value) returns; there is no singular branch, so value 1
    // gets the same suffix as value 7.
    QString trayNewCount(int value) const override { return count(value) + QStringLiteral(" new"); }
    // Appends " new emails" to count(value) for every value, including 1 and 0.
    QString newEmailsTitle(int value) const override { return count(value) + QStringLiteral(" new emails"); }
    // The address is appended unchanged after the colon and space, so an empty address leaves the
    // sentence ending in ": ".
    QString invalidAddress(const QString &address) const override {
        return QStringLiteral("This address isn't valid: ") + address;
    }
    // Always uses the plural suffix; count(value) supplies the number, e.g. value 2 gives that
    // text followed by " conversations selected".
    QString conversationsSelected(int value) const override {
        return count(value) + QStringLiteral(" conversations selected");
    }
    // Exactly 1 delegates to conversationArchived(), keeping the singular sentence in one place;
    // every other value, including 0 and negatives, takes the plural branch, e.g. 3 gives count(3)
    // followed by " conversations archived.".
    QString conversationsArchived(int value) const override {
        return value == 1 ? conversationArchived() : count(value) + QStringLiteral(" conversations archived.");
    }
    // Same split as conversationsArchived: 1 reuses conversationDeleted(), any other value gets
    // count(value) plus the plural sentence.
    QString conversationsDeleted(int value) const override {
        return value == 1 ? conversationDeleted() : count(value) + QStringLiteral(" conversations deleted.");
    }
    // The parentheses around the conditional are needed because + binds tighter than ?:; without
    // them the " moved to " suffix would attach only to the plural branch. Worked example with
    // folder "Inbox": value 1 gives "Conversation moved to Inbox.", value 4 gives count(4)
    // followed by " conversations moved to Inbox.".
    QString conversationsMoved(int value, const QString &folder) const override {
        return (value == 1 ? QStringLiteral("Conversation") : count(value) + QStringLiteral(" conversations")) +
               QStringLiteral(" moved to ") + folder + QStringLiteral(".");
    }
    // The version string is placed between the product name and the rest as given, e.g. "2.1"
    // gives "Quillmar Mail 2.1 is available."; an empty version leaves two spaces there.
    QString updateAvailable(const QString &version) const override {
        return QStringLiteral("Quillmar Mail ") + version + QStringLiteral(" is available.");
    }
};

}  // namespace qm::l10n
