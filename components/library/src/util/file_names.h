#pragma once
// How the store reads a file name's extension.

#include <optional>
#include <string_view>

namespace pavix::library {

inline constexpr std::string_view kJsonSuffix = ".json";

// The part after the last ".", provided that dot is not the name's first
// character: ".json" and "notes" have none, "a.b.json" has "json".
[[nodiscard]] constexpr std::optional<std::string_view> extension_of(std::string_view name) noexcept {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

// The extension is exactly "json", in lower case.
[[nodiscard]] constexpr bool has_json_extension(std::string_view name) noexcept { return extension_of(name) == "json"; }

// The extension is "tmp" in any ASCII letter case.
[[nodiscard]] constexpr bool has_tmp_extension(std::string_view name) noexcept {
    const auto extension = extension_of(name);
    if (!extension || extension->size() != 3) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower((*extension)[0]) == 't' && lower((*extension)[1]) == 'm' && lower((*extension)[2]) == 'p';
}

}  // namespace pavix::library
