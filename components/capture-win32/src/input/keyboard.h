#pragma once
// How the keyboard path sorts virtual keys.

#include <cstdint>

namespace pavix::capture_win32 {

enum class KeyClass : std::uint8_t { modifier, neutral, text, other };

struct KeyKind {
    KeyClass key_class = KeyClass::other;
    std::uint8_t modifier_bit = 0;  // kModifier* for a modifier key
};

// `extended` is the E0 flag: a right Alt reported as VK_MENU with it is AltGr.
[[nodiscard]] KeyKind classify_key(std::uint16_t virtual_key, bool extended) noexcept;

}  // namespace pavix::capture_win32
