// Registry fixtures and scenario files.

#include "pavix/platform/sim/scenario.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace pavix::win32::sim {
namespace {

std::string read_data(const char* name) {
    std::ifstream in(std::string(PAVIX_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::u16string wide_text(const RegistryValue& v) {
    std::u16string out(v.data.size() / 2, u'\0');
    std::memcpy(out.data(), v.data.data(), out.size() * 2);
    return out;
}

TEST(RegistryFixture, LoadsEveryValueKind) {
    Desktop desktop;
    ASSERT_TRUE(load_registry_fixture(desktop, read_data("registry.json")).has_value());
    const char* policy = R"(SOFTWARE\Policies\Zuvrak\Pavix)";
    auto value = [&](HKEY root, const char* name) { return desktop.registry_value(root, policy, name).value(); };
    EXPECT_EQ(wide_text(value(HKEY_LOCAL_MACHINE, "Libraries")),
              std::u16string(u"\\\\server\\guides\0D:\\Guides\0\0", 27));
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, "Libraries").type, REG_MULTI_SZ);
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, "DefaultLibrary").type, REG_SZ);
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, "AutoStart").data, RegistryValue::dword(1).data);
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, "Limit").data, RegistryValue::qword(5000000000ULL).data);
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, "Template").type, REG_EXPAND_SZ);
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, "Blob").data, (std::vector<BYTE>{0x00, 0xFF, 0x10}));
    EXPECT_EQ(wide_text(value(HKEY_CURRENT_USER, "Language")), std::u16string(u"de\0", 3));
}

TEST(RegistryFixture, RefusesWithWhereAndAddsNothing) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"({"HKEY_USERS\\x": {}})",
         "registry.HKEY_USERS\\x: a key path starts with HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER"},
        {R"({"HKLM\\x": {"a": 1, "b": -1}})",
         "registry.HKLM\\x.b: expected an integer from 0 to 4294967295, found integer `-1`"},
        {R"({"HKLM\\x": {"a": {"type": "REG_LINK", "value": ""}}})",
         "registry.HKLM\\x.a.type: unknown registry type \"REG_LINK\""},
        {R"({"HKLM\\x": {"a": {"type": "REG_BINARY", "value": "0g"}}})",
         "registry.HKLM\\x.a.value: expected hexadecimal digits"},
        {R"({"HKLM\\x": [1]})", "registry.HKLM\\x: expected an object, found sequence"},
        {R"({"HKLM\\x": )", "registry fixture: EOF while parsing a value at line 1 column 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Desktop desktop;
        const auto loaded = load_registry_fixture(desktop, c.json);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error(), c.message);
        EXPECT_FALSE(desktop.registry_value(HKEY_LOCAL_MACHINE, "x", "a"));
    }
}

TEST(Scenario, BuildsWhatItNamesAndPlaysItsSteps) {
    auto scenario = Scenario::parse(R"({
        "startTick": 4294967000,
        "monitors": [{"bounds": [0, 0, 1280, 720], "primary": true, "name": "LG HDR 4K"}],
        "processes": [{"name": "notepad", "exe": "C:\\Windows\\notepad.exe"}],
        "windows": [
            {"name": "editor", "process": "notepad", "class": "Notepad", "title": "notes.txt",
             "bounds": [100, 100, 900, 700], "hitTest": [{"rect": [860, 100, 900, 130], "code": "close"}]},
            {"name": "field", "parent": "editor", "class": "Edit", "bounds": [110, 140, 890, 690]}
        ],
        "digitizers": [{"name": "screen", "x": {"max": 1279}, "y": {"max": 719}}],
        "registry": {"HKCU\\Software\\Zuvrak": {"Seen": 1}},
        "input": [
            {"wait": 500},
            {"click": [200, 200]},
            {"key": "Enter"},
            {"type": "hi"},
            {"touch": "screen", "reports": [[{"id": 1, "x": 5, "y": 6}]]},
            {"foreground": "editor"}
        ]
    })");
    ASSERT_TRUE(scenario.has_value()) << scenario.error();
    EXPECT_EQ(scenario->steps(), 6u);
    Desktop desktop(scenario->options());
    scenario->build(desktop);
    const HWND editor = scenario->window("editor");
    ASSERT_TRUE(editor);
    EXPECT_EQ(WindowFromPoint({200, 200}), scenario->window("field"));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    UINT32 paths = 0, modes = 0;
    ASSERT_EQ(GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &paths, &modes), LONG{ERROR_SUCCESS});
    EXPECT_EQ(paths, 1u) << "the named monitor has a path in the display configuration";
    EXPECT_TRUE(desktop.registry_value(HKEY_CURRENT_USER, R"(Software\Zuvrak)", "Seen"));
    DWORD pid = 0;
    GetWindowThreadProcessId(editor, &pid);
    EXPECT_EQ(pid, scenario->process("notepad"));

    int steps = 0;
    scenario->play(desktop, [&] { ++steps; });
    EXPECT_EQ(steps, 6);
    EXPECT_EQ(desktop.tick(), 204u);  // 500 ms later, past the wrap
    EXPECT_EQ(desktop.cursor(), (POINT{200, 200}));
    EXPECT_EQ(GetForegroundWindow(), editor);
}

TEST(Scenario, HandsRecorderStepsAndStartOptionsToItsPlayer) {
    auto scenario = Scenario::parse(R"({
        "start": {"keys": true, "settleMs": 800},
        "input": [{"recorder": "pause"}, {"wait": 10}, {"recorder": "resume"}, {"recorder": "stop"}]
    })");
    ASSERT_TRUE(scenario.has_value()) << scenario.error();
    EXPECT_EQ(scenario->start_options(), R"({"keys":true,"settleMs":800})");
    Desktop desktop(scenario->options());
    scenario->build(desktop);
    std::vector<std::string> actions;
    scenario->play(desktop, {}, [&](std::string_view action) { actions.emplace_back(action); });
    EXPECT_EQ(actions, (std::vector<std::string>{"pause", "resume", "stop"}));
    EXPECT_EQ(Scenario::parse("{}")->start_options(), "{}");
    for (const char* bad : {R"({"input": [{"recorder": "rewind"}]})", R"({"start": 3})"})
        EXPECT_FALSE(Scenario::parse(bad).has_value()) << bad;
}

class FocusNames final : public IUIAutomationFocusChangedEventHandler {
public:
    HRESULT HandleFocusChangedEvent(const ComPtr<IUIAutomationElement>& sender) override {
        names.push_back(sender->get_CurrentName().value_or(u"?"));
        return S_OK;
    }
    std::vector<std::u16string> names;
};

// Builds the scenario on the desktop and answers a UI Automation client of
// this thread.
ComPtr<IUIAutomation> build_with_client(Scenario& scenario, Desktop& desktop) {
    scenario.build(desktop);
    EXPECT_GE(CoInitializeEx(nullptr, COINIT_MULTITHREADED), 0);
    return CoCreateCUIAutomation().value();
}

TEST(Scenario, BuildsElementTreesAndRaisesTheirEvents) {
    auto scenario = Scenario::parse(R"({
        "processes": [{"name": "app"}, {"name": "stuck"}],
        "windows": [{"name": "form", "process": "app", "title": "Sign in", "bounds": [0, 0, 400, 300], "elements": [
            {"ref": "pane", "controlType": "Pane", "bounds": [0, 0, 400, 300], "rawOnly": true, "children": [
                {"ref": "user", "controlType": "Edit", "name": "User", "bounds": [10, 10, 200, 30], "value": "ada"},
                {"ref": "pass", "controlType": 50004, "name": "Password", "isPassword": true,
                 "bounds": [10, 40, 200, 60]}]}]}],
        "uia": {"hungProcesses": ["stuck"]},
        "input": [{"focus": "user"}, {"focus": "pass"}, {"uiaEvent": "menuOpened", "element": "pane"}]
    })");
    ASSERT_TRUE(scenario.has_value()) << scenario.error();
    Desktop desktop(scenario->options());
    const auto client = build_with_client(*scenario, desktop);
    const auto user = client->ElementFromPoint({20, 20}).value();
    EXPECT_EQ(user->get_CurrentName().value(), u"User");
    EXPECT_EQ(user->GetCurrentPropertyValue(UIA_ControlTypePropertyId).value(), VARIANT::i4(UIA_EditControlTypeId));
    EXPECT_EQ(client->get_ControlViewWalker().value()->GetParentElement(*user).value()->get_CurrentName().value(),
              u"Sign in")
        << "the pane is in the raw view only";
    EXPECT_TRUE(scenario->element("pass"));

    auto handler = std::make_shared<FocusNames>();
    ASSERT_TRUE(client->AddFocusChangedEventHandler(nullptr, handler));
    scenario->play(desktop);
    ASSERT_TRUE(desktop.settle_uia_events());
    EXPECT_EQ(handler->names, (std::vector<std::u16string>{u"User", u"Password"}));
    ASSERT_TRUE(client->RemoveFocusChangedEventHandler(handler));
}

// What a program shows in an element changes with a "show" step: the members
// it names, and only those.
TEST(Scenario, AShowStepReplacesWhatTheElementShows) {
    auto scenario = Scenario::parse(R"({
        "windows": [{"name": "console", "class": "ConsoleWindowClass", "bounds": [0, 0, 400, 300], "elements": [
            {"ref": "screen", "controlType": "Document", "bounds": [0, 0, 400, 300], "text": "C:\\>",
             "visibleText": ["C:\\>"]},
            {"ref": "box", "controlType": "Edit", "bounds": [0, 0, 10, 10], "value": "a"}]}],
        "input": [{"show": "screen", "visibleText": ["C:\\>dir", "file.txt"]}, {"show": "box", "value": ""}]
    })");
    ASSERT_TRUE(scenario.has_value()) << scenario.error();
    Desktop desktop(scenario->options());
    const auto client = build_with_client(*scenario, desktop);
    const auto screen = client->ElementFromPoint({200, 200}).value();
    const auto box = client->ElementFromPoint({5, 5}).value();
    const auto text_pattern = [&] {
        return query_interface<IUIAutomationTextPattern>(screen->GetCurrentPattern(UIA_TextPatternId).value()).value();
    };
    const auto visible = [&] {
        const auto ranges = text_pattern()->GetVisibleRanges().value();
        std::vector<std::u16string> lines;
        for (int i = 0; i < ranges->get_Length().value(); ++i)
            lines.push_back(ranges->GetElement(i).value()->GetText(-1).value());
        return lines;
    };
    const auto value = [&] {
        return query_interface<IUIAutomationValuePattern>(box->GetCurrentPattern(UIA_ValuePatternId).value())
            .value()
            ->get_CurrentValue();
    };
    EXPECT_EQ(visible(), std::vector<std::u16string>{u"C:\\>"});
    EXPECT_EQ(value().value(), u"a");
    scenario->play(desktop);
    EXPECT_EQ(visible(), (std::vector<std::u16string>{u"C:\\>dir", u"file.txt"}));
    EXPECT_EQ(value().value(), u"");
    EXPECT_EQ(text_pattern()->get_DocumentRange().value()->GetText(-1).value(), u"C:\\>") << "not named, not changed";
}

TEST(Scenario, RefusesWithWhere) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"([])", "the document: expected an object, found sequence"},
        {R"({"windows": [{"title": "x"}]})", "windows[0].name: missing"},
        {R"({"windows": [{"name": "a", "owner": "b"}]})", "windows[0].owner: no window \"b\" before it"},
        {R"({"windows": [{"name": "a"}, {"name": "a"}]})", "windows[1].name: the name \"a\" is taken"},
        {R"({"windows": [{"name": "a", "bounds": [1, 2, 3]}]})",
         "windows[0].bounds: expected [left, top, right, bottom]"},
        {R"({"windows": [{"name": "a", "background": "#FFF"}]})",
         "windows[0].background: expected a colour \"#RRGGBB\", found string \"#FFF\""},
        {R"({"windows": [{"name": "a", "background": "#12345G"}]})",
         "windows[0].background: expected a colour \"#RRGGBB\", found string \"#12345G\""},
        {R"({"input": [{"click": [1, 2], "button": "side"}]})", "input[0].button: expected left, right or middle"},
        {R"({"input": [{"key": "Hyper"}]})", "input[0].key: unknown key \"Hyper\""},
        {R"({"input": [{"touch": "pad", "reports": []}]})", "input[0].touch: no digitizer \"pad\""},
        {R"({"input": [{"jump": 1}]})",
         "input[0]: expected one of wait, move, click, press, release, key, type, touch, foreground, focus, "
         "show, uiaEvent"},
        {R"({"input": [{"show": "nowhere", "value": "x"}]})", "input[0].show: no element \"nowhere\""},
        {R"({"windows": [{"name": "a", "elements": [{"ref": "x", "visibleText": "line"}]}]})",
         "windows[0].elements[0].visibleText: expected an array, found string \"line\""},
        {R"({"windows": [{"name": "a", "elements": [{"name": "x"}]}]})", "windows[0].elements[0].ref: missing"},
        {R"({"windows": [{"name": "a", "elements": [{"ref": "x", "children": [{"ref": "x"}]}]}]})",
         "windows[0].elements[0].children[0].ref: the ref \"x\" is taken"},
        {R"({"windows": [{"name": "a", "elements": [{"ref": "x", "controlType": "Knob"}]}]})",
         "windows[0].elements[0].controlType: unknown control type \"Knob\""},
        {R"({"input": [{"focus": "nowhere"}]})", "input[0].focus: no element \"nowhere\""},
        {R"({"input": [{"uiaEvent": "closed", "element": "x"}]})",
         "input[0].uiaEvent: expected menuOpened or toolTipOpened"},
        {R"({"uia": {"hungProcesses": ["ghost"]}})", "uia.hungProcesses[0]: no process \"ghost\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto parsed = Scenario::parse(c.json);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error(), c.message);
    }
    EXPECT_EQ(Scenario::load("/nonexistent/scenario.json").error(),
              "cannot read the scenario /nonexistent/scenario.json");
}

}  // namespace
}  // namespace pavix::win32::sim
