#pragma once
// The project's result type: every fallible operation returns Result<T, E> with its subsystem's error type.
#include <expected>
#include <utility>

namespace sirm {

template <class T, class E>
using Result = std::expected<T, E>;

template <class E>
[[nodiscard]] constexpr std::unexpected<std::decay_t<E>> fail(E&& error) {
    return std::unexpected<std::decay_t<E>>(std::forward<E>(error));
}

}  // namespace sirm

#define SIRM_CONCAT_INNER(a, b) a##b
#define SIRM_CONCAT(a, b) SIRM_CONCAT_INNER(a, b)

// SIRM_TRY(auto value, expression): evaluates a Result; on failure returns its error from the enclosing
// function (converted to the enclosing function's error type), otherwise binds the value.
#define SIRM_TRY(decl, expr) SIRM_TRY_IMPL(decl, expr, SIRM_CONCAT(sirm_try_, __LINE__))
#define SIRM_TRY_IMPL(decl, expr, tmp)                           \
    auto tmp = (expr);                                           \
    if (!tmp) return ::std::unexpected(::std::move(tmp).error()); \
    decl = ::std::move(tmp).value()

// SIRM_TRY_VOID(expression): for Result<void, E>.
#define SIRM_TRY_VOID(expr) SIRM_TRY_VOID_IMPL(expr, SIRM_CONCAT(sirm_try_, __LINE__))
#define SIRM_TRY_VOID_IMPL(expr, tmp) \
    auto tmp = (expr);                \
    if (!tmp) return ::std::unexpected(::std::move(tmp).error())
