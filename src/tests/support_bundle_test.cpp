// The support bundle: what goes into the ZIP, in which form, what is masked,
// the Windows description from the registry, the file name from the clock
// and the pruning of older bundles.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pavix/json/parse.h"
#include "pavix/json/read.h"
#include "pavix/json/write.h"
#include "pavix/library/fs/faulty_file_system.h"
#include "shell/support.h"
#include "shell_fixture.h"
#include "support/zip_contents.h"

namespace pavix::app::testing {
namespace {

using library::testing::package_entries;
using library::testing::zipinfo_entries;
using namespace std::chrono_literals;

constexpr std::string_view kCurrentVersionKey = R"(HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion)";

class SupportBundleTest : public ShellTest {
protected:
    SupportBundleTest() {
        adjust_context_ = [](framework::Context& context) { context.config.package.version = "1.0.2"; };
        // 2026-12-12T18:31:53Z on the test's clock.
        clock_.advance(std::chrono::sys_days{std::chrono::year{2026} / 12 / 12} + 18h + 31min + 53s -
                       clock_.system_now());
    }

    [[nodiscard]] fs::path logs() const { return root_ / "xdg-data" / "com.zuvrak.pavix" / "logs"; }
    [[nodiscard]] fs::path support() const { return root_ / "xdg-data" / "com.zuvrak.pavix" / "support"; }

    framework::Answer make_bundle(std::string_view settings = "{}", std::string_view libraries = "[]",
                                  std::string_view display_name = "") {
        return call("support_create_bundle",
                    fmt::format(R"({{"settings":{},"libraries":{},"displayName":{}}})", json::debug_quoted(settings),
                                libraries, json::debug_quoted(display_name)));
    }

    // The bundle's entries by name, from a successful answer.
    std::map<std::string, std::string> bundle_entries(const framework::Answer& answer) {
        std::map<std::string, std::string> entries;
        EXPECT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
        auto parsed = json::parse_json_value(answer.body);
        if (!parsed || !parsed->as_object()) return entries;
        const std::string* path = (*parsed->as_object()).find("path")->as_string();
        for (auto& [name, text] : package_entries(*path)) entries[name] = text;
        return entries;
    }

    [[nodiscard]] json::Value system_of(const framework::Answer& answer) {
        auto about = json::parse_json_value(bundle_entries(answer)["about.json"]);
        EXPECT_TRUE(about.has_value());
        return about ? *about->as_object()->find("system") : json::Value();
    }
};

TEST_F(SupportBundleTest, WritesTheEntriesInOrderAsAnyZipReaderSeesThem) {
    start();
    write_text_file(logs() / "zuvrak-pavix.log", "[2026-12-12][18:00:00][INFO][x] started\n");
    write_text_file(logs() / "old.LOG", "older \xff line\n");
    write_text_file(logs() / "notes.txt", "not a log");
    write_text_file(logs() / ".log", "no name");
    fs::create_directories(logs() / "folder.log");
    const std::string shortcuts = "{\n  \"startRecording\": \"ctrl+alt+shift+n\"\n}";
    write_text_file(root_ / "appdata" / "Zuvrak" / "Pavix" / "shortcuts.json", shortcuts);
    load_registry(R"({"HKLM\\SOFTWARE\\Policies\\Zuvrak\\Pavix": {
        "ExcludedApps": ["a.exe", "b.exe"], "Locked": ["ExportFolder", "Monitors"]}})");
    reset_organisation_policy_for_testing();

    const auto answer = make_bundle(R"({"recording":{"monitors":2},"export":{"folder":null},"brands":1})");
    const std::string path = (support() / "Pavix support 2026-12-12T18-31-53Z.zip").string();
    EXPECT_EQ(answer.body, R"({"path":)" + json::debug_quoted(path) +
                               R"(,"files":["about.json","settings.json","shortcuts.json","logs/old.LOG",)"
                               R"("logs/zuvrak-pavix.log"]})");

    std::vector<std::string> listed;
    for (const auto& entry : zipinfo_entries(path)) {
        EXPECT_EQ(entry.permissions, "-rw-r--r--") << entry.name;
        EXPECT_EQ(entry.method, "defN") << entry.name;
        EXPECT_EQ(entry.date_time, "19800101.000000") << entry.name;
        listed.push_back(entry.name);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"about.json", "settings.json", "shortcuts.json", "logs/old.LOG",
                                                "logs/zuvrak-pavix.log"}));

    auto entries = bundle_entries(answer);
    EXPECT_EQ(entries["about.json"], R"({
  "app": "1.0.2",
  "createdAt": "2026-12-12T18:31:53Z",
  "policy": {
    "excludedApps": 2,
    "libraries": 0,
    "locked": [
      "ExportFolder",
      "Monitors"
    ]
  },
  "system": null
})");
    EXPECT_EQ(entries["settings.json"], R"({
  "brands": 1,
  "export": {
    "folder": null
  },
  "recording": {
    "monitors": 2
  }
})");
    EXPECT_EQ(entries["shortcuts.json"], shortcuts);
    EXPECT_EQ(entries["logs/old.LOG"], "older \uFFFD line\n");
    EXPECT_EQ(log_lines().back(), "[INFO][zuvrak_pavix_lib::support] support bundle made with 5 files");
}

TEST_F(SupportBundleTest, DescribesWindowsFromTheRegistry) {
    start();
    EXPECT_EQ(system_of(make_bundle()), json::Value());
    load_registry(fmt::format(R"({{"{}": {{"ProductName": "Windows 10 Pro"}}}})", kCurrentVersionKey));
    EXPECT_EQ(json::to_json_compact(system_of(make_bundle())),
              R"({"build":".0","edition":"","version":"","windows":"Windows 10 or older"})");
    load_registry(fmt::format(
        R"({{"{}": {{"CurrentBuild": "22631", "UBR": 4460, "EditionID": "Professional", "DisplayVersion": "23H2"}}}})",
        kCurrentVersionKey));
    EXPECT_EQ(json::to_json_compact(system_of(make_bundle())),
              R"({"build":"22631.4460","edition":"Professional","version":"23H2","windows":"Windows 11"})");

    struct Case {
        std::string build;
        std::string windows;
    };
    const Case cases[] = {
        {"22000", "Windows 11"},           {"+22000", "Windows 11"},
        {"21999", "Windows 10 or older"},  {"19045", "Windows 10 or older"},
        {"", "Windows 10 or older"},       {"abc", "Windows 10 or older"},
        {"-22000", "Windows 10 or older"}, {"4294967296", "Windows 10 or older"},
    };
    for (const auto& c : cases) {
        load_registry(fmt::format(R"({{"{}": {{"CurrentBuild": "{}"}}}})", kCurrentVersionKey, c.build));
        const auto system = system_of(make_bundle());
        ASSERT_TRUE(system.as_object()) << c.build;
        EXPECT_EQ(*system.as_object()->find("windows")->as_string(), c.windows) << c.build;
        EXPECT_EQ(*system.as_object()->find("build")->as_string(), c.build + ".4460");
    }
}

TEST_F(SupportBundleTest, RefusesSettingsThatAreTooLargeOrNotJson) {
    start();
    // Letters that do not repeat in a pattern, so that the entry does not
    // look like a ZIP bomb to the reader.
    std::string largest = "\"";
    for (std::uint32_t seed = 7; largest.size() < kMaxSupportSettings - 1;) {
        seed = seed * 1'103'515'245u + 12'345u;
        largest += static_cast<char>('a' + (seed >> 16) % 26);
    }
    largest += '"';
    EXPECT_EQ(bundle_entries(make_bundle(largest))["settings.json"], largest);
    EXPECT_EQ(make_bundle(largest + " ").body, R"({"code":"invalid","message":"The settings are too large."})");
    EXPECT_EQ(make_bundle("[").body, R"({"code":"invalid","message":"The settings aren't valid."})");
    EXPECT_EQ(bundle_entries(make_bundle("[]"))["settings.json"], "[]");

    fail_local_data_folder_for_testing("the local data folder is unknown");
    EXPECT_EQ(make_bundle().body, R"({"code":"storage","message":"the local data folder is unknown"})");
}

TEST_F(SupportBundleTest, ReportsAZipFileThatCannotBeWritten) {
    start();
    library::FaultyFileSystem faulty;
    faulty.fail_every(library::FsOp::write);
    {
        library::ScopedDefaultFileSystem scoped(faulty);
        EXPECT_EQ(make_bundle().body,
                  fmt::format(R"({{"code":"storage","message":{}}})",
                              json::debug_quoted(library::FaultyFileSystem::injected_error().text())));
    }
    faulty.clear_faults();
    faulty.fail_every(library::FsOp::create_folder);
    library::ScopedDefaultFileSystem scoped(faulty);
    EXPECT_EQ(make_bundle().body, fmt::format(R"({{"code":"storage","message":{}}})",
                                              json::debug_quoted(library::FaultyFileSystem::injected_error().text())));
}

TEST_F(SupportBundleTest, MasksLibrariesTheProfileAndTheName) {
    desktop_.set_environment("USERPROFILE", R"(C:\Users\Ana)");
    start();
    write_text_file(logs() / "zuvrak-pavix.log",
                    "opened d:\\guides\\tips.log and D:/Guides/x\n"
                    "saved c:\\users\\ana\\Documents\\a.pdf and c:/users/ana/Desktop\n"
                    "team C:\\Users\\Ana\\Team Guides\\g and HR\\plan by Ana Lind\n");
    const auto answer = make_bundle(
        R"({"export":{"folder":"C:\\Users\\Ana\\Exports"},"libraries":"D:\\Guides\\ and Team Guides"})",
        R"([{"name":"Main","path":"D:\\Guides\\"},{"name":"Team Guides","path":"C:\\Users\\Ana\\Team Guides"},)"
        R"({"name":"HR","path":"C:\\"}])",
        "Ana Lind");
    auto entries = bundle_entries(answer);
    EXPECT_EQ(entries["logs/zuvrak-pavix.log"],
              "opened <library 1 folder>\\tips.log and <library 1 folder>/x\n"
              "saved %USERPROFILE%\\Documents\\a.pdf and %USERPROFILE%/Desktop\n"
              "team <library 2 folder>\\g and HR\\plan by <your name>\n");
    EXPECT_EQ(entries["settings.json"], R"({
  "export": {
    "folder": "%USERPROFILE%\\Exports"
  },
  "libraries": "<library 1 folder>\\ and <library 2>"
})");
}

TEST(SupportRedaction, RulesKeepTheirOrderAndSkipShortTexts) {
    const std::vector<RedactionRule> rules =
        support_redaction_rules({{"HR", "C:\\"}, {"Guides", "D:\\Guides\\/"}}, R"(C:\Users\Ana\)", "");
    EXPECT_EQ(rules, (std::vector<RedactionRule>{
                         {R"(C:\\Users\\Ana)", "%USERPROFILE%"},
                         {R"(C:\Users\Ana)", "%USERPROFILE%"},
                         {"C:/Users/Ana", "%USERPROFILE%"},
                         {R"(D:\\Guides)", "<library 2 folder>"},
                         {R"(D:\Guides)", "<library 2 folder>"},
                         {"D:/Guides", "<library 2 folder>"},
                         {"Guides", "<library 2>"},
                     }));
    // Three scalar values are enough, whatever their bytes.
    EXPECT_EQ(support_redaction_rules({}, std::nullopt, "Åsa").size(), 1u);
    EXPECT_TRUE(support_redaction_rules({}, std::nullopt, "Ås").empty());
}

TEST(SupportRedaction, MatchesWithoutRegardToCase) {
    const std::vector<RedactionRule> rules{{"Ana Lind", "<your name>"}, {"straße", "<street>"}};
    EXPECT_EQ(redact_text("ANA LIND met ana lind at STRASSE and Straße", rules),
              "<your name> met <your name> at STRASSE and <street>");
    // "İ" lowers to two characters of another length: only exact matches.
    EXPECT_EQ(redact_text("İlkay and ilkay and İlkay", {{"İlkay", "<x>"}}), "<x> and ilkay and <x>");
    EXPECT_EQ(redact_text("aaaa", {{"aa", "b"}}), "bb");
}

TEST_F(SupportBundleTest, KeepsTheThreeNewestBundles) {
    start();
    write_text_file(support() / "notes.txt", "kept");
    std::vector<fs::path> made;
    for (int i = 0; i < 5; ++i) {
        const auto answer = make_bundle();
        ASSERT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
        made.push_back(support() / fmt::format("Pavix support 2026-12-12T18-31-{}Z.zip", 53 + i));
        ASSERT_TRUE(fs::exists(made.back()));
        // Written a minute apart, whatever the file system's resolution.
        fs::last_write_time(made.back(), fs::file_time_type::clock::now() - std::chrono::minutes(10 - i));
        clock_.advance(1s);
    }
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(support())) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"notes.txt", "Pavix support 2026-12-12T18-31-55Z.zip",
                                           "Pavix support 2026-12-12T18-31-56Z.zip",
                                           "Pavix support 2026-12-12T18-31-57Z.zip"}));
}

TEST(SupportBundleTime, CountsWholeSecondsFrom1970) {
    platform::ManualClock before({.wall = std::chrono::sys_days{std::chrono::year{1969} / 12 / 31}});
    EXPECT_EQ(format_bundle_time(before), "1970-01-01T00:00:00Z");
    platform::ManualClock late(
        {.wall = std::chrono::sys_days{std::chrono::year{2031} / 2 / 3} + 4h + 5min + 6s + 999ms});
    EXPECT_EQ(format_bundle_time(late), "2031-02-03T04:05:06Z");
}

}  // namespace
}  // namespace pavix::app::testing
