#pragma once

#include "core/errors/errors.h"

#include <QString>

namespace qm::data::update {

// The installer download refused to go on: "untrusted_url", "missing_checksum", "http_<status>" or
// "checksum_mismatch".
class UpdateRejectedException : public core::Error {
public:
    explicit UpdateRejectedException(QString reason)
        : core::Error(QStringLiteral("UpdateRejectedException: ") + reason), m_reason(std::move(reason)) {}

    const QString &reason() const noexcept { return m_reason; }
    const char *typeName() const noexcept override { return "UpdateRejectedException"; }

private:
    QString m_reason;
};

}  // namespace qm::data::update
