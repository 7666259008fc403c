#pragma once
// An archive read back: its entries' names and contents through the package
// reader, and what Info-ZIP's zipinfo (an outside reader) says of each entry,
// from its listing with full dates (-T).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pavix/library/package/package_reader.h"

namespace pavix::library::testing {

struct ZipinfoEntry {
    std::string permissions;  // "-rw-r--r--"
    std::string method;       // "defN", "stor"
    std::string date_time;    // "19800101.000000"
    std::string name;
};

// Every entry: name and content, in archive order.
inline std::vector<std::pair<std::string, std::string>> package_entries(const std::filesystem::path& file) {
    std::vector<std::pair<std::string, std::string>> entries;
    auto reader = PackageReader::open(file);
    if (!reader) {
        ADD_FAILURE() << reader.error().message();
        return entries;
    }
    for (std::uint64_t i = 0; i < reader->entry_count(); ++i) {
        auto bytes = read_entry_limited(*reader, i, reader->limits().max_entry_bytes);
        EXPECT_TRUE(bytes) << i;
        entries.emplace_back(reader->entry(i)->raw_name, bytes ? *bytes : std::string());
    }
    return entries;
}

inline std::vector<ZipinfoEntry> zipinfo_entries(const std::filesystem::path& file) {
    std::vector<ZipinfoEntry> entries;
    FILE* pipe = ::popen(("zipinfo -T '" + file.string() + "'").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "zipinfo did not start";
        return entries;
    }
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::istringstream line(buffer);
        std::vector<std::string> fields;
        for (std::string field; line >> field;) fields.push_back(field);
        if (fields.size() == 8 && fields[0].size() == 10)
            entries.push_back({fields[0], fields[5], fields[6], fields[7]});
    }
    ::pclose(pipe);
    return entries;
}

}  // namespace pavix::library::testing
