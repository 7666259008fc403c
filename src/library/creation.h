#pragma once
// Command library_create_guide: a new, empty guide (its "guide.json" and
// empty "steps" and "media" folders), built under a staging name in the
// library's "guides" folder and renamed into place as its last write, so a
// half-made guide is never listed.

#include <expected>
#include <string>
#include <string_view>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "system/command_error.h"

namespace pavix::app {

// The new guide as {"guide", "steps": []}.
[[nodiscard]] std::expected<std::string, CommandError> create_guide(LibraryService& service, UserCell& user,
                                                                    std::string_view library_id,
                                                                    std::string_view title);

// Command body.
void library_create_guide(framework::Invoke& call);

}  // namespace pavix::app
