#pragma once
// Command library_restore_version: puts a saved version back over its guide,
// after the edit-lock guard and after saving the guide's present state as a
// version "Before restoring dd/mm/yyyy hh:mm". The restore works through a
// journal beside the guide (library::restore_version), so whatever step it
// is cut at, the guide is whole, at once or after the next run's clean-up.

#include <expected>
#include <string>
#include <string_view>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "pavix/library/locks/lock_service.h"
#include "system/command_error.h"

namespace pavix::app {

// The restored guide with its steps, compact.
[[nodiscard]] std::expected<std::string, CommandError> restore_version_work(LibraryService& service, UserCell& user,
                                                                            const library::LockService& locks,
                                                                            std::string_view library_id,
                                                                            std::string_view guide_id,
                                                                            std::string_view version_id);

// Command body.
void library_restore_version(framework::Invoke& call);

}  // namespace pavix::app
