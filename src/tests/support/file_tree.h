#pragma once
// Every file below a folder with its content, for tests that show "nothing
// changed" after a refused or failed command.

#include <filesystem>
#include <map>
#include <string>

#include "support/library_files.h"

namespace pavix::app::testing {

// Relative path → content ("<folder>" for a folder); empty for a missing folder.
inline std::map<std::string, std::string> tree_of(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        files[name] = entry.is_regular_file() ? library::testing::read_text(entry.path()) : "<folder>";
    }
    return files;
}

}  // namespace pavix::app::testing
