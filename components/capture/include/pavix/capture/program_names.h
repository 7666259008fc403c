#pragma once
// Tests on program names that the capture layer and the UI Automation readers
// share: remote-desktop and virtual-machine clients, and names in a list
// (the organisation's excluded programs).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pavix/base/ascii.h"

namespace pavix::capture {

using base::eq_ignore_ascii_case;

// True when the executable's file name (ASCII case ignored) is one of the
// known remote-desktop and virtual-machine clients ("mstsc.exe",
// "vmconnect.exe", "xfreerdp" ...), or begins with "vncviewer" and ends in
// ".exe" ("vncviewer-6.2.exe").
[[nodiscard]] bool is_remote_session_client(std::string_view exe_name);

// True when some entry of the list, trimmed of white space, equals the name
// ASCII case-insensitively. With no name (it could not be read) true when the
// list is not empty: a program that cannot be named counts as listed.
[[nodiscard]] bool name_in_list_ignore_case(std::span<const std::string> list, const std::optional<std::string>& name);

}  // namespace pavix::capture
