#pragma once
// Unwrap-or-return for std::expected.

#include <expected>
#include <utility>

// Yields the value of a std::expected, or returns its error from the enclosing
// function. A GNU statement expression: g++, clang and mingw-w64 accept it.
#define PAVIX_TRY(...)                                                    \
    ({                                                                    \
        auto&& pavix_try_result_ = (__VA_ARGS__);                         \
        if (!pavix_try_result_.has_value())                               \
            return std::unexpected(std::move(pavix_try_result_).error()); \
        std::move(pavix_try_result_).value();                             \
    })
