#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace qm::app::display {

// A file name as we show it and write it: without Unicode format characters (right-to-left overrides and
// isolates, zero-width joiners, …) and control characters, so that "invoice\u202Efdp.exe" cannot pass for
// "invoiceexe.pdf".
QString shownFileName(QStringView name);

// Whether opening a file of this name would run code: programs, scripts, installers, shortcuts, desktop
// entries, Java archives, HTML applications, Office files with macros. Judged on the shown name, with the
// trailing dots and spaces Windows ignores taken off.
bool runsCode(QStringView name);

// Whether the bytes of a file are a program whatever its name says: ELF, Windows (MZ) and Mach-O executables,
// scripts with a "#!" line, Windows shortcuts and desktop entries. The system would hand such a file to a
// loader or an interpreter by its content, so "report.pdf" holding one is treated like "report.exe".
bool isProgram(QByteArrayView bytes);

}  // namespace qm::app::display
