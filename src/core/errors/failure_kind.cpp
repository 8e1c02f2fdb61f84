/*
 * Classifies a failure by dynamic_cast against the error hierarchy. Subclasses match their bases,
 * so ImapCommandFailed is refused and TypeError is badData. An exception_ptr is rethrown and
 * classified the same way, and null or non-std exceptions count as unexpected.
 */
#include "core/errors/failure_kind.h"

#include "core/errors/errors.h"

namespace qm::core {

FailureKind failureKind(const std::exception &error) {
    if (dynamic_cast<const IoError *>(&error) || dynamic_cast<const TimeoutError *>(&error)) {
        return FailureKind::transient;
    }
    if (dynamic_cast<const ProtocolError *>(&error)) {
        return FailureKind::refused;
    }
    if (dynamic_cast<const FormatError *>(&error)) {
        return FailureKind::badData;
    }
    if (dynamic_cast<const StorageError *>(&error) || dynamic_cast<const MissingPasswordException *>(&error)) {
        return FailureKind::storage;
    }
    if (dynamic_cast<const StateError *>(&error)) {
        return FailureKind::state;
    }
    // A plain core::Error, or any subclass not listed above, also ends here.
    return FailureKind::unexpected;
}

FailureKind failureKind(const std::exception_ptr &error) {
    if (!error) {
        return FailureKind::unexpected;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return failureKind(e);
    } catch (...) {
        return FailureKind::unexpected;
    }
}

}  // namespace qm::core
