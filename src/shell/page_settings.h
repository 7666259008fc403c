#pragma once
// The windows' settings, where each window's page keeps a local storage of
// its own (a browser of its own on a Linux desktop): the one set the
// framework keeps for them lies in "page-settings.json" in the app-data
// folder, readable by this user alone, and is replaced whole at each change.

#include <filesystem>
#include <string_view>

#include "pavix/framework/page_storage.h"
#include "pavix/library/fs/file_system.h"

namespace pavix::app {

inline constexpr std::string_view kPageSettingsFile = "page-settings.json";

// The kept set in `file`: read within the size of any JSON file of the
// application; written through a temporary file beside it (the folder
// created when missing) that only this user may open, renamed over it.
[[nodiscard]] framework::PageStorageFile page_settings_file(std::filesystem::path file,
                                                            library::FileSystem& fs = library::default_file_system());

}  // namespace pavix::app
