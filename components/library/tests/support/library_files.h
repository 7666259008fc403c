#pragma once
// Small builders for library folders in tests: guides with their documents,
// and file times set to the nanosecond.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "pavix/json/parse.h"
#include "pavix/json/value.h"
#include "pavix/library/fs/file_system.h"
#include "support/temp_folder.h"

namespace pavix::library::testing {

// Two lock sessions: this run's and another PC's.
inline constexpr std::string_view kMine = "0123456789abcdef0123456789abcdef";
inline constexpr std::string_view kTheirs = "fedcba9876543210fedcba9876543210";

// A guide folder "<root>/guides/<id>" with its guide.json; the document is
// {"formatVersion": 1, "id": "<id>"} unless given.
inline std::filesystem::path make_guide(const std::filesystem::path& root, std::string_view id,
                                        std::string_view guide_json = {}) {
    const auto folder = root / "guides" / std::string(id);
    write_text(folder / "guide.json", guide_json.empty() ? R"({"formatVersion": 1, "id": ")" + std::string(id) + R"("})"
                                                         : std::string(guide_json));
    return folder;
}

// Whole documents that pass the typed checks of a guide and of a step, with
// the members of `members` (a JSON object's text) set over them.
inline json::Value document_with(std::string base, std::string_view members) {
    json::Value document = *json::parse_json_value(base);
    if (!members.empty()) {
        auto extra = json::parse_json_value(members);
        EXPECT_TRUE(extra && extra->is_object()) << members;
        if (extra && extra->is_object())
            for (const json::Member& member : *extra->as_object())
                document.as_object()->insert_or_assign(member.key, member.value);
    }
    return document;
}
inline json::Value valid_guide(std::string_view id, std::string_view members = {}) {
    return document_with(R"({"id":")" + std::string(id) + R"(","title":"Guide","description":"","intro":null,
        "outro":null,"brandProfileId":null,"tags":[],"owner":"","reviewBy":null,"createdAt":"","createdBy":"",
        "updatedAt":"","updatedBy":"","formatVersion":1})",
                         members);
}
inline json::Value valid_step(std::string_view id, std::string_view members = {}) {
    return document_with(R"({"id":")" + std::string(id) + R"(","sortKey":"a","kind":"interaction","action":"",
        "actionText":"","textParts":{"verb":"","target":"","kind":""},"showValue":false,"textEdited":false,
        "notes":null,"altText":null,"context":{"app":null,"windowTitle":""},"target":null,"media":null,
        "highlight":null,"crop":null,"redactions":[],"annotations":[],"block":null,"capturedAt":"","updatedAt":"",
        "updatedBy":"","formatVersion":1})",
                         members);
}

// 32 lower-case hexadecimal digits: the form of every id the program makes.
inline bool is_hex_id(std::string_view id) {
    return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A file's content parsed; a file that does not parse fails the test.
inline json::Value parse_file(const std::filesystem::path& file) {
    auto value = json::parse_json_value(read_text(file));
    EXPECT_TRUE(value) << file;
    return value ? std::move(*value) : json::Value();
}

// Sets an entry's last-write time (not following a link).
inline void set_modified(const std::filesystem::path& path, FileTime time) {
    const auto since_1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    auto seconds = since_1970 / 1'000'000'000;
    auto nanos = since_1970 % 1'000'000'000;
    if (nanos < 0) {
        nanos += 1'000'000'000;
        --seconds;
    }
    const timespec times[2] = {{.tv_sec = seconds, .tv_nsec = nanos}, {.tv_sec = seconds, .tv_nsec = nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

}  // namespace pavix::library::testing
