#pragma once

#include "l10n/app_texts.h"
#include "l10n/language.h"

#include <QString>
#include <QStringView>

#include <span>

namespace qm::l10n {

// The UI texts of one language. A text set has no state: one instance per language lives for the whole process.
// Fixed texts are the accessors listed in app_texts.h; texts with parameters insert them unchanged.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;

    // The text set of a language; lives as long as the process.
    static const AppLocalizations &of(Language language);
    // "ar" or "en". Asking for a language the client does not offer is a programming error (StateError).
    static const AppLocalizations &forLanguage(QStringView languageCode);

    virtual Language language() const = 0;

#define QM_DECLARE_TEXT(name) virtual QString name() const = 0;
    QM_APP_FIXED_TEXTS(QM_DECLARE_TEXT)
#undef QM_DECLARE_TEXT

    // Header above the quoted original of a forwarded message; every line is present even with an empty value.
    virtual QString forwardHeader(const QString &from, const QString &date, const QString &subject,
                                  const QString &to) const = 0;
    // Attribution line above the quoted original of a reply.
    virtual QString wroteHeader(const QString &date, const QString &sender) const = 0;
    // New-mail count in the tray tooltip, such as "3 new".
    virtual QString trayNewCount(int count) const = 0;
    // Notification title for a batch of several new messages.
    virtual QString newEmailsTitle(int count) const = 0;
    // Composer error for a recipient that is no valid address.
    virtual QString invalidAddress(const QString &address) const = 0;
    // Update banner text for an offered release.
    virtual QString updateAvailable(const QString &version) const = 0;
    // The reading pane while several conversations are selected.
    virtual QString conversationsSelected(int count) const = 0;
    // Undo notices of an action on several conversations (one gets the fixed singular texts).
    virtual QString conversationsArchived(int count) const = 0;
    virtual QString conversationsDeleted(int count) const = 0;
    // Undo notice of a move; `folder` is the target's name as shown.
    virtual QString conversationsMoved(int count, const QString &folder) const = 0;

    // Every fixed text by accessor name, for code that walks them all (tests, tooling).
    struct FixedText {
        const char *name;
        QString (AppLocalizations::*text)() const;
    };
    static std::span<const FixedText> fixedTexts();

protected:
    AppLocalizations() = default;
    AppLocalizations(const AppLocalizations &) = default;
    AppLocalizations &operator=(const AppLocalizations &) = default;

    // Counts are written with the digits 0 to 9 in every language.
    static QString count(int value) {
        return QString::number(value);
    }
};

}  // namespace qm::l10n
