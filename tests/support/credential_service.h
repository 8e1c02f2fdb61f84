#pragma once

#include <QCoreApplication>
#include <QString>

namespace qm::test {

// Keyring service name for one test program: programs run in parallel against one keyring and use the same
// fixture addresses, so each keeps its passwords apart from the others'.
inline QString credentialService() {
    return QStringLiteral("Quillmar Mail tests ") + QCoreApplication::applicationName();
}

}  // namespace qm::test
