#pragma once
// One run keeps one draft per guide, and a later draft of the run replaces
// the earlier file; yet the page builds each draft from the guide as it
// showed it then, which knows nothing of the earlier draft's words (the
// editor shows the guide as it is on disk once it has it back). So the later
// draft is written with every word of the earlier one it does not change
// itself.
//
// Each draft is a whole guide record and its steps ({"guide", "steps"}), as
// the page held them. Its words are what it holds unlike its base, the guide
// on disk when it was kept: a member of the guide record or of a step that
// differs, a step the guide did not have, a step of the guide it left out.
// Merged, the later draft takes:
// - each member the earlier draft changed and the later did not (the later
//   holding it as the guide on disk does now); where both changed a member,
//   the later's stands, as typed later;
// - each step only the earlier draft holds, and the earlier draft's changes
//   to a step the later one left out (no word of it is lost for a deletion);
// - none of a step the earlier draft left out, while the guide still holds
//   that step as the earlier draft found it and the later draft holds it
//   unchanged; a step changed since, by anyone, stays.
// A member missing from a draft is no word: the page never removes one.
// Members compare as the page reads them: a missing member reads as its
// empty value (null, "", false, [] or {}), and numbers by value (1 is 1.0).

#include "pavix/json/value.h"

namespace pavix::library {

// `earlier`, `earlier_base`, `later` and `base` are {"guide", "steps"}
// values: the run's draft as stored, the guide on disk when it was stored,
// the new draft and the guide on disk now (a member that is no object, or
// no array, counts as empty: a guide that could not be read has no steps).
// Answers the new draft's {"guide", "steps"}, its steps in step order, with
// steps that have no text "id" (kept as they are, the later draft's first)
// at the end.
[[nodiscard]] json::Value merge_drafts(const json::Value& earlier, const json::Value& earlier_base,
                                       const json::Value& later, const json::Value& base);

}  // namespace pavix::library
