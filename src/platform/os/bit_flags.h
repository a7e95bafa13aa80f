#pragma once

#include <type_traits>

/// Put after an `enum class` of bits, in its namespace: gives it `|`, `&`, `~`, `|=`, `&=` and
/// `HasAny(value, flags)`.
#define ZARN_BIT_FLAGS(Flags)                                                      \
    constexpr Flags operator|(Flags a, Flags b) {                                  \
        using Bits = std::underlying_type_t<Flags>;                                \
        return static_cast<Flags>(static_cast<Bits>(a) | static_cast<Bits>(b));    \
    }                                                                              \
    constexpr Flags operator&(Flags a, Flags b) {                                  \
        using Bits = std::underlying_type_t<Flags>;                                \
        return static_cast<Flags>(static_cast<Bits>(a) & static_cast<Bits>(b));    \
    }                                                                              \
    constexpr Flags operator~(Flags a) {                                           \
        return static_cast<Flags>(~static_cast<std::underlying_type_t<Flags>>(a)); \
    }                                                                              \
    constexpr Flags& operator|=(Flags& a, Flags b) {                               \
        return a = a | b;                                                          \
    }                                                                              \
    constexpr Flags& operator&=(Flags& a, Flags b) {                               \
        return a = a & b;                                                          \
    }                                                                              \
    constexpr bool HasAny(Flags value, Flags flags) {                              \
        return (value & flags) != Flags{};                                         \
    }
