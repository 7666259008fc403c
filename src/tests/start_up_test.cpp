#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "lib.h"
#include "pavix/json/write.h"
#include "system/command_error.h"

namespace pavix::app {
namespace {

TEST(ProgramEntry, HostModeOnlyForAnExtensionOriginFirst) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"chrome-extension://"}, true},
        {{"chrome-extension://abcdefghijklmnop/"}, true},
        {{"chrome-extension:/"}, false},
        {{"Chrome-extension://abc"}, false},
        {{"--minimized", "chrome-extension://abc/"}, false},
        {{}, false},
        {{""}, false},
    };
    for (const auto& [args, host] : cases) {
        SCOPED_TRACE(args.empty() ? "(none)" : args.front());
        EXPECT_EQ(is_browser_host_mode(args), host);
    }
}

TEST(PortableCleanup, ReadsTheReplacedProcessId) {
    const std::pair<std::string_view, std::optional<std::uint32_t>> cases[] = {
        {"--replaced=42", 42},
        {"--replaced=+42", 42},
        {"--replaced=0", 0},
        {"--replaced=4294967295", 4294967295u},
        {"--replaced=4294967296", std::nullopt},
        {"--replaced=", std::nullopt},
        {"--replaced=+", std::nullopt},
        {"--replaced=-", std::nullopt},
        {"--replaced=-5", std::nullopt},
        {"--replaced=4a2", std::nullopt},
        {"--replaced= 42", std::nullopt},
        {"--replaced42", std::nullopt},
        {"--minimized", std::nullopt},
        {"--replaced=99999999999999999999", std::nullopt},
    };
    for (const auto& [argument, pid] : cases) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(replaced_process_id(argument), pid);
    }
}

TEST(PortableCleanup, WaitsForTheFirstValidIdAndAlwaysDeletesTheOldProgram) {
    std::vector<std::uint32_t> waited;
    std::vector<std::filesystem::path> removed;
    PortableCleanupOs os{[&](std::uint32_t pid, int timeout) {
                             waited.push_back(pid);
                             EXPECT_EQ(timeout, 10'000);
                         },
                         [&](const std::filesystem::path& file) { removed.push_back(file); },
                         "/opt/pavix/zuvrak-pavix.exe"};
    const std::vector<std::string> args = {"--replaced=x", "--replaced=+42", "--replaced=7"};
    portable_cleanup(args, os);
    EXPECT_EQ(waited, std::vector<std::uint32_t>{42});
    EXPECT_EQ(removed, std::vector<std::filesystem::path>{"/opt/pavix/zuvrak-pavix.exe.old"});

    waited.clear();
    removed.clear();
    portable_cleanup(std::vector<std::string>{}, os);
    EXPECT_TRUE(waited.empty());
    EXPECT_EQ(removed.size(), 1u);
}

TEST(Run, AFailedConfigurationEndsWith101) {
    ::testing::internal::CaptureStderr();
    const int code = run({}, [] { return std::expected<framework::Context, std::string>(std::unexpected("boom")); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 101);
    EXPECT_EQ(err, "the generated application configuration failed during its creation: boom\n");
}

TEST(Run, AnApplicationThatCannotBeBuiltEndsWith1) {
    // The local data folder would lie under a plain file, so the framework
    // cannot be built.
    const auto root = std::filesystem::temp_directory_path() / ("pavix-run-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    std::ofstream(root / "file") << "x";
    ::setenv("XDG_DATA_HOME", (root / "file").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    // A desktop the tests run on is not told.
    const char* headless = std::getenv("PAVIX_HEADLESS");
    const std::optional<std::string> kept = headless ? std::optional<std::string>(headless) : std::nullopt;
    ::setenv("PAVIX_HEADLESS", "1", 1);
    ::testing::internal::CaptureStderr();
    const int code = run({}, [] {
        framework::Context context;
        context.config.identifier = "com.zuvrak.pavix";
        return std::expected<framework::Context, std::string>(std::move(context));
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    kept ? ::setenv("PAVIX_HEADLESS", kept->c_str(), 1) : ::unsetenv("PAVIX_HEADLESS");
    std::filesystem::remove_all(root);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err.starts_with("Pavix could not start: ")) << err;
    EXPECT_TRUE(err.ends_with("\n"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST(CommandErrorJson, HoldsCodeThenMessageOnly) {
    EXPECT_EQ(json::to_json_compact(command_error_to_json({"updateDownloadFailed", "it failed"})),
              R"({"code":"updateDownloadFailed","message":"it failed"})");
    EXPECT_EQ(json::to_json_compact(
                  command_error_to_json(storage_error(std::make_error_code(std::errc::no_space_on_device)))),
              R"({"code":"storage","message":"No space left on device"})");
    EXPECT_EQ(debug_text({"openFailed", "That page can't be opened."}),
              R"(CommandError { code: "openFailed", message: "That page can't be opened." })");
    EXPECT_EQ(debug_text({"storage", "a \"b\" \\ c\n"}),
              R"(CommandError { code: "storage", message: "a \"b\" \\ c\n" })");
}

}  // namespace
}  // namespace pavix::app
