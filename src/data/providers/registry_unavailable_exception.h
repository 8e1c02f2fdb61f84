#pragma once

#include "core/errors/errors.h"

#include <QString>

namespace qm::data::providers {

// The one failure of the registry client: a transport failure or an answer it cannot use. The reason is a
// short, content-free name ("HTTP 503", "Unexpected JSON", "time-out", "TLS handshake", ...).
class RegistryUnavailableException : public core::Error {
public:
    explicit RegistryUnavailableException(QString reason)
        : core::Error(QStringLiteral("RegistryUnavailableException: ") + reason), m_reason(std::move(reason)) {}

    const QString &reason() const noexcept { return m_reason; }
    const char *typeName() const noexcept override { return "RegistryUnavailableException"; }

private:
    QString m_reason;
};

}  // namespace qm::data::providers
