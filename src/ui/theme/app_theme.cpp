#include "ui/theme/app_theme.h"

#include "core/theme/component_styles.h"

#include <QApplication>
#include <QFrame>
#include <QPushButton>

namespace qm::ui {

using core::theme::Brightness;
using core::theme::Rgb;
namespace tokens = core::theme::tokens;
namespace styles = core::theme::styles;

namespace {

QString css(Rgb color, qreal opacity = 1.0) {
    if (opacity >= 1.0)
        return QStringLiteral("#%1%2%3")
            .arg(color.r, 2, 16, QLatin1Char('0'))
            .arg(color.g, 2, 16, QLatin1Char('0'))
            .arg(color.b, 2, 16, QLatin1Char('0'));
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.r).arg(color.g).arg(color.b).arg(opacity, 0, 'f', 2);
}

// Material's state layers: a hovered or pressed filled button mixes its content colour over its fill.
Rgb mix(Rgb base, Rgb over, double amount) {
    auto blend = [amount](std::uint8_t a, std::uint8_t b) { return std::uint8_t(std::lround(a + (b - a) * amount)); };
    return {blend(base.r, over.r), blend(base.g, over.g), blend(base.b, over.b)};
}

// Disabled content and fills in Material: the on-surface colour at 38 % and 12 %.
constexpr qreal disabledContent = 0.38;
constexpr qreal disabledFill = 0.12;

// The mail window's pieces: choice chips, outlined and floating buttons, the row toolbar, the panes.
QString mailWindowSheet(const core::theme::ColorScheme &s) {
    QString sheet;
    sheet += QStringLiteral(
                 "QToolButton[qmRole=\"chip\"] { background: transparent; color: %1; border: %2px solid %3;"
                 " border-radius: %4px; padding: %5px %6px; min-height: %7px; }\n"
                 "QToolButton[qmRole=\"chip\"]:hover { background: %8; }\n"
                 "QToolButton[qmRole=\"chip\"]:checked { background: %9; color: %10; border-color: %9; }\n")
                 .arg(css(s.onSurface))
                 .arg(tokens::lineWidth)
                 .arg(css(s.outlineVariant))
                 .arg(tokens::radiusSm)
                 .arg(tokens::spaceXs)
                 .arg(tokens::spaceMd)
                 .arg(tokens::controlHeight - 2 * tokens::spaceXs - 2 * tokens::lineWidth)
                 .arg(css(s.onSurface, 0.06))
                 .arg(css(s.secondaryContainer), css(s.onSecondaryContainer));
    sheet += QStringLiteral(
                 "QPushButton[qmRole=\"outlined\"] { background: transparent; color: %1; border: %2px solid %3;"
                 " border-radius: %4px; padding: %5px %6px; font-weight: %7; }\n"
                 "QPushButton[qmRole=\"outlined\"]:hover { background: %8; }\n"
                 "QPushButton[qmRole=\"outlined\"]:focus { border: %9px solid %1; }\n")
                 .arg(css(s.primary))
                 .arg(tokens::lineWidth)
                 .arg(css(s.outline))
                 .arg(tokens::radiusMd)
                 .arg(tokens::spaceSm)
                 .arg(tokens::spaceXl)
                 .arg(tokens::weightSemiBold)
                 .arg(css(s.primary, 0.08))
                 .arg(tokens::focusOutline);
    sheet += QStringLiteral(
                 "QToolButton[qmRole=\"fab\"] { background: %1; color: %2; border: none; border-radius: %3px;"
                 " padding: %4px %5px; font-weight: %6; }\n"
                 "QToolButton[qmRole=\"fab\"]:hover { background: %7; }\n"
                 "QFrame#hoverToolbar { background: %8; border: %9px solid %10; border-radius: %16px; }\n"
                 "QScrollBar:vertical { background: transparent; width: %11px; margin: 0px; }\n"
                 "QScrollBar::handle:vertical { background: %10; border-radius: %12px; min-height: %13px;"
                 " margin: %14px; }\n"
                 "QScrollBar::handle:vertical:hover { background: %15; }\n"
                 "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }\n"
                 "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }\n")
                 .arg(css(s.primaryContainer), css(s.onPrimaryContainer))
                 .arg(tokens::radiusLg)
                 .arg(tokens::spaceLg)
                 .arg(tokens::spaceLg + tokens::spaceXs)
                 .arg(tokens::weightSemiBold)
                 .arg(css(mix(s.primaryContainer, s.onPrimaryContainer, 0.08)))
                 .arg(css(s.surface))
                 .arg(tokens::lineWidth)
                 .arg(css(s.outlineVariant))
                 .arg(tokens::spaceMd)
                 .arg(tokens::spaceXs)
                 .arg(tokens::space2xl)
                 .arg(tokens::space2xs)
                 .arg(css(s.outline))
                 .arg(styles::rowToolbar.radius);
    return sheet;
}

// Pieces of single screens, keyed by object name: they follow a change of look with the rest of the sheet.
QString screenSheet(const core::theme::ColorScheme &s) {
    QString sheet;
    // Attachment chips: the composer's (a frame) and the reading pane's (a button with a menu).
    sheet += QStringLiteral(
                 "QFrame#attachmentChip { background: %1; border: %2px solid %3; border-radius: %4px; }\n"
                 "QToolButton#attachmentChip { background: transparent; border: %2px solid %3; border-radius: %4px;"
                 " padding: %5px %6px; }\n"
                 "QToolButton#attachmentChip::menu-indicator { image: none; width: 0px; }\n")
                 .arg(css(mix(s.surface, s.surfaceVariant, 0.5)))
                 .arg(tokens::lineWidth)
                 .arg(css(s.outlineVariant))
                 .arg(styles::attachmentChip.radius)
                 .arg(styles::attachmentChip.paddingV)
                 .arg(styles::attachmentChip.paddingH);
    // Text on a card or a bar itself, not in an input field's box: the plain body, the composer's fields.
    sheet += QStringLiteral(
        "QTextEdit#plainBody, QTextEdit#composeBody, QLineEdit[qmRole=\"bare\"],"
        " QLineEdit[qmRole=\"bare\"]:focus { border: none; padding: 0px; background: transparent; }\n");
    sheet += QStringLiteral(
                 "QPushButton#sendButton { min-height: %1px; max-height: %1px; padding: 0px %2px; font-size: %3px; }\n")
                 .arg(tokens::controlHeight)
                 .arg(tokens::spaceLg)
                 .arg(tokens::fontBody);
    // The images banner of a message: a tinted strip.
    sheet += QStringLiteral("QFrame#imagesBanner { background: %1; border-radius: %2px; }\n")
                 .arg(css(s.infoContainer))
                 .arg(styles::imagesBanner.radius);
    // One bullet per character, whatever the style would pick. A line edit asks once, when made, before it has a
    // name: the rule holds for every line edit.
    sheet += QStringLiteral("QLineEdit { lineedit-password-character: 8226; }\n");
    sheet += QStringLiteral("QDialog#settingsPopup { background: %1; border: %2px solid %3; border-radius: %4px; }\n")
                 .arg(css(s.surface))
                 .arg(tokens::lineWidth)
                 .arg(css(s.outlineVariant))
                 .arg(tokens::cardRadius);
    // The splash screen's retry button: light on the brand gradient.
    sheet += QStringLiteral(
                 "QPushButton#SplashRetry { background: %1; color: %2; border: none; border-radius: %3px;"
                 " padding: %4px %5px; font-weight: %6; }\n")
                 .arg(css(tokens::onPrimary), css(tokens::brandStart))
                 .arg(tokens::buttonRadius)
                 .arg(tokens::spaceMd)
                 .arg(tokens::spaceXl)
                 .arg(tokens::weightSemiBold);
    // The update banner: a brand strip with light contents.
    sheet += QStringLiteral(
                 "#updateBanner QLabel { color: %1; font-size: %2px; background: transparent; }\n"
                 "#updateBanner QPushButton { color: %1; font-size: %2px; font-weight: %3; background: transparent;"
                 " border: none; padding: 0px; }\n"
                 "#updateBanner QPushButton:hover { text-decoration: underline; }\n")
                 .arg(css(tokens::onPrimary))
                 .arg(styles::updateBanner.font)
                 .arg(styles::updateBanner.buttonWeight);
    return sheet;
}

}  // namespace

QColor toQColor(Rgb color, qreal opacity) {
    QColor c(color.r, color.g, color.b);
    c.setAlphaF(float(opacity));
    return c;
}

AppTheme::AppTheme(const tokens::LookColors &look) : m_scheme(core::theme::appColorScheme(look)) {}

AppTheme AppTheme::light() {
    return AppTheme(tokens::light);
}

AppTheme AppTheme::dark() {
    return AppTheme(tokens::dark);
}

AppTheme AppTheme::of(Brightness brightness) {
    return brightness == Brightness::dark ? dark() : light();
}

QPalette AppTheme::palette() const {
    const auto &s = m_scheme;
    QPalette p;
    p.setColor(QPalette::Window, toQColor(s.background));
    p.setColor(QPalette::WindowText, toQColor(s.onSurface));
    p.setColor(QPalette::Base, toQColor(s.surface));
    p.setColor(QPalette::AlternateBase, toQColor(mix(s.surface, s.surfaceVariant, 0.5)));
    p.setColor(QPalette::Text, toQColor(s.onSurface));
    p.setColor(QPalette::PlaceholderText, toQColor(s.onSurfaceVariant));
    p.setColor(QPalette::Button, toQColor(s.surface));
    p.setColor(QPalette::ButtonText, toQColor(s.primary));
    p.setColor(QPalette::BrightText, toQColor(s.onPrimary));
    p.setColor(QPalette::Highlight, toQColor(s.primary));
    p.setColor(QPalette::HighlightedText, toQColor(s.onPrimary));
    p.setColor(QPalette::Link, toQColor(s.primary));
    p.setColor(QPalette::LinkVisited, toQColor(s.tertiary));
    p.setColor(QPalette::ToolTipBase, toQColor(s.inverseSurface));
    p.setColor(QPalette::ToolTipText, toQColor(s.onInverseSurface));
    // The bevel roles, which the style draws frames and separators with.
    p.setColor(QPalette::Light, toQColor(s.surface));
    p.setColor(QPalette::Midlight, toQColor(s.outlineVariant));
    p.setColor(QPalette::Mid, toQColor(s.outlineVariant));
    p.setColor(QPalette::Dark, toQColor(s.outline));
    p.setColor(QPalette::Shadow, toQColor(s.shadow));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, toQColor(s.onSurface, disabledContent));
    }
    p.setColor(QPalette::Disabled, QPalette::Highlight, toQColor(s.onSurface, disabledFill));
    return p;
}

QString AppTheme::styleSheet() const {
    const auto &s = m_scheme;
    const int focusPadV = tokens::inputPaddingV - (tokens::focusOutline - tokens::lineWidth);
    const int focusPadH = tokens::inputPaddingH - (tokens::focusOutline - tokens::lineWidth);
    QString sheet;
    // Input fields: outlined, 1 pixel normally and 2 pixels of primary when focused (the padding shrinks by the
    // extra pixel so the text does not move).
    sheet += QStringLiteral(
                 "QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox {"
                 " background: %1; color: %2; border: %3px solid %4; border-radius: %5px;"
                 " padding: %6px %7px; selection-background-color: %8; selection-color: %9; }\n"
                 "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QSpinBox:focus {"
                 " border: %10px solid %8; padding: %11px %12px; }\n"
                 "QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QComboBox:disabled {"
                 " color: %13; }\n")
                 .arg(css(s.surface), css(s.onSurface))
                 .arg(tokens::lineWidth)
                 .arg(css(s.outlineVariant))
                 .arg(tokens::inputRadius)
                 .arg(tokens::inputPaddingV)
                 .arg(tokens::inputPaddingH)
                 .arg(css(s.primary), css(s.onPrimary))
                 .arg(tokens::focusOutline)
                 .arg(focusPadV)
                 .arg(focusPadH)
                 .arg(css(s.onSurface, disabledContent));
    // Drop-down fields draw their own chevron in an empty drop-down box (see SelectField).
    sheet += QStringLiteral("QComboBox[qmRole=\"select\"]::drop-down { border: none; width: %1px; }\n")
                 .arg(tokens::selectArrowBox);
    // With an alignment of its own, a button lays out its icon and text as one group that mirrors whole in
    // right-to-left layouts; the default layout leaves the text at the far side of the button there.
    sheet += QStringLiteral("QPushButton { text-align: center; }\n");
    // Filled buttons. Focus shows a 2-pixel ring inside the fill, which the primary outline would not show.
    sheet += QStringLiteral(
                 "QPushButton[qmRole=\"filled\"] {"
                 " background: %1; color: %2; border: none; border-radius: %3px; min-height: %4px;"
                 " font-size: %5px; font-weight: %6; padding: 0px 24px; }\n"
                 "QPushButton[qmRole=\"filled\"]:hover { background: %7; }\n"
                 "QPushButton[qmRole=\"filled\"]:pressed { background: %8; }\n"
                 "QPushButton[qmRole=\"filled\"]:focus { border: %9px solid %10; }\n"
                 "QPushButton[qmRole=\"filled\"]:disabled { background: %11; color: %12; }\n")
                 .arg(css(s.primary), css(s.onPrimary))
                 .arg(tokens::buttonRadius)
                 .arg(tokens::buttonHeight)
                 .arg(tokens::buttonFontPx)
                 .arg(tokens::buttonFontWeight)
                 .arg(css(mix(s.primary, s.onPrimary, 0.08)), css(mix(s.primary, s.onPrimary, 0.12)))
                 .arg(tokens::focusOutline)
                 .arg(css(s.primaryContainer))
                 .arg(css(s.onSurface, disabledFill), css(s.onSurface, disabledContent));
    // Cards and dividers.
    sheet += QStringLiteral(
                 "QFrame[qmRole=\"card\"] { background: %1; border: %2px solid %3; border-radius: %4px; }\n"
                 "QToolTip { background: %5; color: %6; border: none; padding: 4px 8px; }\n")
                 .arg(css(s.surface))
                 .arg(tokens::lineWidth)
                 .arg(css(s.outlineVariant))
                 .arg(tokens::cardRadius)
                 .arg(css(s.inverseSurface), css(s.onInverseSurface));
    // The notice bar: inverse colours, as Material's snack bar.
    sheet += QStringLiteral(
                 "QFrame#NoticeBar { background: %1; border: none; border-radius: %2px; }\n"
                 "QLabel#NoticeText { color: %3; background: transparent; }\n"
                 "QPushButton#NoticeAction { color: %4; background: transparent; border: none;"
                 " font-weight: 600; padding: 8px 12px; }\n"
                 "QPushButton#NoticeAction:focus { border: %5px solid %4; border-radius: 6px; }\n")
                 .arg(css(s.inverseSurface))
                 .arg(tokens::noticeRadius)
                 .arg(css(s.onInverseSurface), css(s.inversePrimary))
                 .arg(tokens::focusOutline);
    sheet += mailWindowSheet(s);
    sheet += screenSheet(s);
    // Every keyboard stop shows where the focus is, also the flat and icon-only ones and the collapsed cards.
    sheet += QStringLiteral(
                 "QToolButton:focus, QPushButton:flat:focus { border: %1px solid %2; border-radius: %3px; }\n"
                 "QFrame[qmRole=\"card\"]:focus { border: %1px solid %2; }\n"
                 "QTextEdit#plainBody { border: %1px solid transparent; border-radius: %3px; }\n"
                 "QTextEdit#plainBody:focus { border-color: %2; }\n"
                 "QListView#threadList { border: %1px solid transparent; }\n"
                 "QListView#threadList:focus { border-color: %2; }\n")
                 .arg(tokens::focusOutline)
                 .arg(css(s.primary))
                 .arg(tokens::buttonRadius);
    return sheet;
}

void AppTheme::apply(QApplication &application) const {
    application.setPalette(palette());
    application.setStyleSheet(styleSheet());
}

void makeFilled(QPushButton *button) {
    button->setProperty("qmRole", QStringLiteral("filled"));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(tokens::buttonHeight);
}

void makeCard(QFrame *frame) {
    frame->setProperty("qmRole", QStringLiteral("card"));
}

void setThemeRole(QWidget *widget, const char *role) {
    widget->setProperty("qmRole", QString::fromLatin1(role));
}

}  // namespace qm::ui
