#include "pavix/capture/program_names.h"

#include <gtest/gtest.h>

namespace pavix::capture {
namespace {

TEST(RemoteSessionClient, KnowsTheClientsByTheirFileName) {
    const std::pair<const char*, bool> cases[] = {
        {"mstsc.exe", true},
        {"MSTSC.EXE", true},
        {"vmconnect.exe", true},
        {"xfreerdp", true},
        {"remote-viewer", true},
        {"vncviewer-6.2.exe", true},
        {"VNCViewer64.EXE", true},
        {"vncviewer.exe.bak", false},
        {"vncviewer-x.exe2", false},
        {"vncview.exe", false},
        {"mstsc", false},
        {"notepad.exe", false},
        {"", false},
    };
    for (const auto& [name, remote] : cases) EXPECT_EQ(is_remote_session_client(name), remote) << name;
}

TEST(NameInList, ComparesTrimmedEntriesIgnoringAsciiCase) {
    const std::vector<std::string> list{"  KeePass.exe ", "bank.exe"};
    EXPECT_TRUE(name_in_list_ignore_case(list, "keepass.EXE"));
    EXPECT_FALSE(name_in_list_ignore_case(list, "keepass"));
    EXPECT_FALSE(name_in_list_ignore_case(list, "notepad.exe"));
    // A program whose name cannot be read counts as listed while the list has entries.
    EXPECT_TRUE(name_in_list_ignore_case(list, std::nullopt));
    EXPECT_FALSE(name_in_list_ignore_case({}, std::nullopt));
}

}  // namespace
}  // namespace pavix::capture
