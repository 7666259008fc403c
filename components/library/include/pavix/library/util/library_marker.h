#pragma once
// The marker at a library folder's root, ".zuvrak-library.json": it gives the
// library its id, so that registering the same folder again (on this PC or on
// another one) finds the same library. Written from a generic JSON object, so
// its members stand in name order: {"formatVersion": 1, "id": …, "name": …}.
// Only "id" is ever read back; "name" records the library's name when the
// marker was written.

#include <optional>
#include <string>
#include <string_view>

#include "pavix/json/value.h"
#include "pavix/library/fs/file_system.h"

namespace pavix::library {

inline constexpr std::string_view kLibraryMarkerFileName = ".zuvrak-library.json";

[[nodiscard]] Path library_marker_path(const Path& library_folder);

// The marker's content for a library id and name.
[[nodiscard]] json::Value library_marker_value(std::string_view id, std::string_view name);

// The library id a parsed marker carries: its "id" when that is a text that
// passes the id rule; nothing otherwise.
[[nodiscard]] std::optional<std::string> library_marker_id(const json::Value& marker);

}  // namespace pavix::library
