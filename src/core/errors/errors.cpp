/*
 * Names caught exceptions for log records. The client's own Error subclasses report their
 * typeName(), and other exceptions report their demangled C++ type. An exception_ptr is rethrown
 * and routed through these same two paths.
 */
#include "core/errors/errors.h"

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace qm::core {

namespace {

QString demangled(const std::type_info &type) {
#if defined(__GNUG__)
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence std::free. A nonzero status falls back to
    // the raw type.name().
    std::unique_ptr<char, void (*)(void *)> name{abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                 std::free};
    if (status == 0 && name) {
        return QString::fromUtf8(name.get());
    }
#endif
    return QString::fromUtf8(type.name());
}

}  // namespace

QString errorTypeName(const std::exception &error) {
    // For classes from QM_DECLARE_ERROR this is the class name, for example "ImapCommandFailed".
    if (const auto *own = dynamic_cast<const Error *>(&error)) {
        return QString::fromLatin1(own->typeName());
    }
    return demangled(typeid(error));
}

QString errorTypeName(const std::exception_ptr &error) {
    // A null pointer gives "null", and a thrown value that is not a std::exception gives
    // "unknown".
    if (!error) {
        return QStringLiteral("null");
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorTypeName(e);
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

}  // namespace qm::core
