#pragma once
// Commands library_save_version, library_list_versions and
// library_load_version: named snapshots of a guide's document and steps,
// kept in the guide's "versions" folder. None of them needs the guide's edit
// lock: saving a version never touches the guide's own files.

#include <expected>
#include <string>
#include <string_view>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "pavix/json/writer.h"
#include "pavix/library/util/orderings.h"
#include "system/command_error.h"

namespace pavix::app {

// {"id", "createdAt", "note", "createdBy", "stepCount"}, compact.
void serialize_version_info(json::Writer& writer, const library::VersionInfo& info);

// The new version's VersionInfo, compact.
[[nodiscard]] std::expected<std::string, CommandError> save_version_work(LibraryService& service, UserCell& user,
                                                                         std::string_view library_id,
                                                                         std::string_view guide_id,
                                                                         std::string_view note);

// Command bodies.
void library_save_version(framework::Invoke& call);
void library_list_versions(framework::Invoke& call);
void library_load_version(framework::Invoke& call);

}  // namespace pavix::app
