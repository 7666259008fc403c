// The window record of a captured fact: names from version resources and
// packaged apps, their caches, remote sessions and shell surfaces.

#include "pavix/capture/programs.h"

#include <gtest/gtest.h>

#include "pavix/capture/record_writer.h"
#include "pavix/json/writer.h"
#include "pavix/platform/sim/desktop.h"

namespace pavix::capture {
namespace {

using namespace pavix::win32;
using capture_win32::read_window_info;
using capture_win32::WindowInfo;
using namespace std::string_literals;

std::string compact(const RecordWindow& window) {
    std::string out;
    json::Writer writer(out, json::Layout::compact);
    write_record_window(writer, window);
    return out;
}

sim::VersionInfoDesc described(std::u16string description, std::string block = "040904b0") {
    return {.translations = {{0x0409, 0x04b0}}, .strings = {{block, {{"FileDescription", std::move(description)}}}}};
}

TEST(RecordWindow, CopiesTheWindowAndWritesItsMembersInOrder) {
    sim::Desktop desktop;
    const DWORD word = desktop.add_process({.exe_path = R"(C:\Office\WINWORD.EXE)", .elevated = true});
    desktop.add_version_info(R"(C:\Office\WINWORD.EXE)", described(u"Microsoft Word"));
    const HWND window = desktop.open_window(
        {.class_name = "OpusApp", .title = "Report.docx", .bounds = {-5, 0, 900, 700}, .pid = word});
    const RecordWindow record = build_record_window(read_window_info(window));
    EXPECT_EQ(compact(record), R"({"title":"Report.docx","exe":"WINWORD.EXE","pid":)" + std::to_string(word) +
                                   R"(,"frame":{"left":-5,"top":0,"right":900,"bottom":700},"elevation":"elevated",)"
                                   R"("remoteSession":false,"appName":"Microsoft Word","shell":false})");

    // Without a readable path: "exe" and "appName" null, the rest still there.
    const DWORD sealed = desktop.add_process({.can_open = false});
    const RecordWindow unreadable =
        build_record_window(read_window_info(desktop.open_window({.bounds = {0, 0, 5, 5}, .pid = sealed})));
    EXPECT_EQ(compact(unreadable), R"({"title":"","exe":null,"pid":)" + std::to_string(sealed) +
                                       R"(,"frame":{"left":0,"top":0,"right":5,"bottom":5},"elevation":"unknown",)"
                                       R"("remoteSession":false,"appName":null,"shell":false})");
}

TEST(AppName, ComesFromTheFileDescription) {
    sim::Desktop desktop;
    struct Case {
        const char* what;
        std::string exe;
        sim::VersionInfoDesc version;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"trimmed, trailing NULs dropped", R"(C:\a\one.exe)", described(u"  Paint Studio\t\0\0"s), "Paint Studio"},
        {"no translation table, a 040904b0 block",
         R"(C:\a\two.exe)",
         {.strings = {{"040904b0", {{"FileDescription", u"Two"}}}}},
         "Two"},
        {"translation 040704b0 before the fall-back",
         R"(C:\a\three.exe)",
         {.translations = {{0x0407, 0x04b0}},
          .strings = {{"040704b0", {{"FileDescription", u"Drei"}}}, {"040904b0", {{"FileDescription", u"Three"}}}}},
         "Drei"},
        {"an empty description in the translation's block falls back",
         R"(C:\a\four.exe)",
         {.translations = {{0x0407, 0x04e4}},
          .strings = {{"040704e4", {{"FileDescription", u"  "}}}, {"040904b0", {{"FileDescription", u"Four"}}}}},
         "Four"},
        {"equal to the file name", R"(C:\a\five.exe)", described(u"FIVE.EXE"), std::nullopt},
        {"another file name loses its exe", R"(C:\a\six.exe)", described(u"x.EXE"), "x"},
        {"a path's last component decides", R"(C:\a\seven.exe)", described(u"Tools\\helper.Exe"), "Tools\\helper"},
        {"nothing before the dot", R"(C:\a\eight.exe)", described(u".exe"), ".exe"},
        {"no version resource", R"(C:\a\nine.exe)", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DWORD pid = desktop.add_process({.exe_path = c.exe});
        if (!c.version.strings.empty() || !c.version.translations.empty()) desktop.add_version_info(c.exe, c.version);
        const HWND window = desktop.open_window({.bounds = {0, 0, 5, 5}, .pid = pid});
        EXPECT_EQ(build_record_window(read_window_info(window)).app_name, c.name);
    }
}

TEST(AppName, EachExecutableIsReadOncePerProcess) {
    sim::Desktop desktop;
    const DWORD named = desktop.add_process({.exe_path = R"(C:\cache\named.exe)"});
    const DWORD nameless = desktop.add_process({.exe_path = R"(C:\cache\nameless.exe)"});
    desktop.add_version_info(R"(C:\cache\named.exe)", described(u"Named"));
    const WindowInfo a = read_window_info(desktop.open_window({.bounds = {0, 0, 5, 5}, .pid = named}));
    const WindowInfo b = read_window_info(desktop.open_window({.bounds = {0, 0, 5, 5}, .pid = nameless}));
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(build_record_window(a).app_name, "Named");
        EXPECT_FALSE(build_record_window(b).app_name);
    }
    EXPECT_EQ(desktop.calls("GetFileVersionInfoSizeW"), 2u) << "also the one that named nothing";
}

TEST(HostedApp, AStoreAppInItsFrameIsNamedByItsPackage) {
    sim::Desktop desktop;
    const DWORD host = desktop.add_process({.exe_path = R"(C:\Windows\System32\ApplicationFrameHost.exe)"});
    const DWORD calc = desktop.add_process({.exe_path = R"(C:\Program Files\WindowsApps\Calc\CalculatorApp.exe)",
                                            .app_user_model_id = "Microsoft.WindowsCalculator_8wekyb3d8bbwe!App"});
    const HWND frame = desktop.open_window(
        {.class_name = "ApplicationFrameWindow", .title = "Calculator", .bounds = {0, 0, 300, 400}, .pid = host});
    desktop.open_window({.class_name = "Windows.UI.Core.CoreWindow",
                         .bounds = {0, 0, 300, 400},
                         .style = WS_CHILD | WS_VISIBLE,
                         .pid = calc,
                         .parent = frame});
    const WindowInfo info = read_window_info(frame);

    RecordWindow record = build_record_window(info);
    EXPECT_EQ(record.exe, "ApplicationFrameHost.exe");
    EXPECT_EQ(record.pid, host);
    EXPECT_EQ(record.hosted_exe, "CalculatorApp.exe");
    EXPECT_FALSE(record.hosted_app) << "the app is not installed: nothing is kept, it is asked again";

    desktop.add_packaged_app("Microsoft.WindowsCalculator_8wekyb3d8bbwe!App", " Calculator ");
    record = build_record_window(info);
    EXPECT_EQ(record.hosted_app, "Calculator");
    EXPECT_EQ(build_record_window(info).hosted_app, "Calculator");
    EXPECT_EQ(desktop.calls("AppInfo.GetFromAppUserModelId"), 2u) << "a name once found is kept";
    EXPECT_NE(
        compact(record).find(R"("appName":null,"hostedApp":"Calculator","hostedExe":"CalculatorApp.exe","shell")"),
        std::string::npos);
    EXPECT_EQ(desktop.open_handles(), 0u);

    // A Win32 program: neither member is written.
    const HWND notepad = desktop.open_window({.class_name = "Notepad", .bounds = {0, 0, 5, 5}});
    const std::string json = compact(build_record_window(read_window_info(notepad)));
    EXPECT_EQ(json.find("hosted"), std::string::npos);
    EXPECT_EQ(json.find("ownerTitle"), std::string::npos);
}

TEST(RemoteSession, ByTheProgramOrTheAppItsFrameHosts) {
    sim::Desktop desktop;
    const DWORD mstsc = desktop.add_process({.exe_path = R"(C:\Windows\System32\mstsc.exe)"});
    EXPECT_TRUE(build_record_window(read_window_info(desktop.open_window({.bounds = {0, 0, 5, 5}, .pid = mstsc})))
                    .remote_session);

    WindowInfo framed;
    framed.exe_path = R"(C:\Windows\System32\ApplicationFrameHost.exe)";
    framed.hosted_exe = "msrdc.exe";
    EXPECT_TRUE(build_record_window(framed).remote_session);
    framed.exe_path.reset();  // no path at all: the hosted app still decides
    EXPECT_TRUE(build_record_window(framed).remote_session);
    framed.hosted_exe.reset();
    EXPECT_FALSE(build_record_window(framed).remote_session);
}

}  // namespace
}  // namespace pavix::capture
