#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/error/app_error.h"

// Either a value or the error that stopped it; never both, never neither.
// Built implicitly from either, so a coroutine can `co_return reply;` or
// `co_return AppError(...)`.
template <class T, class E = AppError>
class Result {
    static_assert(!std::is_same_v<std::remove_cvref_t<T>, std::remove_cvref_t<E>>,
                  "the value and the error must be told apart by type");

public:
    using value_type = T;
    using error_type = E;

    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
    Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(state_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }

    const E& error() const& {
        assert(!ok());
        return std::get<1>(state_);
    }
    E&& error() && {
        assert(!ok());
        return std::get<1>(std::move(state_));
    }

    bool operator==(const Result&) const = default;

private:
    std::variant<T, E> state_;
};

// The error of a result as an AppError: the shared OK value on success.
template <class T>
const AppError& errorOf(const Result<T>& result) {
    return result.ok() ? AppError::ok() : result.error();
}
