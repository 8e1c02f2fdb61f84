/*
 * Judges attachment file names and contents. shownFileName drops invisible format characters,
 * control characters and line or paragraph separators. runsCode checks the extension of that
 * cleaned name, case-insensitively, against a fixed list, so hidden characters cannot disguise it.
 * isProgram looks at the first bytes for executable or shortcut signatures, a "#!" line, or a
 * desktop entry group header.
 */
#include "app/display/attachment_names.h"

namespace qm::app::display {

QString shownFileName(QStringView name) {
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A valid surrogate pair is read as one code point, so characters beyond the Basic
        // Multilingual Plane get their real category. An unpaired surrogate is judged on its own
        // unit.
        const char32_t c = QChar::isHighSurrogate(name[i].unicode()) && i + 1 < name.size() &&
                                   QChar::isLowSurrogate(name[i + 1].unicode())
                               ? QChar::surrogateToUcs4(name[i], name[i + 1])
                               : name[i].unicode();
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        const QChar::Category category = QChar::category(c);
        const bool hidden = category == QChar::Other_Format || category == QChar::Other_Control ||
                            category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
        if (!hidden) {
            out += name.mid(i, width);
        }
        // This skips the low half of a pair that was just handled, whether the pair was kept or
        // dropped.
        i += width - 1;
    }
    return out;
}

bool runsCode(QStringView name) {
    static const char16_t *const kinds[] = {
        u"exe",        u"com",        u"bat",  u"cmd",         u"scr",       u"pif",     u"msi",     u"msp",
        u"mst",        u"msc",        u"cpl",  u"dll",         u"sys",       u"drv",     u"ocx",     u"vbs",
        u"vbe",        u"js",         u"jse",  u"wsf",         u"wsh",       u"wsc",     u"ps1",     u"psm1",
        u"psd1",       u"ps1xml",     u"hta",  u"jar",         u"jnlp",      u"lnk",     u"url",     u"scf",
        u"reg",        u"inf",        u"chm",  u"application", u"appref-ms", u"gadget",  u"msix",    u"appx",
        u"appxbundle", u"msixbundle", u"iso",  u"img",         u"vhd",       u"vhdx",    u"desktop", u"appimage",
        u"sh",         u"bash",       u"zsh",  u"run",         u"bin",       u"deb",     u"rpm",     u"flatpakref",
        u"snap",       u"py",         u"pyw",  u"pl",          u"rb",        u"command", u"docm",    u"dotm",
        u"xlsm",       u"xltm",       u"xlam", u"pptm",        u"potm",      u"ppsm",    u"ppam",    u"sldm"};
    QString shown = shownFileName(name);
    // For example, "run.exe. " becomes "run.exe", whose kind is "exe".
    while (!shown.isEmpty() && (shown.back() == u'.' || shown.back().isSpace())) {
        shown.chop(1);
    }
    const qsizetype dot = shown.lastIndexOf(u'.');
    // A name with no dot, such as "Makefile", or one made only of dots and spaces, has no kind and
    // is not flagged.
    if (dot < 0) {
        return false;
    }
    // A leading-dot name such as ".sh" yields the kind "sh" and is flagged.
    const QStringView kind = QStringView(shown).mid(dot + 1);
    for (const char16_t *k : kinds) {
        if (kind.compare(QStringView(k), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool isProgram(QByteArrayView bytes) {
    static const QByteArrayView magics[] = {
        QByteArrayView("\x7f"
                       "ELF"),
        QByteArrayView("MZ"),
        QByteArrayView("#!"),
        // Mach-O, 32 and 64 bit, either byte order.
        QByteArrayView("\xfe\xed\xfa\xce"),
        QByteArrayView("\xfe\xed\xfa\xcf"),
        QByteArrayView("\xce\xfa\xed\xfe"),
        QByteArrayView("\xcf\xfa\xed\xfe"),
        // A Windows shortcut: header size 0x4C, then the shell link class id.
        QByteArrayView("L\0\0\0\x01\x14\x02\0\0\0\0\0\xc0\0\0\0\0\0\0\x46", 20),
    };
    for (const QByteArrayView magic : magics) {
        if (bytes.startsWith(magic)) {
            return true;
        }
    }
    // A desktop entry may open with blank and comment lines before its group.
    QByteArrayView rest = bytes;
    // Only a leading UTF-8 byte order mark is skipped before the line scan.
    if (rest.startsWith("\xef\xbb\xbf")) {
        rest = rest.sliced(3);
    }
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf('\n');
        // Lines are trimmed, so indentation and a carriage return before the line feed do not
        // matter.
        const QByteArrayView line = (end < 0 ? rest : rest.first(end)).trimmed();
        if (!line.isEmpty() && !line.startsWith('#')) {
            // The first line that is neither blank nor a comment decides the case, and any other
            // line there means no desktop entry.
            return line == QByteArrayView("[Desktop Entry]");
        }
        if (end < 0) {
            break;
        }
        rest = rest.sliced(end + 1);
    }
    return false;
}

}  // namespace qm::app::display
