#pragma once
// Program identity: the window of a captured fact as the record carries it,
// with the program's human-readable name and, for Store apps, the app a frame
// window hosts.
//
// Names cost file and Windows Runtime reads, so they are kept in two
// process-wide caches that live as long as the process: an executable's
// version resource is read at most once (also when it names nothing), while a
// packaged app whose name could not be found is asked for again next time.

#include <optional>
#include <string>
#include <string_view>

#include "pavix/capture-win32/window.h"
#include "pavix/capture/record_members.h"

namespace pavix::capture {

// The RecordWindow of a window. Never fails: a name that cannot be found is
// absent. Any thread may call it.
[[nodiscard]] RecordWindow build_record_window(const capture_win32::WindowInfo& info);

// The FileDescription of an executable's version resource (the language of
// its first translation, else US English with the Unicode code page), without
// trailing NULs and surrounding white space; absent when there is none.
[[nodiscard]] std::optional<std::string> read_file_description(std::string_view exe_path);

// The display name of an installed packaged app, trimmed; absent when it
// cannot be found or is blank.
[[nodiscard]] std::optional<std::string> packaged_app_display_name(std::string_view app_user_model_id);

}  // namespace pavix::capture
