#pragma once

#include "app/inbox/action_visual.h"

#include <QColor>
#include <QIcon>

namespace qm::ui::reading_icons {

// Line icons of the reading pane, drawn in one colour at any size and pixel ratio.
QIcon action(app::ActionIcon icon, const QColor &color, int size);
QIcon openEnvelope(const QColor &color, int size);
QIcon paperclip(const QColor &color, int size);
// A picture crossed out: images are held back.
QIcon hiddenImage(const QColor &color, int size);
QIcon reply(const QColor &color, int size);
QIcon replyAll(const QColor &color, int size);
QIcon forward(const QColor &color, int size);

}  // namespace qm::ui::reading_icons
