// Which windows UI Automation may read, and the program lists behind it.

#include <gtest/gtest.h>

#include "pavix/capture/uia/readable.h"
#include "pavix/platform/sim/desktop.h"

namespace pavix::capture {
namespace {

using namespace pavix::win32;
using capture_win32::WindowInfo;

class ReadableWindows : public ::testing::Test {
protected:
    ReadableWindows() { (void)machine_.lock()->transition_start(); }

    DWORD process(const char* exe) { return desktop_.add_process({.exe_path = std::string(R"(C:\Apps\)") + exe}); }
    WindowInfo window(DWORD pid, std::optional<std::string> exe, std::optional<std::string> hosted = std::nullopt) {
        WindowInfo info;
        info.pid = pid;
        info.exe_path = exe ? std::optional<std::string>(std::string(R"(C:\Apps\)") + *exe) : std::nullopt;
        info.hosted_exe = std::move(hosted);
        return info;
    }

    sim::Desktop desktop_;
    SharedStateMachine machine_;
};

TEST_F(ReadableWindows, RefusesOwnRemoteAndTouchKeyboardWindows) {
    const DWORD app = process("app.exe");
    const DWORD keyboard = process("TextInputHost.exe");
    const DWORD own = desktop_.own_pid();
    struct Case {
        const char* what;
        WindowInfo window;
        std::vector<std::uint32_t> related;
        bool readable;
    };
    const Case cases[] = {
        {"plain window", window(app, "app.exe"), {}, true},
        {"own process", window(own, "other.exe"), {}, false},
        {"own process in the owner chain", window(app, "app.exe"), {app, own}, false},
        {"own stem in any case", window(app, "ZUVRAK-Pavix.EXE"), {}, false},
        {"own stem with a suffix", window(app, "zuvrak-pavix-beta.exe"), {}, false},
        {"shorter than the stem", window(app, "zuvrak-pavi"), {}, true},
        {"remote client", window(app, "mstsc.exe"), {}, false},
        {"frame hosting a remote client", window(app, "ApplicationFrameHost.exe", "rdclient.windows.exe"), {}, false},
        {"hosted remote client without a path", window(app, std::nullopt, "rdclient.windows.exe"), {}, false},
        {"touch keyboard", window(app, "textinputhost.EXE"), {}, false},
        {"hosted touch keyboard", window(app, "ApplicationFrameHost.exe", "TextInputHost.exe"), {}, false},
        {"related touch keyboard", window(app, "app.exe"), {keyboard}, false},
        {"related process that cannot be named", window(app, "app.exe"), {0xDEAD}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(may_read_window(c.window, c.related, nullptr), c.readable) << c.what;
}

TEST_F(ReadableWindows, FollowsTheRecordingStateAndTheExcludedList) {
    const DWORD app = process("app.exe");
    const DWORD excluded = process("Secret.exe");
    const auto notepad = window(app, "notepad.exe");
    EXPECT_TRUE(may_read_window(notepad, {}, &machine_));

    machine_.lock()->exclude_app_in_session("  Secret.EXE ");
    EXPECT_FALSE(may_read_window(window(excluded, "SECRET.exe"), {}, &machine_));
    EXPECT_FALSE(may_read_window(notepad, std::vector<std::uint32_t>{excluded}, &machine_)) << "excluded owner";
    EXPECT_FALSE(may_read_window(window(app, std::nullopt), {}, &machine_)) << "no path, list not empty";
    EXPECT_FALSE(may_read_window(notepad, std::vector<std::uint32_t>{0xDEAD}, &machine_))
        << "an unnamed related process counts as excluded";

    (void)machine_.lock()->transition_pause(PauseReason::ExcludedApp{"secret.exe"}, 5);
    EXPECT_TRUE(may_read_window(notepad, {}, &machine_));
    EXPECT_FALSE(may_read_window(window(excluded, "secret.exe"), {}, &machine_));
    (void)machine_.lock()->transition_resume(6);
    (void)machine_.lock()->transition_pause(PauseReason::User{}, 7);
    EXPECT_FALSE(may_read_window(notepad, {}, &machine_));

    SharedStateMachine empty;
    (void)empty.lock()->transition_start();
    EXPECT_TRUE(may_read_window(window(app, std::nullopt), {}, &empty)) << "no path, empty list";
    const SharedStateMachine idle;
    EXPECT_FALSE(may_read_window(notepad, {}, &idle));
}

TEST(ProgramLists, NamesAreMatchedAsEachListAsks) {
    EXPECT_TRUE(is_code_editor_exe("Code.EXE"));
    EXPECT_FALSE(is_code_editor_exe("code.exe.bak"));
    for (const char* client : {"VNCViewer64.exe", "vncviewer-6.2.exe", "vncviewer", "xfreerdp3"})
        EXPECT_TRUE(is_remote_session_client(client)) << client;
    for (const char* other : {"vncviewer64", "vncviewerx.ex", "vncviewer.exe.bak", "mstsc"})
        EXPECT_FALSE(is_remote_session_client(other)) << other;

    const std::vector<std::string> listed = {" Notepad.exe "};
    EXPECT_TRUE(name_in_list_ignore_case(listed, std::string("notepad.exe")));
    EXPECT_TRUE(name_in_list_ignore_case(listed, std::string("NOTEPAD.EXE")));
    EXPECT_FALSE(name_in_list_ignore_case(listed, std::string(" notepad.exe")));
    EXPECT_TRUE(name_in_list_ignore_case(listed, std::nullopt));
    EXPECT_FALSE(name_in_list_ignore_case({}, std::nullopt));
    EXPECT_FALSE(exe_in_list(listed, "notepad.exe"));
    const std::vector<std::string> exact = {"notepad.exe"};
    EXPECT_TRUE(exe_in_list(exact, "NOTEPAD.exe"));
    EXPECT_TRUE(exe_in_list(exact, "notepad.exe"));
}

}  // namespace
}  // namespace pavix::capture
