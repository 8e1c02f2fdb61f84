#pragma once

#include "domain/models/mail_detail.h"

#include <QString>
#include <QStringView>
#include <Qt>

namespace qm::app::display {

// The text a reader sees of an HTML body, roughly: style, script and head blocks become a space, then every tag
// and character entity becomes a space. Only good enough to find the reading direction; runs in linear time on
// hostile input (unclosed tags, thousands of "<style" openers).
QString htmlVisibleText(QStringView html);

// Reading direction of an opened message: from its plain text when that is not blank, otherwise from the visible
// text of its HTML (none counts as empty). `fallback` (the interface's direction) applies when neither has a
// strongly directional character.
Qt::LayoutDirection mailDirection(const domain::MailDetail &mail, Qt::LayoutDirection fallback);

}  // namespace qm::app::display
