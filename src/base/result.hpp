// Result<T, E>: the value of a step that may fail, and TRY to pass a failure up.
//
// Failures in tarvo are values, never C++ exceptions: the parser returns its first
// syntax error this way and the interpreter its control flow (errors, return,
// break, continue).  A Result holds either a T or an E; `Err(e)` builds the failing
// side explicitly so that T and E may even be the same type.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

namespace tarvo {

template <typename E>
struct ErrValue {
    E error;
};

template <typename E>
ErrValue<std::decay_t<E>> Err(E&& e) {
    return ErrValue<std::decay_t<E>>{std::forward<E>(e)};
}

template <typename T, typename E>
class [[nodiscard]] Result {
public:
    Result(const T& v) : ok_(true) { new (&storage_.value) T(v); }
    Result(T&& v) : ok_(true) { new (&storage_.value) T(std::move(v)); }
    template <typename U, typename = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                                      !std::is_same_v<std::decay_t<U>, T> &&
                                                      !std::is_same_v<std::decay_t<U>, Result>>>
    Result(U&& v) : ok_(true) {
        new (&storage_.value) T(std::forward<U>(v));
    }
    template <typename F>
    Result(ErrValue<F>&& e) : ok_(false) {
        new (&storage_.error) E(std::move(e.error));
    }

    Result(const Result& o) : ok_(o.ok_) {
        if (ok_) new (&storage_.value) T(o.storage_.value);
        else new (&storage_.error) E(o.storage_.error);
    }
    Result(Result&& o) noexcept : ok_(o.ok_) {
        if (ok_) new (&storage_.value) T(std::move(o.storage_.value));
        else new (&storage_.error) E(std::move(o.storage_.error));
    }
    Result& operator=(Result o) noexcept {
        destroy();
        ok_ = o.ok_;
        if (ok_) new (&storage_.value) T(std::move(o.storage_.value));
        else new (&storage_.error) E(std::move(o.storage_.error));
        return *this;
    }
    ~Result() { destroy(); }

    bool is_ok() const { return ok_; }
    bool is_err() const { return !ok_; }
    explicit operator bool() const { return ok_; }

    T& value() & { return storage_.value; }
    const T& value() const& { return storage_.value; }
    T&& value() && { return std::move(storage_.value); }
    E& error() & { return storage_.error; }
    const E& error() const& { return storage_.error; }
    E&& error() && { return std::move(storage_.error); }

    T release_value() { return std::move(storage_.value); }
    E release_error() { return std::move(storage_.error); }

private:
    void destroy() {
        if (ok_) storage_.value.~T();
        else storage_.error.~E();
    }
    union Storage {
        Storage() {}
        ~Storage() {}
        T value;
        E error;
    } storage_;
    bool ok_;
};

// Result of a step that yields nothing but may fail.
struct Unit {};

}  // namespace tarvo

// TRY(expr): evaluates a Result; on failure returns its error from the enclosing
// function, otherwise yields the value.  Uses a GNU statement expression.
#define TRY(expr)                                                   \
    ({                                                              \
        auto&& _tarvo_try = (expr);                                 \
        if (!_tarvo_try.is_ok()) return ::tarvo::Err(_tarvo_try.release_error()); \
        _tarvo_try.release_value();                                 \
    })
