#pragma once
// The windows' settings, where each window's page keeps a local storage of
// its own (a browser of its own on a Linux desktop): the one set the
// framework keeps for them lies in "page-settings.json" in the app-data
// folder, readable by this user alone, and is replaced whole at each change.
// Beside it, "page-journals.json" holds what each window's page keeps of its
// own for its next page (the words it took and has not stored yet), in the
// same way, and goes once nothing is left in it.

#include <filesystem>
#include <string_view>

#include "pavix/framework/page_storage.h"
#include "pavix/library/fs/file_system.h"

namespace pavix::app {

inline constexpr std::string_view kPageSettingsFile = "page-settings.json";
inline constexpr std::string_view kPageJournalsFile = "page-journals.json";

// The kept set in `file`: read within the size of any JSON file of the
// application; written through a temporary file beside it (the folder
// created when missing) that only this user may open, renamed over it;
// removed, a file already gone counting as removed.
[[nodiscard]] framework::PageStorageFile page_settings_file(std::filesystem::path file,
                                                            library::FileSystem& fs = library::default_file_system());

}  // namespace pavix::app
