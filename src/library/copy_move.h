#pragma once
// Commands library_copy_guide and library_move_guide: a whole guide carried
// from one library into another. A copy is independent (new times, no link to
// its recording) and leaves the source alone, so it needs no edit lock; a
// move also carries the versions, comments and side files, passes the
// edit-lock guard first and then sends the source to its library's bin.
// Both build the guide under a staging name in the target library and
// answer its summary.

#include <expected>
#include <string_view>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/locks/lock_service.h"
#include "system/command_error.h"

namespace pavix::app {

// The target library is looked up before the source.
[[nodiscard]] std::expected<library::GuideSummary, CommandError> copy_guide(LibraryService& service,
                                                                            std::string_view from_library_id,
                                                                            std::string_view guide_id,
                                                                            std::string_view to_library_id);
// Two libraries of one folder move nothing and answer the guide's summary;
// moveIncomplete when the copy is made but the source cannot go to the bin.
[[nodiscard]] std::expected<library::GuideSummary, CommandError> move_guide(LibraryService& service,
                                                                            const library::LockService& locks,
                                                                            std::string_view from_library_id,
                                                                            std::string_view guide_id,
                                                                            std::string_view to_library_id);

// Command bodies.
void library_copy_guide(framework::Invoke& call);
void library_move_guide(framework::Invoke& call);

}  // namespace pavix::app
