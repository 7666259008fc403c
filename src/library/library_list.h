#pragma once
// Command library_list_libraries: the registered libraries, each with what
// the page shows of it (LibraryListEntry): whether it is the default,
// whether the organisation manages it, whether it lies in a folder a cloud
// client keeps in step, and how many guides it holds. The registration
// commands answer the library they changed with the same entry.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "pavix/json/writer.h"
#include "pavix/library/util/library_registry.h"

namespace pavix::app {

struct LibraryListEntry {
    std::string id;
    std::string name;
    std::filesystem::path path;
    bool is_default = false;
    bool managed = false;
    bool synced = false;
    std::uint64_t guide_count = 0;
};

// The entry of one listed library, `default_id` being the list's default
// id. Reads the library's "guides" folder; never fails.
[[nodiscard]] LibraryListEntry build_library_list_entry(const library::LibraryEntry& entry, std::string_view default_id,
                                                        library::FileSystem& fs);

// {"id", "name", "path", "isDefault", "managed", "synced", "guideCount"}.
// The path must be valid UTF-8 (see library_path_is_text).
void serialize_library_list_entry(json::Writer& writer, const LibraryListEntry& entry);
[[nodiscard]] bool library_path_is_text(const std::filesystem::path& path);

// The guides a library folder holds: the sub-folders of its "guides" (real
// folders, not links) named by a valid id whose "guide.json" reads as an
// object with that very "id". A folder that cannot be listed holds none.
[[nodiscard]] std::uint64_t count_library_guides(const std::filesystem::path& library_folder, library::FileSystem& fs);

// The folders a cloud client keeps in step: the environment's "OneDrive",
// "OneDriveCommercial" and "OneDriveConsumer" (each that is set, in this
// order), then the "MountPoint" text of each sub key of HKCU
// "Software\SyncEngines\Providers\OneDrive" (blank ones skipped). Read once
// per process.
[[nodiscard]] const std::vector<std::string>& sync_roots();
void reset_sync_roots_for_testing();

// The text folders are compared by for "synced": decoded lossily, "/" made
// "\", fully lower-cased, trailing "\" removed.
[[nodiscard]] std::string sync_path_key(const std::filesystem::path& folder);
// Whether the folder is one of the roots or lies inside one (an empty root
// never matches).
[[nodiscard]] bool inside_sync_root(const std::filesystem::path& folder, const std::vector<std::string>& roots);

// Whether one of the organisation policy's libraries is this folder.
[[nodiscard]] bool is_policy_library_folder(const std::filesystem::path& folder);

// The JSON array of every listed library's entry, or the CommandError.
void library_list_libraries(framework::Invoke& call);

}  // namespace pavix::app
