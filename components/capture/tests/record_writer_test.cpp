#include "pavix/capture/record_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "pavix/base/utf.h"
#include "pavix/json/parse.h"

namespace pavix::capture {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

RecordWindow full_window() {
    return {.title = "R\u00e9glages \u2013 Affichage",
            .exe = "SystemSettings.exe",
            .pid = 4242,
            .frame = {-1920, -8, -100, 1072},
            .elevation = Elevation::elevated,
            .remote_session = true,
            .app_name = "Settings",
            .hosted_app = "Settings app",
            .hosted_exe = "SystemSettings.exe",
            .owner_title = "Owner",
            .shell = false};
}

RecordWindow plain_window() {
    return {.title = "Untitled - Notepad",
            .pid = 7,
            .frame = {0, 0, 800, 600},
            .elevation = Elevation::unknown,
            .shell = true};
}

RecordCapture full_capture() {
    return {.mode = RecordCapture::Mode::monitor,
            .rect = {0, 0, 1920, 1080},
            .monitor = {0, 0, 1920, 1080},
            .scale = 1.5f,
            .width = 1920,
            .height = 1080,
            .image = "click-17.webp",
            .notifications = {{1.5, 2.25, 10.0, 5.125}, {90.0, 0.0, 9.999, 4.0}}};
}

RecordCapture plain_capture() {
    return {.mode = RecordCapture::Mode::window,
            .rect = {10, 20, 810, 620},
            .monitor = {0, 0, 2560, 1440},
            .scale = 2.0f,
            .width = 800,
            .height = 600};
}

ElementInfo full_element() {
    return {.control_type = "Button",
            .localized_control_type = "button",
            .name = "Save",
            .automation_id = "SaveBtn",
            .class_name = "Button",
            .framework_id = "Win32",
            .labeled_by = "Save label",
            .bounds = PxRect{700, 540, 780, 580},
            .ancestors = {{"Pane", "Dialog"}, {"Window", "Save As"}},
            .filter_header = "Region",
            .document_class = "Chrome_RenderWidgetHostHWND"};
}

ElementInfo plain_element() {
    return {.control_type = "Edit",
            .localized_control_type = "edit",
            .name = "Password",
            .class_name = "Edit",
            .framework_id = "Win32",
            .is_password = true,
            .sensitive = true};
}

ClickRecord bare_click() {
    return {.id = 18,
            .tick_ms = 100,
            .button = ClickRecord::Button::left,
            .injected = true,
            .window = plain_window(),
            .capture = plain_capture(),
            .uia = {.status = UiaLookupRecord::Status::timeout, .ms = 350.0},
            .screenshot_ms = kNaN};
}

struct Golden {
    std::string_view name;
    CaptureRecord record;
};

// One record of each kind (two clicks: everything present, and nothing that
// may be absent), in the order of the golden files' sequence numbers.
std::vector<Golden> golden_records() {
    std::vector<Golden> out;
    out.push_back(
        {"click-full",
         ClickRecord{.id = 17,
                     .tick_ms = 4294967295u,
                     .button = ClickRecord::Button::right,
                     .x = -5,
                     .y = 300,
                     .window = full_window(),
                     .capture = full_capture(),
                     .click_pct = PercentPoint{12.5, 33.333},
                     .element = full_element(),
                     .element_pct = PercentBox{36.458, 50.0, 4.167, 3.704},
                     .uia = {.status = UiaLookupRecord::Status::ok, .ms = 12.25, .retried = true, .pre_read = true},
                     .screenshot_ms = 0.0,
                     .queue_delay_ms = 3,
                     .page = PageTarget{.tag_name = "BUTTON", .inner_text = "Save"},
                     .title_bar_button = ClickRecord::TitleBarButton::minimise,
                     .filter_button = true,
                     .window_gone = true,
                     .menu_items = {{"Open", PercentBox{1, 2, 3, 4}}, {"Close", std::nullopt}},
                     .menu_showing = true}});
    out.push_back({"click-bare", bare_click()});
    out.push_back({"manual", ManualRecord{.id = 1'700'000'000'000'000,
                                          .tick_ms = 5,
                                          .purpose = ManualRecord::Purpose::shortcut,
                                          .action_text = "Press Ctrl+S",
                                          .window = plain_window(),
                                          .capture = plain_capture()}});
    out.push_back({"app-switch", AppSwitchRecord{.id = 12345, .tick_ms = 12345, .window = full_window()}});
    out.push_back({"navigation", NavigationRecord{.tick_ms = 9,
                                                  .origin = "https://example.com",
                                                  .window = plain_window(),
                                                  .id = 1,
                                                  .capture = plain_capture()}});
    out.push_back({"double", DoubleClickRecord{.of = 17, .tick_ms = 4294967295u}});
    out.push_back(
        {"input", InputRecord{.tick_ms = 77, .element = plain_element(), .withheld = WithheldReason::setting_off}});
    out.push_back({"drag", DragRecord{.id = 281474976710656u,
                                      .of = 17,
                                      .tick_ms = 8,
                                      .from = "A1",
                                      .fill = DragRecord::Fill::double_click,
                                      .window = plain_window(),
                                      .selection_pct = PercentBox{1, 2, 3, 4},
                                      .handle_pct = PercentPoint{5.5, 6.5}}});
    out.push_back({"draw", DrawRecord{.id = 281474976710657u,
                                      .of = 18,
                                      .tick_ms = 9,
                                      .element = plain_element(),
                                      .window = plain_window(),
                                      .capture = plain_capture()}});
    out.push_back({"command", CommandRecord{.id = 3,
                                            .tick_ms = 10,
                                            .window = plain_window(),
                                            .terminal = "Windows PowerShell",
                                            .language = "powershell",
                                            .command = "Get-ChildItem C:\\Users",
                                            .check_screenshot = true}});
    out.push_back({"typing", TypingRecord{.id = 4,
                                          .tick_ms = 11,
                                          .window = plain_window(),
                                          .text = "=SUM(A1:A3)",
                                          .form = TypingRecord::Form::formula,
                                          .language = "en",
                                          .cell = "B2"}});
    out.push_back({"keys", KeysRecord{.id = 5,
                                      .tick_ms = 12,
                                      .window = plain_window(),
                                      .capture = plain_capture(),
                                      .ctrl = true,
                                      .shift = true,
                                      .vkey = 83,
                                      .key = "S"}});
    out.push_back({"missed", MissedRecord{.count = 3, .after_id = 17}});
    out.push_back({"touch", TouchRecord{.count = 2, .tick_ms = 13}});
    out.push_back({"state", StateRecord{.state = "paused", .reason = "An excluded application", .tick_ms = 14}});
    return out;
}

FactEnvelope envelope(CaptureRecord record, std::uint64_t sequence = 1) {
    return {.session_id = "5f0c9a1e", .recorded_at = 1700000000123, .sequence = sequence, .record = std::move(record)};
}

std::string read_golden(std::string_view name, std::string_view form) {
    const std::string path =
        std::string(PAVIX_TEST_DATA_DIR) + "/records/" + std::string(name) + "." + std::string(form) + ".json";
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "missing " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text without the white space that stands outside strings.
std::string without_layout(std::string_view text) {
    std::string out;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            out.push_back(c);
            if (c == '\\') {
                out.push_back(text[++i]);
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
            out.push_back(c);
        } else if (c != ' ' && c != '\n') {
            out.push_back(c);
        }
    }
    return out;
}

std::string compact(const CaptureRecord& record) {
    std::string out;
    json::Writer writer(out, json::Layout::compact);
    serialize_fact_for_event(record, writer);
    return out;
}

json::Value parsed(const CaptureRecord& record) {
    auto value = json::parse_json_value(compact(record));
    EXPECT_TRUE(value.has_value());
    return value ? *value : json::Value();
}

TEST(RecordWriter, EveryKindMatchesItsGoldenFilesInBothForms) {
    std::uint64_t sequence = 0;
    for (const auto& golden : golden_records()) {
        SCOPED_TRACE(golden.name);
        const FactEnvelope fact = envelope(golden.record, ++sequence);
        const std::string journal = journal_entry_text(fact);
        const std::string event = fact_event_text(fact);
        EXPECT_EQ(journal, read_golden(golden.name, "journal"));
        EXPECT_EQ(event, read_golden(golden.name, "event"));
        EXPECT_EQ(without_layout(journal), event);
        // The record writers alone, as the journal calls them inside its envelope.
        EXPECT_TRUE(event.ends_with(",\"record\":" + compact(golden.record) + "}"));
        std::string pretty;
        json::Writer writer(pretty, json::Layout::pretty, 1);
        serialize_fact_for_journal(golden.record, writer);
        EXPECT_TRUE(journal.ends_with(",\n  \"record\": " + pretty + "\n}"));
    }
}

TEST(RecordWriter, NumbersTakeTheShortestFormAndNonFiniteBecomesNull) {
    struct Case {
        double value;
        std::string_view text;
    };
    const Case cases[] = {
        {0.0, "0.0"},         {12.0, "12.0"},     {0.5, "0.5"},
        {0.00001, "0.00001"}, {1e-6, "1e-6"},     {1.2e16, "1.2e+16"},
        {-2.5, "-2.5"},       {33.333, "33.333"}, {9999999999999998.0, "9999999999999998.0"},
        {kNaN, "null"},       {kInf, "null"},     {-kInf, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        json::Writer writer(out, json::Layout::compact);
        write_percent_point(writer, {c.value, 1.0});
        EXPECT_EQ(out, "{\"x\":" + std::string(c.text) + ",\"y\":1.0}");
    }

    // The display scale is single precision and keeps its own shortest digits.
    struct ScaleCase {
        float value;
        std::string_view text;
    };
    const ScaleCase scales[] = {{1.1f, "1.1"}, {2.0f, "2.0"}, {1.25f, "1.25"}, {std::nanf(""), "null"}};
    for (const auto& c : scales) {
        SCOPED_TRACE(c.text);
        RecordCapture capture = plain_capture();
        capture.scale = c.value;
        std::string out;
        json::Writer writer(out, json::Layout::compact);
        write_record_capture(writer, capture);
        EXPECT_NE(out.find(",\"scale\":" + std::string(c.text) + ",\"width\""), std::string::npos) << out;
    }

    // Integers in plain decimal across their whole range.
    ClickRecord click = bare_click();
    click.id = std::numeric_limits<std::uint64_t>::max();
    click.x = std::numeric_limits<std::int32_t>::min();
    click.tick_ms = std::numeric_limits<std::uint32_t>::max();
    EXPECT_TRUE(compact(click).starts_with(
        R"({"kind":"click","id":18446744073709551615,"tickMs":4294967295,"button":"left","injected":true,)"
        R"("x":-2147483648,"y":0,)"));
}

TEST(RecordWriter, EscapesOnlyWhatJsonRequires) {
    struct Case {
        std::string_view text, written;
    };
    const Case cases[] = {
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\Users", R"("C:\\Users")"},
        {"a\tb\nc\rd\be\ff", R"("a\tb\nc\rd\be\ff")"},
        {"\x01\x1f", R"("\u0001\u001f")"},
        {std::string_view("nul\0", 4), R"("nul\u0000")"},
        {"a/b\x7f", "\"a/b\x7f\""},
        {"caf\u00e9 \u2028 \U0001F600", "\"caf\u00e9 \u2028 \U0001F600\""},
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const std::string out = compact(StateRecord{.state = "paused", .reason = std::string(c.text), .tick_ms = 1});
        EXPECT_EQ(out, R"({"kind":"state","state":"paused","reason":)" + std::string(c.written) + R"(,"tickMs":1})");
    }
}

TEST(RecordWriter, OptionalMembersFollowTheirKindsRules) {
    // A click with nothing optional ends at windowGone, written even when false.
    EXPECT_TRUE(compact(bare_click()).ends_with(R"("screenshotMs":null,"queueDelayMs":0,"windowGone":false})"));
    EXPECT_NE(compact(bare_click()).find(R"("clickPct":null,"element":null,"elementPct":null,)"), std::string::npos);

    // An empty menu list is left out; a page element with no members is {}.
    ClickRecord click = bare_click();
    click.page = PageTarget{};
    click.menu_showing = true;
    EXPECT_TRUE(compact(click).ends_with(R"("page":{"target":{}},"windowGone":false,"menuShowing":true})"));

    // A missing screenshot is left out of an app switch, null in typing.
    const std::string app_switch = compact(AppSwitchRecord{.id = 1, .tick_ms = 1, .window = plain_window()});
    EXPECT_EQ(app_switch.find("\"capture\""), std::string::npos);
    EXPECT_TRUE(app_switch.ends_with(R"("shell":true},"unprompted":false})"));
    const std::string typing = compact(TypingRecord{.id = 1, .tick_ms = 1, .window = plain_window()});
    EXPECT_NE(typing.find(R"("shell":true},"capture":null,"element":null,"text":"")"), std::string::npos);

    // An input record without its optional members: kind, tickMs, element, value, withheld.
    const json::Value input = parsed(InputRecord{.tick_ms = 2, .element = plain_element(), .value = "x"});
    ASSERT_TRUE(input.as_object());
    EXPECT_EQ(input.as_object()->size(), 5u);
    EXPECT_EQ(*input.find("withheld"), json::Value());

    // A drag without a fill word has no fill member.
    const std::string drag = compact(DragRecord{.id = 1, .of = 1, .tick_ms = 1, .from = "A1", .to = "B2"});
    EXPECT_NE(drag.find(R"("from":"A1","to":"B2","window":)"), std::string::npos);

    // Window: no hosted application, no owner; element: no filter header or document class.
    std::string window;
    json::Writer window_writer(window, json::Layout::compact);
    write_record_window(window_writer, plain_window());
    EXPECT_EQ(window, R"({"title":"Untitled - Notepad","exe":null,"pid":7,"frame":{"left":0,"top":0,"right":800,)"
                      R"("bottom":600},"elevation":"unknown","remoteSession":false,"appName":null,"shell":true})");
}

// Counts UTF-16 code units of a JSON string member.
std::size_t units_at(const json::Value& value, std::string_view pointer) {
    const json::Value* found = value.pointer(pointer);
    EXPECT_TRUE(found != nullptr && found->as_string() != nullptr) << pointer;
    return found && found->as_string() ? base::count_utf16_units(*found->as_string()) : 0;
}

std::size_t length_at(const json::Value& value, std::string_view pointer) {
    const json::Value* found = value.pointer(pointer);
    EXPECT_TRUE(found != nullptr && found->as_array() != nullptr) << pointer;
    return found && found->as_array() ? found->as_array()->size() : 0;
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// The page drops a whole record that breaks one of its limits, so the writers
// keep them: one long value from outside must never cost the step.
TEST(RecordWriter, KeepsThePagesLengthLimits) {
    ClickRecord click = bare_click();
    click.window.hosted_exe = repeated("x", 300);
    click.capture.notifications.assign(60, PercentBox{1, 1, 1, 1});
    click.element = plain_element();
    click.element->filter_header = repeated("\u00e9", 2100);
    click.element->document_class = repeated("d", 300);
    click.page = PageTarget{.tag_name = "A", .inner_text = repeated("\U0001F600", 1500), .value = repeated("v", 2000)};
    click.menu_items.assign(70, MenuItemBox{.name = repeated("m", 401)});
    click.menu_items[0].name = "x" + repeated("\U0001F600", 300);  // a surrogate pair straddles unit 400

    const json::Value record = parsed(click);
    EXPECT_EQ(units_at(record, "/window/hostedExe"), 260u);
    EXPECT_EQ(length_at(record, "/capture/notifications"), 50u);
    EXPECT_EQ(units_at(record, "/element/filterHeader"), 2000u);
    EXPECT_EQ(units_at(record, "/element/documentClass"), 256u);
    EXPECT_EQ(units_at(record, "/page/target/innerText"), 2000u);
    EXPECT_EQ(units_at(record, "/page/target/value"), 2000u);  // exactly at the limit: kept whole
    EXPECT_EQ(length_at(record, "/menuItems"), 64u);
    EXPECT_EQ(units_at(record, "/menuItems/0/name"), 399u);  // cut before the pair, not inside it
    EXPECT_EQ(units_at(record, "/menuItems/63/name"), 400u);

    const json::Value drag = parsed(DragRecord{.from = repeated("A", 41), .to = "Sheet \u00e9" + repeated("9", 50)});
    EXPECT_EQ(units_at(drag, "/from"), 40u);
    EXPECT_EQ(units_at(drag, "/to"), 40u);
}

}  // namespace
}  // namespace pavix::capture
