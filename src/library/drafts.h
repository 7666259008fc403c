#pragma once
// Commands library_save_draft, library_list_drafts and library_discard_draft:
// a draft keeps the page's guide and steps in the guide's "drafts" folder
// when its edits can no longer go into the guide itself. Its id is this
// run's lock session, so a run keeps one draft per guide, each later one
// carrying the earlier one's words, while other runs' drafts stay beside
// it. None of them needs the guide's edit lock.

#include <expected>
#include <string>
#include <string_view>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "pavix/json/value.h"
#include "pavix/library/locks/lock_service.h"
#include "system/command_error.h"

namespace pavix::app {

// Writes drafts\<session>.json {"at", "by", "guide", "id", "steps"}; the
// draft must hold an object "guide" and an array "steps" (invalidRequest "A
// draft needs the guide and its steps." otherwise, nothing written), which
// are stored as sent, over the run's earlier draft of the guide with every
// word of that one they do not change (library::RunDrafts): no document
// check, only the size limit of a library JSON file ("file too large for a
// guide").
[[nodiscard]] std::expected<void, CommandError> save_draft(LibraryService& service, UserCell& user,
                                                           const library::LockService& locks,
                                                           std::string_view library_id, std::string_view guide_id,
                                                           const json::Value& draft);
// Deletes drafts\<draft id>.json of any run; one already gone is no error.
[[nodiscard]] std::expected<void, CommandError> discard_draft(LibraryService& service, std::string_view library_id,
                                                              std::string_view guide_id, std::string_view draft_id);

// Command bodies.
void library_save_draft(framework::Invoke& call);
void library_list_drafts(framework::Invoke& call);
void library_discard_draft(framework::Invoke& call);

}  // namespace pavix::app
