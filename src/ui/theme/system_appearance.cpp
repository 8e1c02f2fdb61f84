/*
 * Guesses the brightness from the toolkit alone; the platform watchers use this guess as their
 * starting value.
 */
#include "ui/theme/system_appearance.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>

namespace qm::ui {

core::theme::Brightness toolkitBrightness() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // From Qt 6.5 an explicit Dark or Light scheme decides; an unknown scheme falls through to the
    // palette test below.
    if (QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark)
        return core::theme::Brightness::dark;
    if (QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Light)
        return core::theme::Brightness::light;
#endif
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255, so any window colour below 128 counts as dark: a #202020
    // window has lightness 32 and gives dark.
    return window.lightness() < 128 ? core::theme::Brightness::dark : core::theme::Brightness::light;
}

}  // namespace qm::ui
