#pragma once

#include "core/theme/color_scheme.h"

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;
class QPushButton;
class QFrame;
class QWidget;

namespace qm::ui {

// One look of the application (light or dark): the colour roles, the palette every widget paints with, and one
// generated style sheet for the pieces a palette cannot describe (input fields, filled buttons, cards, dividers,
// the notice bar).
class AppTheme {
public:
    static AppTheme light();
    static AppTheme dark();
    static AppTheme of(core::theme::Brightness brightness);

    core::theme::Brightness brightness() const { return m_scheme.brightness; }
    const core::theme::ColorScheme &scheme() const { return m_scheme; }

    QPalette palette() const;
    QString styleSheet() const;

    // Puts the palette and the style sheet on the whole application.
    void apply(QApplication &application) const;

private:
    explicit AppTheme(const core::theme::tokens::LookColors &look);

    core::theme::ColorScheme m_scheme;
};

QColor toQColor(core::theme::Rgb color, qreal opacity = 1.0);

// Marks a button as the filled kind: primary colour, full width, 52 pixels high.
void makeFilled(QPushButton *button);
// Marks a frame as a card: surface colour, 1-pixel border, rounded corners.
void makeCard(QFrame *frame);
// Asks for one of the themed forms of the mail window: "chip" (a checkable tool button), "outlined" (a push
// button), "fab" (the floating tool button), "pane" (a widget on the surface colour).
void setThemeRole(QWidget *widget, const char *role);

}  // namespace qm::ui
