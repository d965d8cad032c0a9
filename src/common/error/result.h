#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// Either a value or the error that stopped it; never both, never neither.
// Built implicitly from either when their types differ, so a coroutine can
// `co_return reply;` or `co_return error;`; success() and failure()
// say it outright, and are the only way when the two types are the same.
template <class T, class E>
class Result {
    static constexpr bool kSame = std::is_same_v<std::remove_cvref_t<T>, std::remove_cvref_t<E>>;

public:
    using value_type = T;
    using error_type = E;

    // The two constraints are spelled apart so that, with one type for both, they stay two
    // distinct (and both disabled) constructors.
    Result(T value)  // NOLINT
        requires(!kSame)
        : state_(std::in_place_index<0>, std::move(value)) {}
    Result(E error)  // NOLINT
        requires(!std::is_same_v<std::remove_cvref_t<E>, std::remove_cvref_t<T>>)
        : state_(std::in_place_index<1>, std::move(error)) {}

    static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result failure(E error) { return Result(std::in_place_index<1>, std::move(error)); }

    bool ok() const { return state_.index() == 0; }
    bool hasError() const { return !ok(); }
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
    template <std::size_t I, class V>
    Result(std::in_place_index_t<I> side, V&& held) : state_(side, std::forward<V>(held)) {}

    std::variant<T, E> state_;
};

// A step that yields nothing but may fail; a default one is a success.
template <class E>
class Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    Result(E error) : error_(std::move(error)) {}  // NOLINT

    static Result success() { return Result(); }
    static Result failure(E error) { return Result(std::move(error)); }

    bool ok() const { return !error_.has_value(); }
    bool hasError() const { return !ok(); }
    explicit operator bool() const { return ok(); }

    const E& error() const& {
        assert(!ok());
        return *error_;
    }
    E&& error() && {
        assert(!ok());
        return *std::move(error_);
    }

    bool operator==(const Result&) const = default;

private:
    std::optional<E> error_;
};
