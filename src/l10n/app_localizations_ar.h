/*
 * Supplies every UI text in Arabic as a stateless subclass of AppLocalizations. Each fixed
 * accessor returns a literal, and each parameterised one joins literals with the caller's values
 * unchanged. Numbers go through the base class's count, so they appear as the digits 0 to 9. The
 * conversation counts pick a grammatical form through the private conversationsObject helper.
 * conversationsArchived and conversationsDeleted return the fixed singular notices for a count of
 * one, so those notices must read correctly on their own and inside the plural flow.
 */
#pragma once

#include "l10n/app_localizations.h"

namespace qm::l10n {

// Arabic texts use the Arabic product name where English says "Quillmar Mail".
class AppLocalizationsAr final : public AppLocalizations {
public:
    // Must agree with the Language::ar case under which AppLocalizations::of returns this set.
    Language language() const override { return Language::ar; }

    // The product name written out; trayOpen, updateRequiredText, defaultSignature,
    // updateAvailable and the default-mail-program texts repeat it in their own literals instead
    // of calling appTitle, so a change to the name has to be made in each of them.
    QString appTitle() const override { return QStringLiteral("بريد كويلمار"); }
    // The reply and forward prefixes end in a colon with no trailing space, so any space before
    // the subject comes from the caller.
    QString replyPrefix() const override { return QStringLiteral("رد:"); }
    QString forwardPrefix() const override { return QStringLiteral("إعادة توجيه:"); }
    // Progress texts end in the single ellipsis character U+2026, not three dots.
    QString preparingAttachments() const override { return QStringLiteral("جارٍ تجهيز المرفقات…"); }
    QString noSubject() const override { return QStringLiteral("(بدون عنوان)"); }
    QString unknownSender() const override { return QStringLiteral("مرسل غير معروف"); }

    QString trayOpen() const override { return QStringLiteral("فتح بريد كويلمار"); }
    QString newEmail() const override { return QStringLiteral("رسالة جديدة"); }
    // Two separate texts exist: this one names Windows, while startWithSystem further down names
    // no platform.
    QString startWithWindows() const override { return QStringLiteral("التشغيل مع ويندوز"); }
    QString quit() const override { return QStringLiteral("خروج"); }

    // The update flow: a title and text for a version that is no longer supported, then the
    // button, the progress text, the failure text and a retry label.
    QString updateRequiredTitle() const override { return QStringLiteral("التحديث مطلوب"); }
    QString updateRequiredText() const override {
        return QStringLiteral("هذا الإصدار من بريد كويلمار لم يعد مدعومًا. يرجى التحديث لمتابعة الاستخدام.");
    }
    QString updateNow() const override { return QStringLiteral("تحديث الآن"); }
    QString updateDownloading() const override { return QStringLiteral("جارٍ تنزيل التحديث…"); }
    QString updateFailed() const override { return QStringLiteral("تعذّر تثبيت التحديث."); }
    QString tryAgain() const override { return QStringLiteral("حاول مرة أخرى"); }
    QString newEmailsChannel() const override { return QStringLiteral("رسائل جديدة"); }

    // The action labels come in opposite pairs, mark read and mark unread, pin and unpin, one text
    // for each state.
    QString actionArchive() const override { return QStringLiteral("أرشفة"); }
    QString actionDelete() const override { return QStringLiteral("حذف"); }
    QString actionMarkRead() const override { return QStringLiteral("تعليم كمقروءة"); }
    QString actionMarkUnread() const override { return QStringLiteral("تعليم كغير مقروءة"); }
    QString actionPin() const override { return QStringLiteral("تثبيت"); }
    QString actionUnpin() const override { return QStringLiteral("إلغاء التثبيت"); }
    QString actionNothing() const override { return QStringLiteral("لا شيء"); }
    // This text tells the user the list has been refreshed, so it fits only where a failed action
    // is followed by a reload.
    QString actionFailed() const override { return QStringLiteral("لم ينجح ذلك. تم تحديث القائمة."); }
    // unreadState and hasAttachmentsState describe a state rather than name an action.
    QString unreadState() const override { return QStringLiteral("غير مقروءة"); }
    QString hasAttachmentsState() const override { return QStringLiteral("فيها مرفقات"); }
    QString conversationPane() const override { return QStringLiteral("المحادثة"); }
    QString messageBody() const override { return QStringLiteral("نص الرسالة"); }

    QString menu() const override { return QStringLiteral("القائمة"); }
    QString back() const override { return QStringLiteral("رجوع"); }
    QString accounts() const override { return QStringLiteral("الحسابات"); }
    QString allInboxes() const override { return QStringLiteral("كل صناديق الوارد"); }
    QString addAccount() const override { return QStringLiteral("إضافة حساب"); }
    QString folders() const override { return QStringLiteral("المجلدات"); }
    QString swipeActions() const override { return QStringLiteral("إجراءات السحب"); }
    QString signature() const override { return QStringLiteral("التوقيع"); }
    QString signOut() const override { return QStringLiteral("تسجيل الخروج"); }

    QString folderInbox() const override { return QStringLiteral("البريد الوارد"); }
    QString folderDrafts() const override { return QStringLiteral("المسودات"); }
    QString folderSent() const override { return QStringLiteral("المرسلة"); }
    QString folderArchive() const override { return QStringLiteral("الأرشيف"); }
    QString folderSpam() const override { return QStringLiteral("البريد العشوائي"); }
    QString folderTrash() const override { return QStringLiteral("المحذوفات"); }

    QString refresh() const override { return QStringLiteral("تحديث"); }
    QString searchMail() const override { return QStringLiteral("ابحث في البريد"); }
    QString clearSearch() const override { return QStringLiteral("مسح البحث"); }
    QString categoryAll() const override { return QStringLiteral("الكل"); }
    QString categoryPeople() const override { return QStringLiteral("أشخاص"); }
    QString categoryNotifications() const override { return QStringLiteral("إشعارات"); }
    QString categoryNewsletters() const override { return QStringLiteral("نشرات"); }
    QString pinned() const override { return QStringLiteral("مثبّتة"); }
    // emptyFolder and emptySearch keep an empty folder apart from a search without matches.
    QString emptyFolder() const override { return QStringLiteral("لا توجد رسائل هنا بعد"); }
    QString emptySearch() const override { return QStringLiteral("لا توجد رسائل تطابق بحثك"); }
    QString listLoadFailed() const override { return QStringLiteral("تعذّر تحميل رسائلك."); }

    QString selectEmail() const override { return QStringLiteral("اختر رسالة لقراءتها"); }
    QString recipientsTo() const override { return QStringLiteral("إلى"); }
    // recipientsCc and composeBcc share the word for copy, and showCcBcc joins the two labels with
    // a slash.
    QString recipientsCc() const override { return QStringLiteral("نسخة"); }
    QString reply() const override { return QStringLiteral("رد"); }
    QString replyAll() const override { return QStringLiteral("رد على الكل"); }
    QString forward() const override { return QStringLiteral("إعادة توجيه"); }
    QString imagesHidden() const override { return QStringLiteral("الصور مخفية لحماية خصوصيتك."); }
    QString showImages() const override { return QStringLiteral("إظهار الصور"); }
    QString openFailed() const override { return QStringLiteral("تعذّر فتح هذه الرسالة."); }
    QString openedPartly() const override {
        return QStringLiteral("استغرقت قراءة هذه الرسالة كاملةً وقتًا طويلًا: قد تنقص بعض المرفقات.");
    }
    QString attachmentOpen() const override { return QStringLiteral("فتح"); }
    QString attachmentSaveAs() const override { return QStringLiteral("حفظ باسم…"); }
    QString attachmentFailed() const override { return QStringLiteral("تعذّر تنزيل المرفق."); }
    QString attachmentIsProgram() const override {
        return QStringLiteral("يحتوي هذا الملف على برنامج، لذلك لم يُفتح. لا تحفظه إلا إذا كنت تثق به.");
    }

    QString composeFrom() const override { return QStringLiteral("من"); }
    QString composeBcc() const override { return QStringLiteral("نسخة مخفية"); }
    QString showCcBcc() const override { return QStringLiteral("نسخة / نسخة مخفية"); }
    QString composeSubject() const override { return QStringLiteral("الموضوع"); }
    QString composeBodyHint() const override { return QStringLiteral("اكتب رسالتك…"); }
    QString attachFiles() const override { return QStringLiteral("إرفاق ملفات"); }
    QString removeAttachment() const override { return QStringLiteral("إزالة"); }
    QString send() const override { return QStringLiteral("إرسال"); }
    QString close() const override { return QStringLiteral("إغلاق"); }
    // showQuoted and hideQuoted are the two states of the same control over the quoted original.
    QString showQuoted() const override { return QStringLiteral("إظهار الرسالة الأصلية"); }
    QString hideQuoted() const override { return QStringLiteral("إخفاء الرسالة الأصلية"); }
    // The discard dialog texts: a question, a warning that the writing is lost, and the two
    // choices; discardLoadingText near the end is a second warning for while files are still being
    // added.
    QString discardTitle() const override { return QStringLiteral("تجاهل هذه الرسالة؟"); }
    QString discardText() const override { return QStringLiteral("سيُفقد ما كتبته."); }
    QString keepEditing() const override { return QStringLiteral("متابعة الكتابة"); }
    QString discard() const override { return QStringLiteral("تجاهل"); }
    QString noRecipient() const override { return QStringLiteral("أضف مستلمًا واحدًا على الأقل."); }
    // The 20 megabyte figure is part of the literal, so a change to the size limit has to be
    // repeated here and in the English set.
    QString attachmentsTooLarge() const override { return QStringLiteral("يجب ألا يتجاوز حجم المرفقات 20 ميغابايت."); }
    QString sending() const override { return QStringLiteral("جارٍ الإرسال…"); }
    QString undo() const override { return QStringLiteral("تراجع"); }
    // These singular notices are also what conversationsArchived and conversationsDeleted return
    // for a count of 1.
    QString conversationArchived() const override { return QStringLiteral("تمت أرشفة المحادثة."); }
    QString conversationDeleted() const override { return QStringLiteral("تم حذف المحادثة."); }
    QString you() const override { return QStringLiteral("أنت"); }
    QString signOutQuestion() const override { return QStringLiteral("هل تريد تسجيل الخروج من هذا الحساب؟"); }
    QString signOutExplained() const override {
        return QStringLiteral("يبقى بريدك على الخادم. يمكنك تسجيل الدخول مجددًا في أي وقت.");
    }
    QString moveTo() const override { return QStringLiteral("نقل إلى…"); }
    QString filterFolders() const override { return QStringLiteral("تصفية المجلدات"); }
    QString noMatchingFolders() const override { return QStringLiteral("لا يوجد مجلد مطابق"); }
    QString moveAcrossAccounts() const override {
        return QStringLiteral("هذه المحادثات في حسابات مختلفة. انقلها من حساب واحد في كل مرة.");
    }
    QString emailSent() const override { return QStringLiteral("تم إرسال الرسالة"); }
    // reopen returns the same word as attachmentOpen but is a separate accessor, so the two can
    // differ later without touching callers.
    QString reopen() const override { return QStringLiteral("فتح"); }
    QString sendFailed() const override { return QStringLiteral("تعذّر إرسال رسالتك."); }
    QString defaultSignature() const override { return QStringLiteral("أُرسلت عبر بريد كويلمار"); }

    QString signInTitle() const override { return QStringLiteral("سجّل الدخول إلى بريدك"); }
    QString signInSubtitle() const override {
        return QStringLiteral("فقط بريدك الإلكتروني وكلمة المرور، ونحن نضبط الباقي.");
    }
    QString emailAddress() const override { return QStringLiteral("البريد الإلكتروني"); }
    QString password() const override { return QStringLiteral("كلمة المرور"); }
    QString showPassword() const override { return QStringLiteral("إظهار كلمة المرور"); }
    QString hidePassword() const override { return QStringLiteral("إخفاء كلمة المرور"); }
    QString signIn() const override { return QStringLiteral("تسجيل الدخول"); }
    QString signingIn() const override { return QStringLiteral("جارٍ تسجيل الدخول…"); }
    QString invalidEmail() const override { return QStringLiteral("يرجى إدخال بريد إلكتروني صحيح."); }
    QString emptyPassword() const override { return QStringLiteral("يرجى إدخال كلمة المرور."); }
    QString wrongPassword() const override { return QStringLiteral("البريد الإلكتروني أو كلمة المرور غير صحيحة."); }
    QString noConnection() const override { return QStringLiteral("لا يوجد اتصال. تحقق من الإنترنت وحاول مرة أخرى."); }
    QString unexpectedError() const override { return QStringLiteral("حدث خطأ ما. يرجى المحاولة مرة أخرى."); }
    QString keyringUnavailable() const override {
        return QStringLiteral("حافظة كلمات المرور في نظامك غير متاحة، لذا لا يمكن حفظ كلمة المرور بأمان.");
    }
    // Followed by the maker's web domain.
    QString poweredBy() const override { return QStringLiteral("مقدَّم من "); }

    QString tagline() const override { return QStringLiteral("بريدك، ببساطة وأناقة"); }

    // The Arabic labels name the mirrored hand movement: start-to-end runs leftwards in a right-to-left UI.
    QString swipeRight() const override { return QStringLiteral("اسحب لليسار"); }
    QString swipeLeft() const override { return QStringLiteral("اسحب لليمين"); }
    QString cancel() const override { return QStringLiteral("إلغاء"); }
    QString save() const override { return QStringLiteral("حفظ"); }
    QString signatureHint() const override { return QStringLiteral("يُضاف أسفل كل رسالة ترسلها"); }

    QString startWithSystem() const override { return QStringLiteral("التشغيل مع النظام"); }
    QString sendingBeforeQuit() const override { return QStringLiteral("جارٍ إرسال بريدك قبل الخروج…"); }
    QString defaultMailProgram() const override { return QStringLiteral("برنامج البريد الافتراضي"); }
    // Four texts for the default-mail-program setting: the offer to become the default, the note
    // when this program is the default, the note when another is, and the way back.
    QString makeDefaultMailProgram() const override {
        return QStringLiteral("اجعل بريد كويلمار برنامج البريد الافتراضي");
    }
    QString isDefaultMailProgram() const override {
        return QStringLiteral("يفتح بريد كويلمار روابط البريد الإلكتروني على هذا الحاسوب.");
    }
    QString notDefaultMailProgram() const override {
        return QStringLiteral("تُفتح روابط البريد الإلكتروني في برنامج آخر.");
    }
    QString undoDefaultMailProgram() const override {
        return QStringLiteral("أوقف فتح روابط البريد الإلكتروني ببريد كويلمار");
    }
    // For the case where the system makes the user pick the program: the text says the settings
    // will open.
    QString chooseMailProgramInSettings() const override {
        return QStringLiteral(
            "يتيح لك ويندوز اختيار البرنامج بنفسك: اختر بريد كويلمار لروابط البريد الإلكتروني في الإعدادات التي "
            "ستُفتح.");
    }
    QString defaultMailProgramFailed() const override { return QStringLiteral("تعذّر تغيير برنامج البريد الافتراضي."); }
    QString mailOnThisComputer() const override { return QStringLiteral("البريد على هذا الحاسوب"); }
    QString keepMailCopy() const override { return QStringLiteral("الاحتفاظ بنسخة من بريدي على هذا الحاسوب"); }
    QString keepMailCopyExplained() const override {
        return QStringLiteral(
            "يُفتح صندوق الوارد فوراً، ويمكن قراءة الرسائل التي فتحتها دون اتصال. إيقاف هذا الخيار يحذف النسخة.");
    }
    // freeUpSpace names the action and spaceFreed confirms it; both are about the downloaded copy
    // that keepMailCopy turns on.
    QString freeUpSpace() const override { return QStringLiteral("تحرير مساحة"); }
    QString spaceFreed() const override { return QStringLiteral("حُذفت الرسائل المُنزَّلة من هذا الحاسوب."); }
    QString offlineShowingKept() const override {
        return QStringLiteral("غير متصل. يُعرض البريد المحفوظ على هذا الحاسوب.");
    }

    // Unlike sendFailed, this says sending could not be confirmed, so the message may still have
    // gone out.
    QString sendUnconfirmed() const override { return QStringLiteral("تعذّر التأكد من إرسال رسالتك."); }
    // Sign-in: servers set up by hand.
    QString serversNotFound() const override {
        return QStringLiteral("لم نتمكن من العثور على خوادم البريد لهذا العنوان.");
    }
    QString otherSettings() const override { return QStringLiteral("إعدادات أخرى"); }
    // The protocol names stay in Latin letters inside the Arabic labels; in right-to-left text the
    // bidirectional algorithm mirrors the parentheses.
    QString incomingMail() const override { return QStringLiteral("البريد الوارد (IMAP)"); }
    QString outgoingMail() const override { return QStringLiteral("البريد الصادر (SMTP)"); }
    QString serverHost() const override { return QStringLiteral("الخادم"); }
    QString serverPort() const override { return QStringLiteral("المنفذ"); }
    QString serverSecurity() const override { return QStringLiteral("الأمان"); }
    // The label says to fill the field only when the user name differs from the email address.
    QString serverUserName() const override { return QStringLiteral("اسم المستخدم (إن لم يكن بريدك الإلكتروني)"); }
    // Both end in a colon, to be followed by a reason such as serverHostNotFound or
    // serverPortClosed.
    QString incomingServerFailed() const override { return QStringLiteral("خادم البريد الوارد:"); }
    QString outgoingServerFailed() const override { return QStringLiteral("خادم البريد الصادر:"); }
    QString serverHostNotFound() const override { return QStringLiteral("لم يُعثر على اسم هذا الخادم."); }
    QString serverPortClosed() const override { return QStringLiteral("لا يجيب أي خادم بريد على هذا المنفذ."); }
    QString serverSecurityMismatch() const override {
        return QStringLiteral("لا يستخدم الخادم هذا النوع من الأمان على هذا المنفذ.");
    }
    QString serverCertificateInvalid() const override { return QStringLiteral("شهادة الخادم غير صالحة لهذا الاسم."); }
    QString serverNotAnswering() const override { return QStringLiteral("الخادم لا يجيب. تحقق من الاسم والمنفذ."); }
    // Same meaning as wrongPassword, but this names the user name instead of the email address, to
    // match the manual server fields.
    QString serverLoginRejected() const override { return QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة."); }

    QString continueInBrowser() const override { return QStringLiteral("تابع في متصفحك…"); }
    QString browserSignInTimedOut() const override {
        return QStringLiteral("استغرق تسجيل الدخول في المتصفح وقتًا طويلًا. يرجى المحاولة مرة أخرى.");
    }
    QString browserSignInRefused() const override {
        return QStringLiteral("لم يكتمل تسجيل الدخول في المتصفح. يرجى المحاولة مرة أخرى.");
    }
    // Ends in a colon, to be followed by the server names the password would go to.
    QString foreignServersNote() const override {
        return QStringLiteral("تشير الإعدادات المنشورة لعنوانك إلى خوادم خارج نطاقه. ستُرسَل كلمة المرور إلى:");
    }
    QString useTheseServers() const override { return QStringLiteral("استخدم هذه الخوادم"); }
    QString signInAgainNeeded() const override { return QStringLiteral("سجّل الدخول مرة أخرى لمواصلة استخدام حسابك."); }
    // The keyboard shortcut table: shortcutAction and shortcutKeys are its column headings, and
    // the texts after them name the actions.
    QString keyboardShortcuts() const override { return QStringLiteral("اختصارات لوحة المفاتيح"); }
    QString shortcutAction() const override { return QStringLiteral("الإجراء"); }
    QString shortcutKeys() const override { return QStringLiteral("المفاتيح"); }
    QString nextConversation() const override { return QStringLiteral("المحادثة التالية"); }
    QString previousConversation() const override { return QStringLiteral("المحادثة السابقة"); }
    QString openConversation() const override { return QStringLiteral("فتح المحادثة"); }
    QString toggleReadState() const override { return QStringLiteral("تعليم كمقروءة أو غير مقروءة"); }
    QString togglePinned() const override { return QStringLiteral("تثبيت أو إلغاء التثبيت"); }
    QString moveToFolder() const override { return QStringLiteral("نقل إلى مجلد"); }
    // An Arabic semicolon separates the two things this shortcut does: first clear and leave the
    // search, otherwise go back.
    QString clearSearchOrBack() const override { return QStringLiteral("مسح البحث ثم الخروج منه؛ الرجوع"); }
    QString print() const override { return QStringLiteral("طباعة"); }
    QString saveAsPdf() const override { return QStringLiteral("حفظ بصيغة PDF"); }
    QString pdfFiles() const override { return QStringLiteral("ملفات PDF"); }
    QString printFailed() const override { return QStringLiteral("تعذّرت طباعة هذه الرسالة."); }
    QString printDate() const override { return QStringLiteral("التاريخ"); }
    // From here on the literals carry the u prefix; QStringLiteral already makes UTF-16 literals,
    // so both spellings give the same QString.
    QString attachmentNoProgram() const override {
        return QStringLiteral(u"لا يوجد برنامج على هذا الجهاز يفتح هذا النوع من الملفات.");
    }
    // Three separate signature failures: reading it, adding it to an outgoing message, and saving
    // it.
    QString signatureUnreadable() const override { return QStringLiteral(u"تعذّرت قراءة توقيعك."); }
    QString signatureNotAdded() const override { return QStringLiteral(u"تعذّرت قراءة توقيعك، لذا لم يُضف أي توقيع."); }
    QString signatureNotSaved() const override { return QStringLiteral(u"تعذّر حفظ توقيعك. حاول مرة أخرى."); }
    QString senderName() const override { return QStringLiteral(u"اسمك"); }
    QString senderNameHint() const override { return QStringLiteral(u"يظهر بجانب عنوانك في الرسائل التي ترسلها"); }
    // waitingForFiles says the message will be sent once the files are ready; filesUnreadable
    // covers files that could not be added at all.
    QString waitingForFiles() const override { return QStringLiteral(u"جارٍ إضافة الملفات… ستُرسل رسالتك حين تجهز."); }
    QString filesUnreadable() const override { return QStringLiteral(u"تعذّرت إضافة بعض الملفات."); }
    QString discardLoadingText() const override {
        return QStringLiteral(u"لا تزال الملفات قيد الإضافة. سيُفقد ما كتبته.");
    }

    // Builds a dashed banner and then four lines in a fixed order: sender, date, subject,
    // recipients. They are joined by \n with no trailing newline, and an empty argument still
    // leaves its label, so from "" gives a line holding only its label.
    QString forwardHeader(const QString &from, const QString &date, const QString &subject,
                          const QString &to) const override {
        return QStringLiteral("---------- رسالة معاد توجيهها ----------\nمن: ") + from + QStringLiteral("\nالتاريخ: ") +
               date + QStringLiteral("\nالموضوع: ") + subject + QStringLiteral("\nإلى: ") + to;
    }
    // The date comes before the sender, an Arabic comma separates them, and the line ends in a
    // colon.
    QString wroteHeader(const QString &date, const QString &sender) const override {
        return QStringLiteral("في ") + date + QStringLiteral("، كتب ") + sender + QStringLiteral(":");
    }
    // count(3) gives "3", so the result is the ASCII digits, a space and the word for new.
    QString trayNewCount(int value) const override { return count(value) + QStringLiteral(" جديدة"); }
    // Takes the plural noun for every count with no branching, so 2 and 11 use the same words as
    // 5.
    QString newEmailsTitle(int value) const override { return count(value) + QStringLiteral(" رسائل جديدة"); }
    // The address is appended after the colon exactly as passed.
    QString invalidAddress(const QString &address) const override {
        return QStringLiteral("هذا العنوان غير صحيح: ") + address;
    }
    // Arabic counts: two has its own dual form, three to ten take the plural, eleven on the singular.
    QString conversationsSelected(int value) const override {
        // A count of 2 returns a fixed dual phrase with no digit. Any other count goes through
        // conversationsObject and gets the adjective for selected appended, so 5 gives "5", the
        // plural noun and that adjective, and 1 gives "1" and the singular noun.
        if (value == 2)
            return QStringLiteral("محادثتان محددتان");
        return conversationsObject(value) + QStringLiteral(" محددة");
    }
    QString conversationsArchived(int value) const override {
        // For 1 this returns conversationArchived; 2 gives the dual with no digit; 7 gives "7" and
        // the plural noun; 12 gives "12" and the singular noun. Every form ends in a full stop.
        return value == 1 ? conversationArchived()
                          : QStringLiteral("تمت أرشفة ") + conversationsObject(value) + QStringLiteral(".");
    }
    // Same branching as conversationsArchived, with the delete wording and conversationDeleted for
    // a count of 1.
    QString conversationsDeleted(int value) const override {
        return value == 1 ? conversationDeleted()
                          : QStringLiteral("تم حذف ") + conversationsObject(value) + QStringLiteral(".");
    }
    QString conversationsMoved(int value, const QString &folder) const override {
        // For 1, the conversation is named with the article and no number instead of a fixed text;
        // the folder name follows unchanged, then a full stop.
        return QStringLiteral("تم نقل ") + (value == 1 ? QStringLiteral("المحادثة") : conversationsObject(value)) +
               QStringLiteral(" إلى ") + folder + QStringLiteral(".");
    }
    // The version follows the Arabic word for version, not the product name.
    QString updateAvailable(const QString &version) const override {
        // The version is inserted exactly as given, between the word for version and the product
        // name.
        return QStringLiteral("الإصدار ") + version + QStringLiteral(" من بريد كويلمار متاح.");
    }

private:
    // A count of conversations as the object of a verb: the dual, the plural (3-10) or the singular (11 on).
    static QString conversationsObject(int value) {
        // Only 2 is special here. 0, 1 and negative counts fall to the singular branch with their
        // digits, so 0 gives "0" and the singular noun.
        if (value == 2)
            return QStringLiteral("محادثتين");
        // The range is inclusive at both ends: 10 still takes the plural noun, while 11 and above
        // take the singular.
        return count(value) + (value >= 3 && value <= 10 ? QStringLiteral(" محادثات") : QStringLiteral(" محادثة"));
    }
};

}  // namespace qm::l10n
