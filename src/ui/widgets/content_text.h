#pragma once

#include <QString>

class QLabel;

namespace qm::ui {

// Shows a text of the mail (a subject, a sender's name) in its own reading direction, aligned to the
// interface's leading side: an English subject in the Arabic interface reads left to right but sits on the right.
void setContentText(QLabel *label, const QString &text);

}  // namespace qm::ui
