#pragma once
// Commands library_set_default_library, library_remove_library,
// library_rename_library, library_add_library and library_open_folder: the
// user's changes to the list of libraries. The organisation policy's
// libraries can be neither renamed nor removed, and while the policy names
// the default library no other can be made the default. The default library
// and the recorder preferences' library folder move together. Each changed
// library is answered as its LibraryListEntry, built after the list's mutex
// is released.

#include <expected>
#include <string_view>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "pavix/library/util/library_registry.h"
#include "system/command_error.h"

namespace pavix::app {

// The check rename and remove run first: invalidId ("library"),
// libraryNotFound, then setByPolicy when the library's folder is one of the
// policy's libraries.
[[nodiscard]] std::expected<void, CommandError> refuse_policy_library(const library::LibraryRegistry& registry,
                                                                      std::string_view library_id);

// Command bodies.
void library_set_default_library(framework::Invoke& call);
void library_remove_library(framework::Invoke& call);
void library_rename_library(framework::Invoke& call);
void library_add_library(framework::Invoke& call);
void library_open_folder(framework::Invoke& call);

}  // namespace pavix::app
