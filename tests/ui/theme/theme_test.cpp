/*
 * Tests the theme layer at three levels. PortalAppearance runs against fake settings portals on a
 * private D-Bus; the tests check that it reads the colour scheme through ReadOne or the older
 * Read, follows SettingChanged signals and keeps its fallback when nothing answers. The colour
 * code is checked as numbers: palette tones against Lab lightness and hue, and the app scheme's
 * fixed roles and text contrast. The remaining tests draw real widgets and icons into images and
 * measure pixels for the focus outline, button icon-to-text spacing in both directions, icon
 * colours per mode and state, and mirroring in right-to-left layouts. The icon and button tests
 * put back the light look or left-to-right direction they changed, as both are application-wide.
 */
#include "core/theme/color_scheme.h"
#include "support/await.h"
#include "support/fake_notifications.h"
#include "support/pixels.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/platform/linux/portal_appearance.h"
#include "ui/widgets/icons.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;
using qm::core::theme::Brightness;
using qm::core::theme::ColorScheme;
using qm::core::theme::Rgb;
using qm::core::theme::TonalPalette;
namespace tokens = qm::core::theme::tokens;

namespace {

// The settings portal as the desktop offers it: ReadOne (version 2) or only Read (older portals, whose answer is
// a variant inside a variant), and the change signal.
class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // The value ReadOne returns; the cases set 0, 1 or 2.
    uint scheme = 0;

public slots:
    // Fails the test if the client asks for anything but the appearance colour-scheme setting, and
    // answers with the uint wrapped once in a D-Bus variant.
    QDBusVariant ReadOne(const QString &group, const QString &key) {
        EXPECT_EQ(group, QStringLiteral("org.freedesktop.appearance"));
        EXPECT_EQ(key, QStringLiteral("color-scheme"));
        return QDBusVariant(QVariant::fromValue(scheme));
    }
};

class OldSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 0;

public slots:
    // Wraps the value in two variants, which the client has to unpack on the Read path.
    QDBusVariant Read(const QString &, const QString &) {
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme))));
    }
};

// A private bus with a portal connection and a client connection, as the desktop and the client would be.
struct PortalBus {
    // Both connections reach the same private bus under distinct names; bus is declared before
    // them, so it is built first and its address is ready for these initializers.
    PortalBus()
        : portal(QDBusConnection::connectToBus(bus.address(), QStringLiteral("portal"))),
          client(QDBusConnection::connectToBus(bus.address(), QStringLiteral("client"))) {}
    // connectToBus returns the existing connection when a name is already in use, so the names are
    // released here and the next PortalBus connects afresh.
    ~PortalBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }
    // Exports every slot and signal at the portal's object path and claims the portal's service
    // name, so the client's calls reach the fake object.
    void offer(QObject *object) {
        ASSERT_TRUE(portal.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), object,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(portal.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    // The portal's change signal, as the desktop sends it.
    void announce(const QString &group, const QString &key, uint value) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        // The value travels inside a D-Bus variant, the way the portal's signal carries it.
        signal << group << key << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        ASSERT_TRUE(portal.send(signal));
    }

    qm::test::PrivateBus bus;
    QDBusConnection portal;
    QDBusConnection client;
};

TEST(PortalAppearance, ReadsTheSettingAndFollowsItsChanges) {
    struct Case {
        const char *name;
        uint scheme;
        Brightness expected;
    };
    // The three values map 1 → dark, 2 → light and 0 → light.
    const Case cases[] = {
        {"prefers dark", 1, Brightness::dark},
        {"prefers light", 2, Brightness::light},
        {"no preference is light", 0, Brightness::light},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PortalBus bus;
        FakeSettingsPortal portal;
        portal.scheme = c.scheme;
        bus.offer(&portal);
        // The fallback is the opposite of what the portal says, so the answer shows.
        const Brightness fallback = c.expected == Brightness::dark ? Brightness::light : Brightness::dark;
        qm::ui::PortalAppearance appearance(bus.client, fallback);
        QList<Brightness> changes;
        // Connected before the initial read finishes, so the answer itself arrives as the first
        // change, which is why the expected list starts with c.expected.
        QObject::connect(&appearance, &qm::ui::SystemAppearance::changed, [&](Brightness b) { changes.append(b); });
        ASSERT_TRUE(qm::test::waitUntil([&] { return !appearance.reading(); }));
        EXPECT_TRUE(appearance.answered());
        EXPECT_EQ(appearance.current(), c.expected);

        // The desktop switches to the other look while the client runs.
        const Brightness other = c.expected == Brightness::dark ? Brightness::light : Brightness::dark;
        // 1 for dark and 2 for light, the same values ReadOne answers with.
        bus.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                     other == Brightness::dark ? 1u : 2u);
        ASSERT_TRUE(qm::test::waitUntil([&] { return appearance.current() == other; }));
        EXPECT_EQ(changes, (QList<Brightness>{c.expected, other}));
    }
}

TEST(PortalAppearance, IgnoresOtherSettingsAndUnknownValues) {
    PortalBus bus;
    FakeSettingsPortal portal;
    portal.scheme = 1;
    bus.offer(&portal);
    qm::ui::PortalAppearance appearance(bus.client, Brightness::light);
    // Waits for the portal's answer of 1, so the announcements below start from dark.
    ASSERT_TRUE(qm::test::waitUntil([&] { return appearance.current() == Brightness::dark; }));

    // An unrelated key and then an unknown value, 7, under the right key.
    bus.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 2u);
    bus.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 7u);
    // A real change after the ignored ones proves they were delivered and passed over.
    bus.announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 2u);
    bus.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 0u);
    // Connected after the sends but before the event loop delivers them, so every announcement is
    // seen in order; only the last, 0, turns dark into light.
    QList<Brightness> seen;
    QObject::connect(&appearance, &qm::ui::SystemAppearance::changed, [&](Brightness b) { seen.append(b); });
    ASSERT_TRUE(qm::test::waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, QList<Brightness>{Brightness::light});
}

// Only Read is exported, so the answer must come through the doubly wrapped variant.
TEST(PortalAppearance, OlderPortalAnswersThroughRead) {
    PortalBus bus;
    OldSettingsPortal portal;
    portal.scheme = 1;
    bus.offer(&portal);
    qm::ui::PortalAppearance appearance(bus.client, Brightness::light);
    ASSERT_TRUE(qm::test::waitUntil([&] { return !appearance.reading(); }));
    EXPECT_TRUE(appearance.answered());
    EXPECT_EQ(appearance.current(), Brightness::dark);
}

TEST(PortalAppearance, WithoutAPortalTheFallbackHolds) {
    // Nothing is registered on this bus, so the read gets no answer and each fallback must stay as
    // given.
    PortalBus bus;
    for (const Brightness fallback : {Brightness::light, Brightness::dark}) {
        qm::ui::PortalAppearance appearance(bus.client, fallback);
        ASSERT_TRUE(qm::test::waitUntil([&] { return !appearance.reading(); }));
        EXPECT_FALSE(appearance.answered());
        EXPECT_EQ(appearance.current(), fallback);
    }
}

TEST(TonalPalette, ToneIsLightnessAndHueIsKeptWithinTheGamut) {
    const TonalPalette primary = TonalPalette::of(tokens::seed);
    // Three palettes: the seed's own, its hue with a twelfth of the chroma, and its hue turned 60°
    // and wrapped by fmod into 0–360.
    for (const TonalPalette &palette : {primary, TonalPalette(primary.hue(), primary.chroma() / 12.0),
                                        TonalPalette(std::fmod(primary.hue() + 60.0, 360.0), primary.chroma())}) {
        for (const double tone : {0.0, 10.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0, 80.0, 90.0, 95.0, 99.0, 100.0}) {
            SCOPED_TRACE(tone);
            const auto lab = qm::core::theme::toLab(palette.tone(tone));
            // The tone must match CIELAB lightness within 0.6.
            EXPECT_NEAR(lab.l, tone, 0.6);
            const double chroma = std::hypot(lab.a, lab.b);
            if (chroma > 8.0) {  // hue is meaningless near grey
                // atan2 gives −180…180 degrees; negative angles are moved up by 360.
                double hue = std::atan2(lab.b, lab.a) * 180.0 / M_PI;
                hue += hue < 0 ? 360.0 : 0.0;
                // remainder gives the signed difference in −180…180, so hues 359 and 1 are 2
                // apart, not 358.
                const double off = std::fabs(std::remainder(hue - palette.hue(), 360.0));
                EXPECT_LT(off, 4.0);
            }
        }
    }
}

TEST(AppTheme, FixedRolesOverrideTheDerivedSchemeAndPairsStayLegible) {
    for (const auto &look : {tokens::light, tokens::dark}) {
        // The fixed roles must come straight from tokens in both looks, and the surface roles from
        // the look itself.
        const ColorScheme s = qm::core::theme::appColorScheme(look);
        SCOPED_TRACE(look.brightness == Brightness::dark ? "dark" : "light");
        EXPECT_EQ(s.primary, tokens::primary);
        EXPECT_EQ(s.onPrimary, tokens::onPrimary);
        EXPECT_EQ(s.secondary, tokens::secondary);
        EXPECT_EQ(s.error, tokens::error);
        EXPECT_EQ(s.background, look.background);
        EXPECT_EQ(s.surface, look.surface);
        EXPECT_EQ(s.onSurface, look.onSurface);
        EXPECT_EQ(s.onSurfaceVariant, look.onSurfaceVariant);
        EXPECT_EQ(s.outlineVariant, look.outlineVariant);
        // Derived pairs that text is written on.
        const std::pair<Rgb, Rgb> pairs[] = {{s.primaryContainer, s.onPrimaryContainer},
                                             {s.secondaryContainer, s.onSecondaryContainer},
                                             {s.tertiaryContainer, s.onTertiaryContainer},
                                             {s.errorContainer, s.onErrorContainer},
                                             {s.inverseSurface, s.onInverseSurface},
                                             {s.inverseSurface, s.inversePrimary},
                                             {s.surface, s.onSurface}};
        // Every pair of text on its background needs a contrast ratio of at least 4.5.
        for (const auto &[background, text] : pairs)
            EXPECT_GE(qm::core::theme::contrastRatio(background, text), 4.5);
    }
}

TEST(AppTheme, FocusedInputShowsTheTwoPixelPrimaryOutlineInBothLooks) {
    for (const auto brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
        qm::ui::AppTheme::of(brightness).apply(*qApp);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new QLineEdit(&window);
        auto *other = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        // The window is made active so setFocus can take effect, and the wait lets the focus
        // change be processed.
        QApplication::setActiveWindow(&window);
        field->setFocus();
        ASSERT_TRUE(qm::test::waitUntil([&] { return field->hasFocus(); }));

        const QColor primary = qm::ui::toQColor(tokens::primary);
        const QColor outline = qm::ui::toQColor(
            qm::core::theme::appColorScheme(brightness == Brightness::dark ? tokens::dark : tokens::light)
                .outlineVariant);
        // Reads the three leftmost pixels of the row at half height in a fresh grab.
        auto edge = [](QLineEdit *edit) {
            const QImage image = edit->grab().toImage();
            const int y = image.height() / 2;
            return std::array<QColor, 3>{image.pixelColor(0, y), image.pixelColor(1, y), image.pixelColor(2, y)};
        };
        const auto focused = edge(field);
        // Focused, columns 0 and 1 are primary and column 2 is not, a two-pixel outline;
        // unfocused, only column 0 has the outline colour.
        EXPECT_EQ(focused[0], primary);
        EXPECT_EQ(focused[1], primary);
        EXPECT_NE(focused[2], primary);
        const auto normal = edge(other);
        EXPECT_EQ(normal[0], outline);
        EXPECT_NE(normal[1], outline);
    }
}

// Where a button's icon and its text lie across its middle rows: the icon is what a drawing with a blank icon
// of the same size lacks; the text is the rest of the ink, away from the button's edges.
struct ButtonInk {
    // The sentinels start with first above any x and last below 0, so the first hit sets both; if
    // nothing is found, first stays greater than last, which the test's ASSERT_LE catches.
    int iconFirst = 1 << 20, iconLast = -1, textFirst = 1 << 20, textLast = -1;
};

ButtonInk buttonInkOf(const QImage &withIcon, const QImage &blankIcon) {
    // Two colours differ when their red, green and blue differences add up to more than 60; a red
    // icon against a transparent one is far beyond that.
    const auto differ = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60;
    };
    const int middle = withIcon.height() / 2;
    // Taken from the blank drawing 6 px in from its right edge at half height.
    const QColor background = blankIcon.pixelColor(blankIcon.width() - 6, middle);
    ButtonInk ink;
    // Only the 13 rows around the middle and the columns at least 6 px in from each side are
    // scanned, which keeps the button's border out. A pixel that changes with the icon colour is
    // icon ink; otherwise, a pixel of the blank drawing that differs from the background is text.
    for (int x = 6; x < withIcon.width() - 6; ++x) {
        for (int y = middle - 6; y <= middle + 6; ++y) {
            if (differ(withIcon.pixelColor(x, y), blankIcon.pixelColor(x, y))) {
                ink.iconFirst = std::min(ink.iconFirst, x);
                ink.iconLast = std::max(ink.iconLast, x);
            } else if (differ(blankIcon.pixelColor(x, y), background)) {
                ink.textFirst = std::min(ink.textFirst, x);
                ink.textLast = std::max(ink.textLast, x);
            }
        }
    }
    return ink;
}

TEST(AppTheme, IconAndTextOfAButtonStayTogetherInBothDirections) {
    qm::ui::AppTheme::light().apply(*qApp);
    struct Case {
        const char *name;
        void (*dress)(QPushButton *);
    };
    const Case cases[] = {
        {"filled", [](QPushButton *b) { qm::ui::makeFilled(b); }},
        {"flat", [](QPushButton *b) { b->setFlat(true); }},
        {"outlined", [](QPushButton *b) { qm::ui::setThemeRole(b, "outlined"); }},
    };
    for (const auto &c : cases) {
        for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            const bool rtl = direction == Qt::RightToLeft;
            SCOPED_TRACE(std::string(c.name) + (rtl ? " rtl" : " ltr"));
            // Each interface labels its buttons in its own language and sets the application's direction.
            QApplication::setLayoutDirection(direction);
            const auto draw = [&](const QColor &iconColor) {
                // The icon takes a role no text uses, so its ink can be told apart.
                QPalette palette = QApplication::palette();
                palette.setColor(QPalette::BrightText, iconColor);
                QApplication::setPalette(palette);
                QPushButton button(rtl ? QStringLiteral("رسالة جديدة") : QStringLiteral("New email"));
                c.dress(&button);
                // The icon uses the BrightText role at iconMd size, so drawing it red and then
                // transparent changes only the icon's pixels.
                button.setIcon(qm::ui::makeIcon(qm::ui::Icon::pen, QPalette::BrightText, tokens::iconMd));
                // 320 px wide at the hint's height, so the content has spare room on both sides
                // and the centring check below means something.
                button.resize(320, button.sizeHint().height());
                button.show();
                return button.grab().toImage();
            };
            const QImage drawn = draw(Qt::red);
            const ButtonInk ink = buttonInkOf(drawn, draw(Qt::transparent));
            ASSERT_LE(ink.iconFirst, ink.iconLast);
            ASSERT_LE(ink.textFirst, ink.textLast);
            // The icon leads: left of the text, or right of it in right-to-left layouts, a few pixels apart.
            const int gap = rtl ? ink.iconFirst - ink.textLast : ink.textFirst - ink.iconLast;
            EXPECT_GT(gap, 0);
            EXPECT_LE(gap, tokens::spaceMd);
            // The pair sits in the middle.
            const int left = std::min(ink.iconFirst, ink.textFirst);
            // The right margin counts from the last ink column to the last pixel, so with width
            // 320 it is 319 − last.
            const int right = drawn.width() - 1 - std::max(ink.iconLast, ink.textLast);
            EXPECT_NEAR(left, right, tokens::spaceSm);
        }
    }
    // Direction and theme are application-wide, so they are set back for the tests that follow.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    qm::ui::AppTheme::light().apply(*qApp);
}

// The share of two pictures' pixels whose coverage differs visibly (antialiased edges may differ by a step).
double differingShare(const QImage &a, const QImage &b) {
    // Counts the pixels whose alpha differs by more than 96 out of 255 and divides by a's pixel
    // count; for 24 × 24 icons, 0.01 allows at most 5 of 576 pixels and 0.05 needs at least 29.
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 96;
    return double(differing) / (a.width() * a.height());
}

// Draws `icon` the way a widget does: through the icon's own painter, into a fresh picture.
QImage drawnOnce(const QIcon &icon, int size, QIcon::Mode mode = QIcon::Normal, QIcon::State state = QIcon::Off) {
    // Premultiplied ARGB filled with transparent, so only the icon's coverage shows in the alpha
    // channel.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(0, 0, size, size), Qt::AlignCenter, mode, state);
    // Ending the painter finishes the drawing before the image is returned.
    painter.end();
    return image;
}

TEST(Icons, IconsTakeTheirColourFromThePaletteWhenDrawn) {
    using qm::ui::AppTheme;
    using qm::ui::Icon;
    const auto light = AppTheme::light().scheme();
    const auto dark = AppTheme::dark().scheme();
    AppTheme::light().apply(*qApp);
    // Made once, under the light look, as a screen makes its icons.
    const QIcon plain = qm::ui::makeIcon(Icon::trash, QPalette::PlaceholderText, 24);
    // Both icons are made while the light look is active; the cases expect the colours of
    // whichever look is applied when they are drawn.
    const QIcon chip = qm::ui::makeIcon(Icon::inbox, {QPalette::PlaceholderText, QPalette::Text}, 24);
    struct Case {
        const char *name;
        const QIcon *icon;
        QIcon::Mode mode;
        QIcon::State state;
        qm::core::theme::Rgb lightInk, darkInk;
        int alpha;
    };
    // The two-role chip must give onSurface when On and onSurfaceVariant when Off; Selected gives
    // onPrimary; Disabled keeps the normal ink at alpha 97, about 38 % of 255.
    const Case cases[] = {
        {"normal", &plain, QIcon::Normal, QIcon::Off, light.onSurfaceVariant, dark.onSurfaceVariant, 255},
        {"checked", &chip, QIcon::Normal, QIcon::On, light.onSurface, dark.onSurface, 255},
        {"unchecked", &chip, QIcon::Active, QIcon::Off, light.onSurfaceVariant, dark.onSurfaceVariant, 255},
        {"selected", &plain, QIcon::Selected, QIcon::Off, light.onPrimary, dark.onPrimary, 255},
        // Disabled: the same ink, faded.
        {"disabled", &plain, QIcon::Disabled, QIcon::Off, light.onSurfaceVariant, dark.onSurfaceVariant, 97},
    };
    for (const bool isDark : {false, true}) {
        AppTheme::of(isDark ? qm::core::theme::Brightness::dark : qm::core::theme::Brightness::light).apply(*qApp);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (isDark ? " dark" : " light"));
            const QColor expected = qm::ui::toQColor(isDark ? c.darkInk : c.lightInk);
            // Both paths, QIcon::paint and pixmap, must give the expected ink within 2 of alpha
            // and 3 per colour channel.
            for (const QImage &picture :
                 {drawnOnce(*c.icon, 24, c.mode, c.state), c.icon->pixmap(QSize(24, 24), c.mode, c.state).toImage()}) {
                const QColor ink = qm::test::inkOf(picture);
                EXPECT_NEAR(ink.alpha(), c.alpha, 2);
                EXPECT_NEAR(ink.red(), expected.red(), 3);
                EXPECT_NEAR(ink.green(), expected.green(), 3);
                EXPECT_NEAR(ink.blue(), expected.blue(), 3);
            }
        }
    }
    // Leaves the light look in place for later tests.
    AppTheme::light().apply(*qApp);
}

TEST(Icons, PicturesThatPointAlongTheLineOfReadingAreMirroredInRightToLeftLayouts) {
    using qm::ui::Icon;
    for (const auto icon :
         {Icon::back, Icon::reply, Icon::replyAll, Icon::forward, Icon::sendFilled, Icon::logout, Icon::trash}) {
        SCOPED_TRACE(int(icon));
        // One icon, drawn under either direction of the application.
        const QIcon made = qm::ui::makeIcon(icon, QPalette::Text, 24);
        QApplication::setLayoutDirection(Qt::LeftToRight);
        const QImage ltr = drawnOnce(made, 24);
        const QImage ltrPixmap = made.pixmap(24).toImage();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        const QImage rtl = drawnOnce(made, 24);
        const QImage rtlPixmap = made.pixmap(24).toImage();
        // Set back before the checks, so later icons and tests start left-to-right.
        QApplication::setLayoutDirection(Qt::LeftToRight);
        // Icons that pointsAlongReading selects must equal their left-to-right picture mirrored
        // horizontally (under 1 % of pixels differing) and differ from it unmirrored by over 5 %,
        // so a symmetric picture cannot pass; every other icon must be pixel-identical in both
        // directions.
        if (qm::ui::pointsAlongReading(icon)) {
            EXPECT_LT(differingShare(rtl, ltr.mirrored(true, false)), 0.01);
            EXPECT_GT(differingShare(rtl, ltr), 0.05);
            EXPECT_LT(differingShare(rtlPixmap, ltrPixmap.mirrored(true, false)), 0.01);
        } else {
            EXPECT_EQ(rtl, ltr);
            EXPECT_EQ(rtlPixmap, ltrPixmap);
        }
    }
}

}  // namespace

#include "theme_test.moc"
