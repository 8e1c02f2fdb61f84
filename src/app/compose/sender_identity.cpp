/*
 * Works out the signature and the display name shown for a sender account. Each first reads the
 * stored preference. When nothing is stored, the signature falls back to the UI language's default
 * text and the name falls back to the operating system's record of the current user. That name
 * comes from the Windows display name, or from the GECOS field of the Unix password entry, and is
 * dropped when it only repeats the login name.
 */
#include "app/compose/sender_identity.h"

#include "app/shell/ui_language.h"
#include "app/state/service_cells.h"

#ifdef Q_OS_WIN
#include <windows.h>

// After windows.h, which it builds on.
#define SECURITY_WIN32
#include <security.h>

#include <iterator>
#else
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

namespace qm::app {

QString signatureFor(graph::Graph &graph, const QString &email) {
    const auto stored = graph.read(signatureRepositoryProvider)->read(email);
    // Stored and default signatures are both trimmed, so a stored text of only white space ends up
    // empty.
    return stored.value_or(uiTexts(graph).defaultSignature()).trimmed();
}

QString senderNameFor(graph::Graph &graph, const QString &email) {
    const auto stored = graph.read(senderNameRepositoryProvider)->read(email);
    // A stored name wins even when it is empty, so the system name is used only when nothing is
    // stored.
    return stored ? stored->trimmed() : systemUserFullName();
}

QString systemUserFullName() {
    QString name;
    QString login;
#ifdef Q_OS_WIN
    wchar_t buffer[256];
    ULONG size = ULONG(std::size(buffer));
    if (GetUserNameExW(NameDisplay, buffer, &size)) {
        name = QString::fromWCharArray(buffer, int(size));
    }
    DWORD loginSize = DWORD(std::size(buffer));
    if (GetUserNameW(buffer, &loginSize) && loginSize > 0) {
        // The count returned here includes the terminating null, hence the minus one.
        login = QString::fromWCharArray(buffer, int(loginSize - 1));
    }
#else
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it sets no limit, and then a 16384-byte buffer is used.
    std::vector<char> buffer(bufferSize > 0 ? std::size_t(bufferSize) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        // The GECOS field: full name, then office and phone after commas.
        name = QString::fromLocal8Bit(found->pw_gecos ? found->pw_gecos : "").section(u',', 0, 0);
        login = QString::fromLocal8Bit(found->pw_name ? found->pw_name : "");
    }
#endif
    name = name.simplified();
    // Service accounts ("root") carry their login name there, which is no one's name.
    if (name.compare(login, Qt::CaseInsensitive) == 0) {
        return QString();
    }
    return name;
}

}  // namespace qm::app
