#pragma once

// The outcome handed to every reply callback: the reply value, or the error that
// ended the wait for it (a lost connection, a failed send).

#include <exception>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>

namespace Korbalux::RPC {

template <typename T>
class Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}

    // An empty pointer is a programming error; it is refused rather than stored,
    // so that get() can never return without a value or an exception.
    Expected(std::exception_ptr error) : state_(std::in_place_index<1>, std::move(error))
    {
        if (!std::get<1>(state_)) {
            throw std::invalid_argument("Expected: empty exception pointer");
        }
    }

    // Stores a copy of `error`. The copy is made through the static type E, so an
    // object whose dynamic type is more derived would lose its identity on the
    // way to the waiting thread: such an object is refused with
    // std::invalid_argument "slicing detected".
    template <typename E>
    requires(std::is_base_of_v<std::exception, E> && !std::is_same_v<std::decay_t<E>, T>) Expected(const E& error)
        : Expected(copyOf(error))
    {
    }

    bool hasValue() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return hasValue(); }

    // The value, or the stored error rethrown.
    T& get() &
    {
        rethrowIfError();
        return std::get<0>(state_);
    }
    const T& get() const&
    {
        rethrowIfError();
        return std::get<0>(state_);
    }
    T&& get() &&
    {
        rethrowIfError();
        return std::get<0>(std::move(state_));
    }

    // The stored error; an empty pointer when a value is held.
    std::exception_ptr error() const noexcept { return hasValue() ? std::exception_ptr() : std::get<1>(state_); }

private:
    template <typename E>
    static std::exception_ptr copyOf(const E& error)
    {
        if (typeid(error) != typeid(E)) {
            throw std::invalid_argument("slicing detected");
        }
        return std::make_exception_ptr(error);
    }

    void rethrowIfError() const
    {
        if (!hasValue()) {
            std::rethrow_exception(std::get<1>(state_));
        }
    }

    std::variant<T, std::exception_ptr> state_;
};

} // namespace Korbalux::RPC
