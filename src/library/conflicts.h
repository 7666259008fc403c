#pragma once
// Commands library_list_conflicts and library_resolve_conflict: second
// copies of a step or of the guide's details left by two PCs changing a
// guide at once, and steps that came back after being deleted. Anyone may
// list them; only the holder of the guide's edit lock (or anyone while the
// guide has none) settles one, by keeping ours, theirs or both.

#include "pavix/framework/invoke.h"
#include "pavix/json/record.h"
#include "pavix/library/conflicts/conflicts.h"

namespace pavix::app {

// "keepOurs", "keepTheirs", "keepBoth"; also {"keepBoth": null} and the like.
[[nodiscard]] const json::Vocabulary<library::ConflictChoice>& conflict_choice_words();

// Command bodies.
void library_list_conflicts(framework::Invoke& call);
void library_resolve_conflict(framework::Invoke& call);

}  // namespace pavix::app
