#pragma once

#include <exception>

namespace qm::core {

// What a failure means for whoever decides to try again. Every caller that retries, reconnects or maps failures
// to outcomes asks here, so that they agree.
enum class FailureKind {
    transient,   // IoError, TimeoutError: may pass by itself, worth another attempt
    refused,     // ProtocolError and its kinds: the peer said no or spoke nonsense; asking again gets the same
    badData,     // FormatError and its kinds
    storage,     // StorageError, MissingPasswordException: the keyring or the preference file
    state,       // StateError: asked of something in the wrong state
    unexpected,  // anything else, ours or not: a programming error
};

FailureKind failureKind(const std::exception_ptr &error);
FailureKind failureKind(const std::exception &error);
// Only network and time-out failures are transient.
inline bool isTransient(const std::exception_ptr &error) {
    return failureKind(error) == FailureKind::transient;
}
inline bool isTransient(const std::exception &error) {
    return failureKind(error) == FailureKind::transient;
}

}  // namespace qm::core
