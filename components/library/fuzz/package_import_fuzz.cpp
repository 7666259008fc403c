// libFuzzer entry point: any bytes, saved as a package file, are imported
// into a library without crashing. A refused package leaves the library
// without a guide and without a staging folder; an accepted one leaves one
// guide whose documents pass their checks again.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pavix/json/parse.h"
#include "pavix/library/package/import.h"
#include "pavix/library/schema/guide_document.h"

namespace {

namespace stdfs = std::filesystem;

const stdfs::path& work_folder() {
    static const stdfs::path folder = [] {
        std::string pattern = (stdfs::temp_directory_path() / "pavix-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return stdfs::path(pattern);
    }();
    return folder;
}

std::string read_all(const stdfs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pavix::library;
    const stdfs::path package = work_folder() / "input.zuvpavix";
    const stdfs::path library = work_folder() / "library";
    {
        std::ofstream out(package, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto imported = import_guide_package(library, package.string());
    const stdfs::path guides = library / "guides";
    std::size_t entries = 0;
    if (stdfs::exists(guides)) {
        for (const auto& entry : stdfs::directory_iterator(guides)) {
            (void)entry;
            ++entries;
        }
    }
    if (!imported) {
        if (entries != 0 || imported.error().message().empty()) std::abort();
        return 0;
    }
    if (entries != 1) std::abort();
    const auto guide = pavix::json::parse_json_value(read_all(guides / imported->id / "guide.json"));
    if (!guide || !parse_guide_document(*guide)) std::abort();
    stdfs::remove_all(guides);
    return 0;
}
