#pragma once

#include <QString>
#include <QStringList>

namespace qm::ui::reading {

// Whether the desktop has a program that opens this file. On Linux the file's media type and the types it
// derives from (a C source is also text) are looked up in the applications' MimeType entries and the users'
// mimeapps lists of the XDG folders. Elsewhere the system's own open call says so, and this answers true.
bool hasProgramFor(const QString &path);

// The media types of the file, most specific first: its own, its aliases and every type it derives from.
QStringList mediaTypesOf(const QString &path);

}  // namespace qm::ui::reading
