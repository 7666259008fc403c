// Installing a downloaded update: the setup step at start, `updates_pending`
// and `updates_install` through the dispatcher, and a portable copy putting
// the new program in its own place. Version 1.0.2 runs; downloads are signed
// with the test's own key pair.

#include "updates/install.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <regex>

#include "pavix/json/read.h"
#include "pavix/library/fs/faulty_file_system.h"
#include "support/hooked_file_system.h"
#include "system/command_error.h"
#include "tests/shell_fixture.h"
#include "tests/support/minisign_signer.h"
#include "updates/install_kind.h"

namespace pavix::app::testing {
namespace {

using namespace std::string_literals;

const std::string kNewSetup = "MZ\x90\0 the verified setup of 1.0.3"s;
const std::string kOldProgram = "MZ the program of 1.0.2";

class InstallTest : public ShellTest {
protected:
    InstallTest() {
        use_installed_copy("NSIS");
        adjust_context_ = [this](framework::Context& context) {
            context.config.package.version = "1.0.2";
            context.config.updater_json = updater_json_;
        };
    }

    void use_installed_copy(std::optional<std::string> marker) {
        reset_app_folders_for_testing(PortableProbe{.installer_kind = std::move(marker)});
        reset_organisation_policy_for_testing();
        updates_ = root_ / "xdg-data" / "com.zuvrak.pavix" / "updates";
    }

    // A portable copy: its program file in a folder of its own, the updates
    // folder inside its "Pavix data".
    void use_portable_copy() {
        program_ = root_ / "portable" / "zuvrak-pavix.exe";
        write_text_file(*program_, kOldProgram);
        desktop_.set_own_exe(program_->string());
        reset_app_folders_for_testing(PortableProbe{.program = program_});
        reset_organisation_policy_for_testing();
        updates_ = root_ / "portable" / "Pavix data" / "Local" / "updates";
    }

    // A download of 1.0.3 waiting, as the download leaves it.
    void download(std::string_view version = "1.0.3", std::uint32_t attempts = 0,
                  const MinisignSigner::Options& options = {}) {
        write_text_file(updates_ / "setup.exe", kNewSetup);
        write_text_file(updates_ / "pending.json",
                        fmt::format(R"({{"version":"{}","signature":"{}","attempts":{}}})", version,
                                    signer_.signature_base64(kNewSetup, options), attempts));
    }

    [[nodiscard]] std::optional<std::uint32_t> attempts() const {
        auto pending = parse_pending(read_text_file(updates_ / "pending.json"));
        return pending ? std::optional(pending->attempts) : std::nullopt;
    }

    [[nodiscard]] std::vector<std::string> started() const {
        std::vector<std::string> lines;
        for (const auto& process : desktop_.started_processes()) lines.push_back(process.command_line);
        return lines;
    }

    // The verified copy that the one start ran, checked against its command line.
    [[nodiscard]] fs::path started_setup(std::string_view arguments = "/S /UPDATE /R /ARGS") const {
        const auto lines = started();
        EXPECT_EQ(lines.size(), 1u);
        if (lines.size() != 1) return {};
        const std::regex form("\"(" + updates_.string() + "/setup-[0-9a-f]{32}\\.exe)\" " + std::string(arguments));
        std::smatch match;
        EXPECT_TRUE(std::regex_match(lines[0], match, form)) << lines[0];
        return match.size() == 2 ? fs::path(match[1].str()) : fs::path();
    }

    [[nodiscard]] std::vector<std::string> update_log() const {
        std::vector<std::string> lines;
        for (const auto& line : log_lines())
            if (line.find("[zuvrak_pavix_lib::updates]") != std::string::npos) lines.push_back(line);
        return lines;
    }

    static void expect_command_error(const framework::Answer& answer, std::string_view code, std::string_view message) {
        EXPECT_EQ(answer.kind, framework::Answer::Kind::error_value) << answer.body;
        EXPECT_EQ(answer.body, fmt::format(R"({{"code":"{}","message":{}}})", code, json::debug_quoted(message)));
    }

    MinisignSigner signer_;
    std::string updater_json_ =
        R"({"endpoints":["https://127.0.0.1/update/release.json"],"pubkey":")" + signer_.public_key_base64() + "\"}";
    fs::path updates_;
    std::optional<fs::path> program_;
};

TEST_F(InstallTest, StartHandsTheVerifiedUpdateToItsSetupProgram) {
    download();
    start();
    // Ended at once, the main window never shown, and the rest of setup not run.
    EXPECT_EQ(ended_with_, 0);
    EXPECT_FALSE(app_->exiting());
    EXPECT_EQ(backend_->window_changes("main"), std::vector<framework::WindowChange>{framework::WindowChange::created});
    EXPECT_EQ(app_->tray(), nullptr);
    EXPECT_EQ(attempts(), 1u);
    EXPECT_EQ(update_log(),
              std::vector<std::string>{"[INFO][zuvrak_pavix_lib::updates] installing update 1.0.3 (attempt 1)"});
    // What starts is a file of its own written from the verified bytes.
    const fs::path setup = started_setup();
    EXPECT_EQ(read_text_file(setup), kNewSetup);
    EXPECT_EQ(read_text_file(updates_ / "setup.exe"), kNewSetup);
}

TEST_F(InstallTest, AStartedUpdateIsTriedTwiceThenThrownAway) {
    download();
    for (const std::uint32_t attempt : {1u, 2u}) {
        start();
        EXPECT_EQ(ended_with_, 0);
        EXPECT_EQ(attempts(), attempt);
    }
    EXPECT_EQ(started().size(), 2u);
    start();
    EXPECT_EQ(ended_with_, std::nullopt);
    EXPECT_NE(app_->tray(), nullptr);
    EXPECT_EQ(started().size(), 2u);
    EXPECT_FALSE(fs::exists(updates_));
}

TEST_F(InstallTest, AMinimisedStartPassesItsArgumentOn) {
    download();
    start({"--minimized"});
    (void)started_setup("/S /UPDATE /R /ARGS --minimized");
}

TEST_F(InstallTest, StaleOrForeignUpdatesAreRemovedAtStart) {
    struct Case {
        std::string version;
        std::uint32_t attempts;
        std::optional<std::string> marker;  // the copy's installer
    };
    const Case cases[] = {
        {"1.0.3", 2, "NSIS"},      {"1.0.3", 7, "NSIS"},   {"1.0.2", 0, "NSIS"}, {"v1.0.3", 0, "NSIS"},
        {"1.0.2-rc.1", 0, "NSIS"}, {"1.0.2+7", 0, "NSIS"}, {"1.0.3", 0, "MSI"},  {"1.0.3", 0, "rpm"},
    };
    for (const auto& c : cases) {
        use_installed_copy(c.marker);
        download(c.version, c.attempts);
        start();
        EXPECT_EQ(ended_with_, std::nullopt) << c.version;
        EXPECT_FALSE(fs::exists(updates_)) << c.version << " " << c.attempts;
        EXPECT_EQ(call("updates_pending").body, "null");
    }
    // Switched off by policy, and a packaged copy.
    load_registry(R"({"HKLM\\SOFTWARE\\Policies\\Zuvrak\\Pavix": {"DisableUpdateCheck": 1}})");
    use_installed_copy("NSIS");
    download();
    start();
    EXPECT_FALSE(fs::exists(updates_));
    load_registry(R"({"HKLM\\SOFTWARE\\Policies\\Zuvrak\\Pavix": {"DisableUpdateCheck": 0}})");
    reset_app_folders_for_testing(PortableProbe{.package_full_name = "Zuvrak.Pavix_1.0.2.0_x64__k"});
    reset_organisation_policy_for_testing();
    download();
    start();
    EXPECT_FALSE(fs::exists(updates_));
    EXPECT_TRUE(started().empty());
}

TEST_F(InstallTest, AnUnreadableRecordIsLeftAlone) {
    write_text_file(updates_ / "setup.exe", kNewSetup);
    write_text_file(updates_ / "pending.json", R"({"version":"1.0.3","attempts":0})");
    start();
    EXPECT_EQ(ended_with_, std::nullopt);
    EXPECT_EQ(read_text_file(updates_ / "pending.json"), R"({"version":"1.0.3","attempts":0})");
    EXPECT_EQ(call("updates_pending").body, "null");
    EXPECT_TRUE(update_log().empty());
}

TEST_F(InstallTest, PendingNamesAWaitingNewerUpdate) {
    start();
    EXPECT_EQ(call("updates_pending").body, "null");
    download("1.0.3", 1);
    fs::remove(updates_ / "setup.exe");  // not looked at
    EXPECT_EQ(call("updates_pending").body, R"("1.0.3")");
    EXPECT_EQ(attempts(), 1u);
}

TEST_F(InstallTest, ADownloadChangedOnDiskIsNotInstalled) {
    download();
    write_text_file(updates_ / "setup.exe", "MZ something else");
    start();
    EXPECT_EQ(ended_with_, std::nullopt);
    EXPECT_NE(app_->tray(), nullptr);
    EXPECT_TRUE(started().empty());
    EXPECT_FALSE(fs::exists(updates_));
    EXPECT_EQ(update_log(), std::vector<std::string>{"[WARN][zuvrak_pavix_lib::updates] the downloaded update wasn't "
                                                     "installed: the signature doesn't match the file"});
}

TEST_F(InstallTest, TheSignedVersionMustBeThePendingOne) {
    struct Case {
        std::string trusted_comment;
        std::string failure;  // empty: installed
    };
    const Case cases[] = {
        {"timestamp:1700000000\tversion:1.0.3", ""},
        {"timestamp:1700000000\tversion:v1.0.3", ""},
        {"version\tversion:1.0.3\tversion:1.0.4", ""},
        {"timestamp:1700000000\tversion:1.0.4", R"(signed for Some("1.0.4"), not 1.0.3)"},
        {"version:1.0.3-rc.1\tversion:1.0.3", R"(signed for Some("1.0.3-rc.1"), not 1.0.3)"},
        {"version:\"1.0\\3\"", R"(signed for Some("\"1.0\\3\""), not 1.0.3)"},
        {"timestamp:1700000000\tfile:setup.exe", "signed for None, not 1.0.3"},
        {"versions:1.0.3", "signed for None, not 1.0.3"},
    };
    for (const auto& c : cases) {
        // Each in an application of its own: an install ends the one it ran in.
        start();
        download("1.0.3", 0, {.trusted_comment = c.trusted_comment});
        const auto answer = call("updates_install");
        if (c.failure.empty()) {
            EXPECT_EQ(answer.body, "null") << c.trusted_comment;
        } else {
            expect_command_error(answer, "updateInstallFailed", c.failure);
            EXPECT_FALSE(fs::exists(updates_));
        }
    }
}

TEST_F(InstallTest, TheKeyAndSignatureMustRead) {
    struct Case {
        std::string updater_json;
        std::string signature;  // empty: a good one
        std::string failure;
    };
    const Case cases[] = {
        {R"({"endpoints":["https://x.example/r.json"]})", "", "no public key in the app's configuration"},
        {R"({"endpoints":["https://x.example/r.json"],"pubkey":7})", "", "no public key in the app's configuration"},
        {R"({"endpoints":["https://x.example/r.json"],"pubkey":"not*base64"})", "", "not base64"},
        {"", "%%%", "not base64"},
    };
    for (const auto& c : cases) {
        if (!c.updater_json.empty()) updater_json_ = c.updater_json;
        start(/*args=*/{}, /*run_setup=*/false);
        download();
        if (!c.signature.empty())
            write_text_file(updates_ / "pending.json",
                            R"({"version":"1.0.3","signature":")" + c.signature + R"(","attempts":0})");
        expect_command_error(call("updates_install"), "updateInstallFailed", c.failure);
    }
    EXPECT_TRUE(started().empty());
}

TEST_F(InstallTest, InstallOnRequestCountsTheAttemptAndAsksForTheExit) {
    start();
    download("1.0.3", 2);
    EXPECT_EQ(call("updates_install").body, "null");
    EXPECT_TRUE(app_->exiting());
    EXPECT_EQ(attempts(), 3u);
    EXPECT_EQ(read_text_file(started_setup()), kNewSetup);
}

TEST_F(InstallTest, InstallOnRequestRefusesWhatItCannotDo) {
    start();
    download("1.0.3", 1);
    set_recording_state(capture::RecordingState::Recording{});
    expect_command_error(call("updates_install"), "updateWhileRecording",
                         "Stop the recording before installing the update.");
    EXPECT_EQ(attempts(), 1u);
    set_recording_state(capture::RecordingState::Idle{}, std::nullopt);

    fs::remove(updates_ / "pending.json");
    expect_command_error(call("updates_install"), "updateInstallFailed", "no downloaded update");
    EXPECT_FALSE(fs::exists(updates_));
    EXPECT_EQ(update_log().back(),
              "[WARN][zuvrak_pavix_lib::updates] the downloaded update wasn't installed: no downloaded update");

    fail_local_data_folder_for_testing("no local data folder");
    expect_command_error(call("updates_install"), "noUpdate", "Check for updates first.");
    EXPECT_EQ(call("updates_pending").body, "null");

    use_installed_copy("MSI");
    expect_command_error(call("updates_install"), "updatesOff", "This copy of Pavix doesn't check for updates.");
    EXPECT_FALSE(app_->exiting());
    EXPECT_TRUE(started().empty());
}

TEST_F(InstallTest, OnlyTheVerifiedBytesAreStarted) {
    start();
    download();
    library::testing::HookedFileSystem hooked;
    // Between the check and the start, "setup.exe" is replaced.
    hooked.before_create_new = [&](const fs::path& path) {
        if (!path.filename().string().starts_with("setup-")) return false;
        write_text_file(updates_ / "setup.exe", "MZ planted");
        return true;
    };
    {
        library::ScopedDefaultFileSystem scoped(hooked);
        EXPECT_EQ(call("updates_install").body, "null");
    }
    EXPECT_EQ(read_text_file(updates_ / "setup.exe"), "MZ planted");
    EXPECT_EQ(read_text_file(started_setup()), kNewSetup);
}

TEST_F(InstallTest, APortableCopyPutsTheNewProgramInItsPlace) {
    use_portable_copy();
    download();
    library::testing::HookedFileSystem hooked;
    hooked.before_create_new = [&](const fs::path& path) {
        if (path.extension() != ".new") return false;
        write_text_file(updates_ / "setup.exe", "MZ planted");
        return true;
    };
    {
        library::ScopedDefaultFileSystem scoped(hooked);
        start({"--minimized"});
    }
    EXPECT_EQ(ended_with_, 0);
    EXPECT_EQ(read_text_file(*program_), kNewSetup);
    EXPECT_EQ(read_text_file(program_->string() + ".old"), kOldProgram);
    EXPECT_FALSE(fs::exists(program_->string() + ".new"));
    EXPECT_EQ(started(), std::vector<std::string>{"\"" + program_->string() + "\" --replaced=4000 --minimized"});
    EXPECT_EQ(attempts(), 1u);
    EXPECT_EQ(read_text_file(updates_ / "setup.exe"), "MZ planted");
}

TEST_F(InstallTest, AFailedPortableReplacementKeepsAWorkingProgram) {
    use_portable_copy();
    const std::string injected = library::FaultyFileSystem::injected_error().text();
    struct Case {
        library::FsOp op;
        int nth;  // counted from the install's first call of `op`
        std::string failure;
        std::string at_program;
        bool old_left;
    };
    // The pending record's rewrite creates and renames once before.
    const Case cases[] = {
        {library::FsOp::create, 2, "the new program couldn't be written beside this one: " + injected, kOldProgram,
         false},
        {library::FsOp::rename, 2, "this program couldn't be moved aside: " + injected, kOldProgram, false},
        {library::FsOp::rename, 3, "the new program couldn't take this one's place: " + injected, kOldProgram, false},
    };
    start();
    for (const auto& c : cases) {
        write_text_file(*program_, kOldProgram);
        download();
        library::FaultyFileSystem faulty;
        faulty.fail_nth(c.op, c.nth);
        {
            library::ScopedDefaultFileSystem scoped(faulty);
            expect_command_error(call("updates_install"), "updateInstallFailed", c.failure);
        }
        EXPECT_EQ(read_text_file(*program_), c.at_program) << c.failure;
        EXPECT_FALSE(fs::exists(program_->string() + ".new")) << c.failure;
        EXPECT_EQ(fs::exists(program_->string() + ".old"), c.old_left) << c.failure;
        EXPECT_FALSE(fs::exists(updates_));
    }

    // The new program is in place but does not start: it stays.
    download();
    desktop_.fail("CreateProcessW", win32::ERROR_ACCESS_DENIED);
    expect_command_error(call("updates_install"), "updateInstallFailed",
                         windows_error_text(win32::ERROR_ACCESS_DENIED));
    EXPECT_EQ(read_text_file(*program_), kNewSetup);
    EXPECT_EQ(read_text_file(program_->string() + ".old"), kOldProgram);
    EXPECT_FALSE(app_->exiting());
    EXPECT_TRUE(started().empty());
}

TEST(PendingIsStale, FollowsAttemptsAndVersionOrder) {
    struct Case {
        std::string version;
        std::uint32_t attempts;
        std::string running;
        bool stale;
    };
    const Case cases[] = {
        {"1.0.3", 0, "1.0.2", false},        {"1.0.3", 1, "1.0.2", false},   {"1.0.3", 2, "1.0.2", true},
        {"1.0.2", 0, "1.0.2", true},         {"1.0.1", 0, "1.0.2", true},    {"v1.0.3", 0, "1.0.2", true},
        {"1.0.3-rc.1", 0, "1.0.2", false},   {"1.0.2+1", 0, "1.0.2", false}, {"1.0.2", 0, "1.0.2+1", true},
        {"1.0.3", 0, "not a version", true}, {"", 0, "1.0.2", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pending_is_stale({.version = c.version, .attempts = c.attempts}, c.running), c.stale)
            << c.version << " " << c.attempts << " " << c.running;
}

}  // namespace
}  // namespace pavix::app::testing
