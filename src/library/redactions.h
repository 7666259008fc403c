#pragma once
// Command library_apply_redactions {libraryId, guideId}: burns every blurred
// area of the guide that is not burned in yet into its picture for good and
// answers how many pictures this call burned (0 when nothing was left). Only
// the run holding the guide's edit lock may; the text read from each
// original that goes is forgotten with it. A burn-in whose originals could
// not all be deleted answers "originalsLeft", and the next call retries.

#include <cstdint>
#include <expected>
#include <string_view>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "pavix/library/locks/edit_lock.h"
#include "pavix/library/media/burn_in.h"
#include "system/command_error.h"

namespace pavix::app {

[[nodiscard]] std::expected<std::uint64_t, CommandError> apply_redactions_work(
    LibraryService& service, const library::LockService& locks, std::string_view library_id, std::string_view guide_id,
    const library::BeforeOriginalDeleted& before_delete);

// Command body.
void library_apply_redactions(framework::Invoke& call);

}  // namespace pavix::app
