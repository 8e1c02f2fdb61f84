#pragma once

#include "core/errors/errors.h"

#include <exception>
#include <optional>
#include <utility>

namespace qm::graph {

// The value of an asynchronous cell: loading (optionally still carrying the previous data or error), data, or
// error. A loading value that carries previous data lets a screen keep showing it while the new one comes.
template <typename T>
class AsyncValue {
public:
    using ValueType = T;
    enum class Kind { loading, data, error };

    static AsyncValue loading() { return AsyncValue{Kind::loading, std::nullopt, nullptr}; }
    static AsyncValue data(T value) { return AsyncValue{Kind::data, std::move(value), nullptr}; }
    static AsyncValue error(std::exception_ptr e) { return AsyncValue{Kind::error, std::nullopt, std::move(e)}; }

    static AsyncValue loadingWith(std::optional<T> previous, std::exception_ptr error) {
        return AsyncValue{Kind::loading, std::move(previous), std::move(error)};
    }

    // Loading that carries what this value held (its data, or its error).
    AsyncValue toLoading() const { return AsyncValue{Kind::loading, m_data, m_error}; }

    Kind kind() const { return m_kind; }
    bool isLoading() const { return m_kind == Kind::loading; }
    bool hasData() const { return m_kind == Kind::data; }
    bool hasError() const { return m_kind == Kind::error; }

    // The data held, including data carried by a loading value.
    const T *valueOrNull() const { return m_data ? &*m_data : nullptr; }
    const std::optional<T> &value() const { return m_data; }
    // The error held, including one carried by a loading value.
    const std::exception_ptr &errorOrNull() const { return m_error; }

    // The data of a data value; rethrows an error value; a loading value is a state error.
    const T &requireValue() const {
        if (m_kind == Kind::error) {
            std::rethrow_exception(m_error);
        }
        if (m_kind == Kind::loading || !m_data) {
            throw core::StateError(QStringLiteral("The value is still loading"));
        }
        return *m_data;
    }

private:
    AsyncValue(Kind kind, std::optional<T> data, std::exception_ptr error)
        : m_kind(kind), m_data(std::move(data)), m_error(std::move(error)) {}

    Kind m_kind;
    std::optional<T> m_data;
    std::exception_ptr m_error;
};

}  // namespace qm::graph
