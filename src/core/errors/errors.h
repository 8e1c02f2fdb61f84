#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace qm::core {

// Base of every failure the client raises on purpose. The message is for developers and tests only:
// logs name the type, and the screen shows a fixed text chosen by the kind of failure.
class Error : public std::exception {
public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    virtual const char *typeName() const noexcept { return "Error"; }

private:
    QString m_message;
    QByteArray m_utf8;
};

#define QM_DECLARE_ERROR(Name, Base)                                     \
    class Name : public Base {                                           \
    public:                                                              \
        using Base::Base;                                                \
        const char *typeName() const noexcept override { return #Name; } \
    }

// Socket, TLS handshake and operating-system I/O failures: worth retrying.
QM_DECLARE_ERROR(IoError, Error);
// A wait that ran past its deadline: worth retrying.
QM_DECLARE_ERROR(TimeoutError, Error);
// The peer answered, but with a refusal (IMAP NO/BAD, SMTP 4xx/5xx, HTTP error status) or something unreadable.
QM_DECLARE_ERROR(ProtocolError, Error);
QM_DECLARE_ERROR(ImapCommandFailed, ProtocolError);
QM_DECLARE_ERROR(SmtpReplyError, ProtocolError);
// Input that does not have the required form (JSON records, MIME, stored preferences).
QM_DECLARE_ERROR(FormatError, Error);
// A value of the wrong type where a typed record field is read.
QM_DECLARE_ERROR(TypeError, FormatError);
// An operation asked of something in the wrong state ("Account signed out", a disposed graph).
QM_DECLARE_ERROR(StateError, Error);
// The system keyring or the preference file refused or failed an access: not a network failure, and asking
// again at once only repeats unlock prompts, so it is never retried.
QM_DECLARE_ERROR(StorageError, Error);
// The secure store has no password for an account that needs one.
QM_DECLARE_ERROR(MissingPasswordException, Error);

// Type name of any caught failure, for log records: ours by their own name, others by their C++ type.
QString errorTypeName(const std::exception_ptr &error);
QString errorTypeName(const std::exception &error);

}  // namespace qm::core
