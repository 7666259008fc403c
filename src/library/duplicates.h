#pragma once
// Commands library_duplicate_guide (a saved guide copied in its library under
// a new title) and library_draft_to_copy (a draft of a guide turned into a
// guide of its own beside it, the draft used up). Neither changes the guide
// it starts from, so neither runs the edit-lock guard; both answer the new
// guide's summary.
//
// A guide made from a draft is the saved guide's duplicate with the draft's
// record and steps: the record keeps the draft's members except "id",
// "title", "createdAt" (the new guide's), "createdBy" (the saved guide's),
// "recordingSessionId" (none) and "updatedAt" (now), and gains the saved
// guide's members that this version does not know; the pictures are every
// ".webp" file of the saved guide's "media". The whole draft is checked
// before anything is written and the guide is built under a staging name, so
// a failure leaves no new guide and the draft where it was.

#include <expected>
#include <string_view>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/locks/lock_service.h"
#include "system/command_error.h"

namespace pavix::app {

[[nodiscard]] std::expected<library::GuideSummary, CommandError> duplicate_guide_work(LibraryService& service,
                                                                                      std::string_view library_id,
                                                                                      std::string_view guide_id,
                                                                                      std::string_view title);

// `locks` names the writer of the record that deletes the draft should the
// command be cut short once the guide is in place (after_commit.h); without
// it the record's writer is unknown, and only a day-old record is acted on.
[[nodiscard]] std::expected<library::GuideSummary, CommandError> draft_to_copy(
    LibraryService& service, const library::LockService* locks, std::string_view library_id, std::string_view guide_id,
    std::string_view draft_id, std::string_view title);

// Command bodies.
void library_duplicate_guide(framework::Invoke& call);
void library_draft_to_copy(framework::Invoke& call);

}  // namespace pavix::app
