#pragma once
// Commands library_open_for_editing and library_release_lock: taking a
// guide's edit lock for this run (keeping the one it holds, taking over a
// lock left by this PC's earlier run or one that has gone stale), or being
// told to open the guide read-only and who holds it; and giving the lock back.
//
// A foreign lock is stale once its session and counter have stayed the same
// for 600 seconds as this process sees them (by the library service's
// clock): its holder has stopped refreshing it. A lock that is a cloud
// placeholder not yet in sync is never stale, since the sync client may not
// have delivered the holder's latest refresh.
//
// Once this run holds the lock, a restore the guide was left in the middle
// of by the run whose lock it took (or by any run surely gone) is mended
// before the guide is edited (library::take_over_restores).

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "pavix/library/locks/lock_service.h"
#include "system/command_error.h"

namespace pavix::app {

inline constexpr std::chrono::seconds kStaleLockAge{600};

// {"kind":"editing"}, or {"kind":"readOnly","lock":{…}} with the holder's lock.
[[nodiscard]] std::expected<std::string, CommandError> open_guide_for_editing(LibraryService& service, UserCell& user,
                                                                              library::LockService& locks,
                                                                              std::string_view library_id,
                                                                              std::string_view guide_id,
                                                                              bool take_over);

// False when the file cannot be found, or is a cloud placeholder whose
// content is not in sync: its lock cannot be judged stale now.
[[nodiscard]] bool lock_file_settled(const std::filesystem::path& lock_file);

// Command bodies.
void library_open_for_editing(framework::Invoke& call);
void library_release_lock(framework::Invoke& call);

}  // namespace pavix::app
