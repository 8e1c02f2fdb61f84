/*
 * Helpers that show outside text as written: in a label with its own direction, in a tooltip and
 * on a button.
 */
#include "ui/widgets/content_text.h"

#include "l10n/text_direction.h"
#include "ui/widgets/alignment.h"

#include <QApplication>
#include <QLabel>

namespace qm::ui {

void setContentText(QLabel *label, const QString &text) {
    const Qt::LayoutDirection ui = QApplication::layoutDirection();
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    // The label's layout direction comes from l10n::textDirection, which is given the text and the
    // interface's direction.
    label->setLayoutDirection(l10n::textDirection(text, ui));
    const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
    // Keeps any vertical alignment and replaces the horizontal one with the interface's absolute
    // leading edge, so the label's own direction cannot mirror it.
    label->setAlignment(vertical | leadingEdge(ui));
}

QString plainToolTip(const QString &text) {
    // Empty text gives an empty string, which shows no tooltip at all.
    if (text.isEmpty()) {
        return {};
    }
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString plainButtonText(const QString &text) {
    // Doubling each '&' turns it into a literal: "R&D" becomes "R&&D", which shows as R&D and
    // binds no shortcut.
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace qm::ui
