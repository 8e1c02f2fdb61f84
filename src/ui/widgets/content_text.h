#pragma once

#include <QString>

class QLabel;

namespace qm::ui {

// Shows a text of the mail (a subject, a sender's name) in its own reading direction, aligned to the
// interface's leading side: an English subject in the Arabic interface reads left to right but sits on the right.
// Always as plain text: a subject like "<b>x</b><img src=…>" shows as written.
void setContentText(QLabel *label, const QString &text);

// A tooltip that shows `text` as written. Qt renders any tooltip that looks like markup as rich text, so outside
// text (a subject, a file name) is escaped inside a paragraph that keeps its spaces.
QString plainToolTip(const QString &text);

// The text of a button, menu entry or action that shows `text` as written. There a single '&' marks the
// shortcut key: it would vanish from a folder named "R&D" and bind Alt+D to that entry.
QString plainButtonText(const QString &text);

}  // namespace qm::ui
