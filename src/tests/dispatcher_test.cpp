#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app_fixture.h"
#include "commands.h"

namespace pavix::app {
namespace {

using framework::Answer;
using testing::json_args;

TEST(CommandTable, HoldsThe133NamesSortedWith23Synchronous) {
    const auto table = command_table();
    ASSERT_EQ(table.size(), 133u);
    std::size_t sync = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        if (i > 0) {
            EXPECT_LT(table[i - 1].name, table[i].name);
        }
        EXPECT_GE(table[i].name.size(), 10u);
        EXPECT_LE(table[i].name.size(), 31u);
        sync += table[i].kind == CommandKind::sync;
    }
    // The support bundle and the update installation do file work and run
    // as tasks, off the event loop.
    EXPECT_EQ(sync, 21u);
    for (const char* task : {"support_create_bundle", "updates_install"})
        EXPECT_EQ(find_command(task)->kind, CommandKind::async) << task;
    for (const char* raw_body :
         {"library_import_image", "privacy_ocr", "export_write_file", "export_preview", "fonts_check"})
        EXPECT_EQ(find_command(raw_body)->kind, CommandKind::async) << raw_body;
}

TEST(CommandTable, MatchesNamesByteForByte) {
    const std::pair<std::string_view, bool> cases[] = {
        {"policy_get", true},
        {"Policy_get", false},
        {"policy_get ", false},
        {"policy", false},
        {"policy_ge", false},
        {"POLICY_GET", false},
        {"", false},
        {"plugin:event|listen", false},
        {"updates_check", true},
        {"library_export_zuvpavix_to", true},
    };
    for (const auto& [name, found] : cases) {
        SCOPED_TRACE(name);
        const CommandEntry* desc = find_command(name);
        EXPECT_EQ(desc != nullptr, found);
        if (desc) {
            EXPECT_EQ(desc->name, name);
        }
    }
}

class DispatcherTest : public ::testing::Test {
protected:
    Answer call(std::string command, framework::Payload payload, std::string window = "main") {
        return framework::call_as_page(*app_, std::move(command), std::move(window), std::move(payload));
    }

    testing::Services services_;
    std::unique_ptr<framework::App> app_ = testing::make_app(services_, testing::all_to_main());
};

TEST_F(DispatcherTest, UnbuiltOrUnknownCommandsAreNotFound) {
    // Whichever command is still unbuilt serves as the example.
    const auto table = command_table();
    const auto unbuilt = std::ranges::find_if(table, [](const CommandEntry& e) { return e.body == nullptr; });
    if (unbuilt != table.end()) {
        const std::string name(unbuilt->name);
        const auto answer = call(name, json_args("{}"));
        EXPECT_EQ(answer.kind, Answer::Kind::error_text);
        EXPECT_EQ(answer.body, "Command " + name + " not found");
    }
    // A name that is no command has no grant at all.
    const auto answer = call("policy", json_args("{}"));
    EXPECT_EQ(answer.body, "Command policy not allowed by ACL");
}

TEST_F(DispatcherTest, AskBeforeCloseStoresTheLaterValue) {
    EXPECT_EQ(call("main_window_ask_before_close", json_args(R"({"asking":true})")).body, "null");
    EXPECT_TRUE(services_.guard.asking->load());
    EXPECT_EQ(call("main_window_ask_before_close", json_args(R"({"asking":false,"other":1})")).body, "null");
    EXPECT_FALSE(services_.guard.asking->load());
}

TEST_F(DispatcherTest, AskBeforeCloseKeepsItsValueOnABadArgument) {
    services_.guard.asking->store(true);
    struct Case {
        framework::Payload payload;
        std::string text;
    };
    const Case cases[] = {
        {json_args(R"({"asking":"yes"})"),
         "invalid args `asking` for command `main_window_ask_before_close`: invalid type: string \"yes\", expected "
         "a boolean"},
        {json_args(R"({"asking":null})"),
         "invalid args `asking` for command `main_window_ask_before_close`: invalid type: null, expected a boolean"},
        {json_args(R"({"asking":1})"),
         "invalid args `asking` for command `main_window_ask_before_close`: invalid type: integer `1`, expected a "
         "boolean"},
        {json_args("{}"), "command main_window_ask_before_close missing required key asking"},
        {framework::RawBody{"true", {}},
         "command main_window_ask_before_close expected a value for key asking but the IPC call used a bytes "
         "payload"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto answer = call("main_window_ask_before_close", c.payload);
        EXPECT_EQ(answer.kind, Answer::Kind::error_text);
        EXPECT_EQ(answer.body, c.text);
        EXPECT_TRUE(services_.guard.asking->load());
    }
}

// The heartbeat reads the recorder's clock, the one its watchdog compares with.
TEST(HeartbeatCommand, StoresTheMillisecondsSince1970OfTheRecordersClock) {
    using namespace std::chrono;
    platform::ManualClock clock({.wall = sys_days{year{1970} / 1 / 1} + microseconds(1'234'500)});
    testing::Services services;
    services.recorder.clock = &clock;
    const auto app = testing::make_app(services, testing::all_to_main());
    EXPECT_EQ(framework::call_as_page(*app, "recorder_bar_heartbeat", "main", json_args("{}")).body, "null");
    EXPECT_EQ(services.recorder.heartbeat->load(), 1234u);
    clock.advance(seconds(2));
    EXPECT_EQ(framework::call_as_page(*app, "recorder_bar_heartbeat", "main", json_args("{}")).body, "null");
    EXPECT_EQ(services.recorder.heartbeat->load(), 3234u);
}

TEST(Heartbeat, ConvertsWindowsFileTimes) {
    constexpr std::uint64_t epoch = 116'444'736'000'000'000;
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {0, 0},
        {epoch - 1, 0},
        {epoch, 0},
        {epoch + 9'999, 0},
        {epoch + 10'000, 1},
        {epoch + 1'234'567'899'999, 123'456'789},
        {epoch + 17'000'000'000'000'000, 1'700'000'000'000},
    };
    for (const auto& [file_time, millis] : cases) {
        SCOPED_TRACE(file_time);
        EXPECT_EQ(heartbeat_millis(file_time), millis);
    }
}

TEST(ServiceLookup, AMissingServiceFailsWithTheStateText) {
    framework::Builder builder;  // no services managed
    builder.invoke_handler([](framework::Invoke call) { return dispatch_command(std::move(call)); });
    builder.backend(std::make_unique<framework::ModelBackend>());
    framework::Context context;
    context.permissions = testing::all_to_main();
    auto app = std::move(*builder.build(std::move(context)));
    const auto answer =
        framework::call_as_page(*app, "main_window_ask_before_close", "main", json_args(R"({"asking":true})"));
    EXPECT_EQ(answer.body,
              "state not managed for field `guard` on command `main_window_ask_before_close`. You must call "
              "`.manage()` before using this command");
}

}  // namespace
}  // namespace pavix::app
