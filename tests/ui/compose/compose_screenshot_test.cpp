// The composer drawn wide (as a dialog) and narrow (as a page), in English with the light look and in Arabic
// with the dark look, on a quoted reply with two attachments. The pictures stay in screenshots/ beside the
// program; the checks are that the bar is mirrored in Arabic while addresses keep running left to right.

#include "launcher_fixture.h"

#include "core/theme/theme_tokens.h"
#include "support/screenshots.h"
#include "ui/theme/app_theme.h"

#include <QImage>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

using l10n::Language;

// A reply in the given UI language with a quoted message and two attachments of 1,572,864 and
// 48,000 bytes, so two chips are drawn; the quote starts hidden.
domain::ComposeDraft quotedReply(Language language) {
    const bool arabic = language == Language::ar;
    domain::ComposeDraft draft;
    draft.kind = domain::DraftKind::reply;
    draft.from = QStringLiteral("me@x.org");
    draft.to = {QStringLiteral("sam.lee@example.org")};
    draft.subject = arabic ? QStringLiteral("رد: خطة الرحلة") : QStringLiteral("Re: Trip plans");
    draft.body =
        arabic ? QStringLiteral("يبدو رائعًا، سأحضر الخريطة.\n") : QStringLiteral("Sounds great, I'll bring the map.\n");
    draft.quoted = domain::QuotedMessage{arabic ? QStringLiteral("في الثلاثاء، 3 مارس 2026 14:07، كتب سام:")
                                                : QStringLiteral("On Tue, Mar 3, 2026 14:07, Sam wrote:"),
                                         arabic ? QStringLiteral("هل نلتقي عند المحطة في التاسعة؟")
                                                : QStringLiteral("Shall we meet at the station at nine?"),
                                         std::nullopt};
    draft.attachments = {
        {QStringLiteral("route-map.pdf"), std::make_shared<const QByteArray>(QByteArray(1'572'864, 'm'))},
        {QStringLiteral("tickets.png"), std::make_shared<const QByteArray>(QByteArray(48'000, 't'))},
    };
    return draft;
}

class ComposeScreenshotTest : public LauncherTest {};

// Two signed-in accounts offer a choice of sender, so the From row is part of the picture. For
// each look and each size the composer is opened, the quoted message shown, the window grabbed and
// saved, and the bar's order checked by where the close and Send buttons fall against the middle
// of the screen.
TEST_F(ComposeScreenshotTest, WideAndNarrowInEnglishLightAndArabicDark) {
    struct Size {
        const char *name;
        QSize window;
    };
    const Size sizes[] = {{"wide", QSize(1100, 820)}, {"narrow", QSize(600, 820)}};
    accounts().signedIn(account(QStringLiteral("me@x.org")));
    accounts().signedIn(account(QStringLiteral("work@x.org")));
    for (const auto &look : kLooks) {
        for (const auto &size : sizes) {
            SCOPED_TRACE(std::string(look.name) + " " + size.name);
            setLanguage(look.language);
            // The theme is applied to the whole application before the window is shown, so the
            // grab uses this look's colours.
            ui::AppTheme::of(look.brightness).apply(*qApp);
            showWindow(size.window);
            compose(quotedReply(look.language));
            ui::ComposeScreen *screen = composer();
            ASSERT_NE(screen, nullptr);
            QTest::mouseClick(screen->findChild<QPushButton *>("quotedToggle"), Qt::LeftButton);
            // A short wait so the preview opened by the click is laid out before the grab.
            QTest::qWait(50);
            QWidget *shown = screen->window();
            const QImage shot = shown->grab().toImage();
            // Each pass saves its own picture, named by size and look.
            EXPECT_TRUE(shot.save(shotPath(QStringLiteral("composer-%1-%2").arg(size.name, look.name))));

            const int width = screen->width();
            // Horizontal centre of a named child in the screen's own coordinates, or -1 when there
            // is no such child.
            auto x = [&](const char *name) {
                auto *w = screen->findChild<QWidget *>(QString::fromLatin1(name));
                return w ? w->mapTo(screen, QPoint(0, 0)).x() + w->width() / 2 : -1;
            };
            // Arabic is the right-to-left case: there close must sit right of the middle and Send
            // left of it.
            const bool rtl = look.language == Language::ar;
            EXPECT_EQ(x("closeButton") < width / 2, !rtl) << "close at the start";
            EXPECT_EQ(x("sendButton") > width / 2, !rtl) << "Send at the end";
            EXPECT_EQ(field(*screen, "toRowEdit")->layoutDirection(), Qt::LeftToRight);
            EXPECT_EQ(screen->findChildren<QLabel *>("attachmentText").size(), 2);
            // The composer is closed before the next pass opens another.
            screen->requestClose();
        }
    }
}

// A new message in both languages and both looks, with the signature the send will carry shown (and editable)
// under the text.
TEST_F(ComposeScreenshotTest, TheSignatureIsShownUnderTheTextInBothLanguagesAndLooks) {
    // With one account, the body must show the draft text, then '\n\n-- \n' and the default
    // signature for the language, and the body must stay editable.
    accounts().signedIn(account(QStringLiteral("me@x.org")));
    for (const auto language : {Language::en, Language::ar}) {
        for (const auto brightness : {core::theme::Brightness::light, core::theme::Brightness::dark}) {
            const QString name = QStringLiteral("composer-signature-%1-%2")
                                     .arg(language == Language::ar ? QStringLiteral("ar") : QStringLiteral("en"),
                                          brightness == core::theme::Brightness::dark ? QStringLiteral("dark")
                                                                                      : QStringLiteral("light"));
            SCOPED_TRACE(name.toStdString());
            setLanguage(language);
            ui::AppTheme::of(brightness).apply(*qApp);
            showWindow(QSize(1100, 820));
            domain::ComposeDraft draft;
            draft.to = {QStringLiteral("sam.lee@example.org")};
            draft.subject = language == Language::ar ? QStringLiteral("موعد الغداء") : QStringLiteral("Lunch");
            draft.body = language == Language::ar ? QStringLiteral("هل يناسبك الظهر يوم الجمعة؟")
                                                  : QStringLiteral("Does noon on Friday suit you?");
            compose(draft);
            ui::ComposeScreen *screen = composer();
            ASSERT_NE(screen, nullptr);
            // The expected signature comes from the same localized texts the composer uses, so it
            // matches in either language.
            const QString signature = app::uiTexts(graph()).defaultSignature();
            EXPECT_EQ(body(*screen)->toPlainText(), draft.body + QStringLiteral("\n\n-- \n") + signature);
            EXPECT_FALSE(body(*screen)->isReadOnly());
            QTest::qWait(50);
            const QImage shot = screen->window()->grab().toImage();
            EXPECT_TRUE(shot.save(shotPath(name)));
            screen->requestClose();
        }
    }
}

}  // namespace
}  // namespace qm::test
