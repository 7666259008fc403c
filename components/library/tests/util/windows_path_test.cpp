#include "pavix/library/util/windows_path.h"

#include <gtest/gtest.h>

namespace pavix::library {
namespace {

using Prefix = WindowsPathPrefix;

TEST(WindowsPath, ReadsThePrefixLikeWindows) {
    struct Case {
        std::string_view path;
        WindowsPathForm form;
        bool local_drive;
    };
    const Case cases[] = {
        {R"(C:\Guides)", {Prefix::disk, true}, true},
        {R"(c:/guides)", {Prefix::disk, true}, true},
        {R"(C:\)", {Prefix::disk, true}, true},
        {R"(z:\a\b\)", {Prefix::disk, true}, true},
        {R"(C:)", {Prefix::disk, false}, false},
        {R"(C:Guides)", {Prefix::disk, false}, false},
        {R"(\\?\C:\Guides)", {Prefix::verbatim_disk, true}, true},
        {R"(\\?\c:)", {Prefix::verbatim_disk, true}, true},
        {R"(\\?\C:/Guides)", {Prefix::verbatim, true}, false},  // "/" does not separate in a verbatim path
        {R"(\\?\C:Guides)", {Prefix::verbatim, true}, false},
        {R"(\\?\UNC\server\share\Guides)", {Prefix::verbatim_unc, true}, false},
        {R"(\\?\Volume{0b1f}\Guides)", {Prefix::verbatim, true}, false},
        {R"(//?/C:/Guides)", {Prefix::unc, true}, false},  // not verbatim: the marker needs backslashes
        {R"(\\server\share\Guides)", {Prefix::unc, true}, false},
        {R"(//server/share)", {Prefix::unc, true}, false},
        {R"(\\server)", {Prefix::none, true}, false},
        {R"(\\.\C:\Guides)", {Prefix::device, true}, false},
        {R"(//./pipe/x)", {Prefix::device, true}, false},
        {R"(\Guides)", {Prefix::none, true}, false},
        {R"(/Guides)", {Prefix::none, true}, false},
        {R"(Guides)", {Prefix::none, false}, false},
        {R"(..\Guides)", {Prefix::none, false}, false},
        {R"(1:\Guides)", {Prefix::none, false}, false},
        {"\xc3\xa9:\\Guides", {Prefix::none, false}, false},
        {"", {Prefix::none, false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const WindowsPathForm form = classify_windows_path(c.path);
        EXPECT_EQ(form.prefix, c.form.prefix);
        EXPECT_EQ(form.rooted, c.form.rooted);
        EXPECT_EQ(is_windows_local_drive_path(c.path), c.local_drive);
    }
}

TEST(WindowsPath, TheLinuxBuildTakesAbsolutePosixPathsAsLocalFolders) {
    EXPECT_TRUE(is_local_absolute_folder("/home/you/Guides"));
    EXPECT_TRUE(is_local_absolute_folder("/"));
    for (const char* path : {"Guides", "./Guides", R"(C:\Guides)", R"(\\server\share)", ""}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(is_local_absolute_folder(path));
    }
}

TEST(WindowsPath, AbsoluteFilePathsHaveAPrefixAndARoot) {
    for (const char* path : {R"(C:\Exports\Guide.zuvpavix)", "C:/x", R"(\\server\share\x)", R"(\\?\C:\x)",
                             R"(\\?\UNC\server\share\x)", R"(\\.\COM1)"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(is_windows_absolute_path(path));
    }
    for (const char* path : {"Guide.zuvpavix", R"(C:x)", R"(\x)", "C:", ""}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(is_windows_absolute_path(path));
    }
    EXPECT_TRUE(is_absolute_file_path("/tmp/Guide.zuvpavix"));
    EXPECT_FALSE(is_absolute_file_path("Guide.zuvpavix"));
}

TEST(WindowsPath, FilesTheUserPicksLiveOnADriveOrAShare) {
    for (const char* path : {R"(C:\x\a.pdf)", "c:/x/a.pdf", R"(\\server\share\a.pdf)", R"(//server/share/a.pdf)",
                             R"(\\?\C:\a.pdf)", R"(\\?\UNC\s\sh\a.pdf)"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(is_drive_or_share_path(path, PathRules::windows));
    }
    for (const char* path : {R"(\\.\C:\a.pdf)", R"(\\?\Volume{0b1f}\a.pdf)", R"(C:a.pdf)", R"(\a.pdf)", "a.pdf",
                             R"(\\server)", "/tmp/a.pdf", ""}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(is_drive_or_share_path(path, PathRules::windows));
    }
    EXPECT_TRUE(is_drive_or_share_path("/tmp/a.pdf", PathRules::posix));
    EXPECT_FALSE(is_drive_or_share_path(R"(C:\x\a.pdf)", PathRules::posix));
    EXPECT_TRUE(is_local_drive_path(R"(\\?\D:\Out)", PathRules::windows));
    EXPECT_FALSE(is_local_drive_path(R"(\\server\share\Out)", PathRules::windows));
    EXPECT_TRUE(is_local_drive_path("/srv/out", PathRules::posix));
}

TEST(WindowsPath, TheFileNameIsTheLastOrdinaryComponent) {
    struct Case {
        std::string_view path;
        PathRules rules;
        std::optional<std::string_view> name;
    };
    const Case cases[] = {
        {R"(C:\x\a.b.pdf)", PathRules::windows, "a.b.pdf"},
        {"C:/x/a.pdf", PathRules::windows, "a.pdf"},
        {R"(C:\x\a.pdf\)", PathRules::windows, "a.pdf"},
        {R"(C:\x\a.pdf\.)", PathRules::windows, "a.pdf"},
        {R"(C:\x\..)", PathRules::windows, std::nullopt},
        {R"(C:\)", PathRules::windows, std::nullopt},
        {"C:", PathRules::windows, std::nullopt},
        {R"(\\server\share)", PathRules::windows, std::nullopt},
        {R"(\\server\share\a.zuvbrand)", PathRules::windows, "a.zuvbrand"},
        {R"(\\?\UNC\s\sh\a.zuvbackup)", PathRules::windows, "a.zuvbackup"},
        {R"(\\?\C:\x/a.pdf)", PathRules::windows, "x/a.pdf"},  // "/" is part of a verbatim name
        {R"(\\?\C:\x\.)", PathRules::windows, std::nullopt},
        {R"(\\.\pipe\x)", PathRules::windows, "x"},
        {"a.pdf", PathRules::windows, "a.pdf"},
        {"", PathRules::windows, std::nullopt},
        {"/tmp/x/a.pdf", PathRules::posix, "a.pdf"},
        {R"(/tmp/a\b.pdf)", PathRules::posix, R"(a\b.pdf)"},
        {"/tmp/x/", PathRules::posix, "x"},
        {"/", PathRules::posix, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(path_file_name(c.path, c.rules), c.name);
    }
}

TEST(WindowsPath, TheExtensionFollowsTheLastPointThatDoesNotStartTheName) {
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"a.b.pdf", "pdf"},     {"a.PDF", "PDF"},    {"a.", ""},           {"..pdf", "pdf"},
        {".pdf", std::nullopt}, {"a", std::nullopt}, {"..", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [name, extension] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(file_name_extension(name), extension);
    }
}

}  // namespace
}  // namespace pavix::library
