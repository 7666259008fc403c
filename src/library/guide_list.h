#pragma once
// Commands library_list_guides (the guide list, newest first, after the
// library's stale leftovers are cleaned once per run), library_load_guide (a
// guide document with its steps), library_guide_stats (its pictures and
// bytes) and library_guide_meta (its two side files). None of them writes a
// guide or checks its edit lock: reading is allowed while another PC edits.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "pavix/library/locks/lock_service.h"
#include "system/command_error.h"

namespace pavix::app {

// The JSON array of the library's guide summaries. With this run's lock
// service, the clean-up before it mends at once what an earlier run of this
// PC's user left half made; every mend may reach the listed libraries (a
// move's other end), drops what was read from an unblurred original it
// deletes (`before_original_deleted`), and what it tells the user is logged.
[[nodiscard]] std::expected<std::string, CommandError> list_guides_work(
    LibraryService& service, std::string_view library_id, const library::LockService* locks = nullptr,
    std::function<void(const std::filesystem::path&)> before_original_deleted = {});

// Command bodies.
void library_list_guides(framework::Invoke& call);
void library_load_guide(framework::Invoke& call);
void library_guide_stats(framework::Invoke& call);
void library_guide_meta(framework::Invoke& call);

}  // namespace pavix::app
