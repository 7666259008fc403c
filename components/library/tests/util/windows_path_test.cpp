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

}  // namespace
}  // namespace pavix::library
