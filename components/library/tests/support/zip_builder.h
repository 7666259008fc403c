#pragma once
// ZIP archives built byte by byte (support/zip_bytes.h), written to a file.

#include <filesystem>
#include <vector>

#include "support/temp_folder.h"
#include "support/zip_bytes.h"

namespace pavix::library::testing {

inline void write_zip(const std::filesystem::path& file, const std::vector<ZipEntryDesc>& entries,
                      ZipLayout layout = ZipLayout::plain) {
    write_text(file, build_zip(entries, layout));
}

}  // namespace pavix::library::testing
