// The update commands through the dispatcher, against a scripted update
// server on 127.0.0.1 and releases signed with a key pair of the test's own.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pavix/json/read.h"
#include "pavix/library/fs/faulty_file_system.h"
#include "tests/shell_fixture.h"
#include "tests/support/loopback_http.h"
#include "tests/support/minisign_signer.h"
#include "updates/install_kind.h"
#include "updates/update_service.h"

namespace pavix::app::testing {
namespace {

using namespace std::string_literals;

constexpr std::string_view kReleasePath = "/update/release.json";
constexpr std::string_view kInstallerPath = "/download/setup.exe";
const std::string kInstaller = "MZ\x90\0\x03 the setup program of 1.0.3"s;

class UpdatesTest : public ShellTest {
protected:
    UpdatesTest() {
        // The loopback server is reached directly even where a proxy is set.
        ::setenv("no_proxy", "127.0.0.1", 1);
        use_copy({.installer_kind = "NSIS"});
    }

    void use_copy(PortableProbe probe) {
        reset_app_folders_for_testing(std::move(probe));
        reset_organisation_policy_for_testing();
    }

    // A portable copy whose program folder takes new files.
    void use_portable_copy() {
        const fs::path program = root_ / "portable" / "zuvrak-pavix.exe";
        fs::create_directories(program.parent_path());
        use_copy({.program = program});
    }

    framework::App& start_updates(std::string endpoint = std::string(kReleasePath)) {
        framework::Builder builder;
        builder.manage(UpdateService{.limits = limits_});
        builder.invoke_handler([](framework::Invoke call) { return dispatch_command(std::move(call)); });
        builder.backend(std::make_unique<framework::ModelBackend>());
        framework::Context context;
        context.config.identifier = "com.zuvrak.pavix";
        context.config.package.version = "1.0.2";
        context.config.updater_json = R"({"endpoints":[")" + server_.url(endpoint) + R"("],"pubkey":")" +
                                      signer_.public_key_base64() +
                                      R"(","requireSignedVersion":true,"windows":{"installMode":"passive"}})";
        context.permissions = all_to_main();
        app_ = std::move(*builder.build(std::move(context)));
        return *app_;
    }

    void serve_release(std::string body) { server_.on(std::string(kReleasePath), {.body = std::move(body)}); }

    // A release of `version` whose "windows-x86_64" download is the installer.
    void serve_signed_release(std::string_view version, const MinisignSigner::Options& options = {},
                              const std::string& served = kInstaller) {
        serve_release(
            fmt::format(R"({{"version":"{}","platforms":{{"windows-x86_64":{{"url":"{}","signature":"{}"}}}}}})",
                        version, server_.url(kInstallerPath), signer_.signature_base64(kInstaller, options)));
        server_.on(std::string(kInstallerPath), {.body = served});
    }

    [[nodiscard]] fs::path updates() const { return root_ / "xdg-data" / "com.zuvrak.pavix" / "updates"; }

    [[nodiscard]] std::optional<FoundUpdate> found() const {
        const auto* service = app_->try_state<UpdateService>();
        std::scoped_lock lock(service->cell->mutex);
        return service->cell->found;
    }

    [[nodiscard]] std::size_t requests_to(std::string_view target) const {
        std::size_t count = 0;
        for (const auto& request : server_.requests()) count += request.target == target ? 1 : 0;
        return count;
    }

    // The folder's files and their contents.
    [[nodiscard]] std::map<std::string, std::string> folder_files() const {
        std::map<std::string, std::string> files;
        if (fs::exists(updates()))
            for (const auto& entry : fs::directory_iterator(updates()))
                files[entry.path().filename().string()] = read_text_file(entry.path());
        return files;
    }

    static void expect_error(const framework::Answer& answer, std::string_view code, std::string_view message) {
        EXPECT_EQ(answer.kind, framework::Answer::Kind::error_value) << answer.body;
        EXPECT_EQ(answer.body, fmt::format(R"({{"code":"{}","message":{}}})", code, json::debug_quoted(message)));
    }

    HttpLimits limits_{.low_speed_time = std::chrono::seconds(1)};
    LoopbackHttpServer server_;
    MinisignSigner signer_;
};

TEST_F(UpdatesTest, ChannelFollowsPackageMarkerPolicyAndProgramFolder) {
    start_updates();
    struct Case {
        bool packaged;
        std::optional<std::string> marker;
        bool switched_off;
        bool writable;
        const char* answer;
    };
    const Case cases[] = {
        {true, "MSI", true, true, "store"},
        {false, "MSI", true, true, "msi"},
        {false, "NSIS", false, true, "checks"},
        {false, "NSIS", true, true, "policy"},
        {false, "deb", false, true, "checks"},
        {false, "deb", true, true, "policy"},
        {false, "AppImage", false, true, "checks"},
        {false, "AppImage", true, true, "policy"},
        {false, std::nullopt, false, true, "portable"},
        {false, std::nullopt, true, true, "policy"},
        {false, std::nullopt, false, false, "readOnly"},
        {false, "rpm", false, true, "readOnly"},
        {false, "xdg", false, true, "readOnly"},
    };
    int row = 0;
    for (const auto& c : cases) {
        const fs::path program = root_ / fmt::format("copy-{}", ++row) / "zuvrak-pavix.exe";
        fs::create_directories(program.parent_path());
        load_registry(fmt::format(R"({{"HKLM\\SOFTWARE\\Policies\\Zuvrak\\Pavix": {{"DisableUpdateCheck": {}}}}})",
                                  c.switched_off ? 1 : 0));
        use_copy(
            {.package_full_name = c.packaged ? std::optional<std::string>("Zuvrak.Pavix_1.0.2.0_x64__k") : std::nullopt,
             .installer_kind = c.marker,
             .program = program});
        library::FaultyFileSystem refusing;
        refusing.fail_every(library::FsOp::create);
        std::optional<library::ScopedDefaultFileSystem> read_only;
        if (!c.writable) read_only.emplace(refusing);
        const auto answer = call("updates_channel");
        EXPECT_EQ(answer.kind, framework::Answer::Kind::value);
        EXPECT_EQ(answer.body, json::debug_quoted(c.answer)) << "row " << row;
    }
}

TEST_F(UpdatesTest, RemovingTheDownloadedUpdateLogsOnlyAFailure) {
    remove_downloaded_update(updates());
    EXPECT_TRUE(log_lines().empty());

    write_text_file(updates() / "setup.exe", "MZ");
    library::FaultyFileSystem faulty;
    faulty.fail_every(library::FsOp::remove);
    {
        library::ScopedDefaultFileSystem scoped(faulty);
        remove_downloaded_update(updates());
    }
    EXPECT_TRUE(fs::exists(updates() / "setup.exe"));
    EXPECT_EQ(log_lines(), std::vector<std::string>{"[WARN][zuvrak_pavix_lib::updates] couldn't remove the downloaded "
                                                    "update: " +
                                                    library::FaultyFileSystem::injected_error().text()});
    remove_downloaded_update(updates());
    EXPECT_FALSE(fs::exists(updates()));
}

TEST_F(UpdatesTest, CheckSendsOnlyAcceptAndUserAgentToTheFilledInEndpoint) {
    const std::string target = "/update/windows/x86_64/1.0.2/nsis/release.json?v=1.0.2&t=windows";
    server_.on(target, {.status = 204});
    start_updates(
        "/update/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}/release.json"
        "?v=%7B%7Bcurrent_version%7D%7D&t=%7B%7Btarget%7D%7D");
    app_->try_state<UpdateService>()->cell->found = FoundUpdate{.version = "1.0.1"};

    const auto answer = call("updates_check");
    EXPECT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
    EXPECT_EQ(answer.body, "null");
    EXPECT_EQ(found(), std::nullopt);
    EXPECT_EQ(log_lines(),
              std::vector<std::string>{"[INFO][zuvrak_pavix_lib::updates] update check: this is the newest version"});

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, target);
    std::map<std::string, std::string> headers(requests[0].headers.begin(), requests[0].headers.end());
    EXPECT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers["Accept"], "application/json");
    EXPECT_EQ(headers["User-Agent"], "zuvrak-pavix-updater/1.0.2");
    EXPECT_TRUE(headers.contains("Host"));
}

TEST_F(UpdatesTest, CheckAnswersNullWithoutANewerRelease) {
    start_updates();
    for (const char* version : {"1.0.2", "1.0.1", "1.0.2-beta.1", "v1.0.2", "0.9.9+999"}) {
        serve_release(fmt::format(R"({{"version":"{}","url":"https://x.example/s.exe","signature":"c2ln"}})", version));
        const auto answer = call("updates_check");
        EXPECT_EQ(answer.body, "null") << version;
        EXPECT_EQ(found(), std::nullopt) << version;
    }
}

TEST_F(UpdatesTest, CheckDescribesANewerRelease) {
    start_updates();
    struct Case {
        std::string fields;
        std::string answer;
    };
    const Case cases[] = {
        {R"("version":"v1.0.3")", R"({"version":"1.0.3","notes":null,"published":null})"},
        {R"("version":"1.0.2+7","notes":"Faster.\nFixes.","pub_date":"2024-02-29T12:30:00.5+02:00")",
         R"({"version":"1.0.2+7","notes":"Faster.\nFixes.","published":1709202600})"},
        {R"("version":"2.0.0-rc.1","pub_date":"1969-12-31T23:59:59Z")",
         R"({"version":"2.0.0-rc.1","notes":null,"published":-1})"},
    };
    for (const auto& c : cases) {
        serve_release("{" + c.fields + R"(,"url":"https://x.example/s.exe","signature":"c2ln"})");
        const auto answer = call("updates_check");
        EXPECT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
        EXPECT_EQ(answer.body, c.answer);
    }
    const auto kept = found();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->version, "2.0.0-rc.1");
    EXPECT_EQ(kept->download_url, "https://x.example/s.exe");
    EXPECT_EQ(kept->signature, "c2ln");

    serve_release(R"({"version":"1.0.3","pub_date":"2024-02-30T00:00:00Z","url":"u","signature":"s"})");
    expect_error(call("updates_check"), "updateCheckFailed",
                 "the `pub_date` field \"2024-02-30T00:00:00Z\" is not an RFC 3339 date-time");
    EXPECT_EQ(found(), kept);
}

TEST_F(UpdatesTest, CheckPicksTheDownloadOfThisCopy) {
    const std::string only_generic =
        R"({"version":"1.0.3","platforms":{"windows-x86_64":{"url":"https://x.example/generic.exe","signature":"g"},)"
        R"("windows-x86_64-msi":{"url":"https://x.example/s.msi","signature":"m"}}})";
    const std::string top_level = R"({"version":"1.0.3","url":"https://x.example/any.exe","signature":"a"})";
    struct Case {
        std::optional<std::string> marker;  // nothing: a portable copy
        std::string document;
        std::string url_or_failure;
    };
    const Case cases[] = {
        {"NSIS", only_generic, "https://x.example/generic.exe"},
        {"NSIS",
         R"({"version":"1.0.3","platforms":{"windows-x86_64-nsis":{"url":"https://x.example/nsis.exe","signature":"n"},)"
         R"("windows-x86_64":{"url":"https://x.example/generic.exe","signature":"g"}}})",
         "https://x.example/nsis.exe"},
        {std::nullopt, only_generic,
         "the platform `windows-x86_64-portable` was not found in the response `platforms` object"},
        {"deb", R"({"version":"1.0.3","platforms":{}})",
         "None of the fallback platforms `[\"windows-x86_64-deb\", \"windows-x86_64\"]` were found in the response "
         "`platforms` object"},
        {"NSIS", top_level, "https://x.example/any.exe"},
        {std::nullopt, top_level, "https://x.example/any.exe"},
        {"NSIS", R"({"version":"1.0.3","signature":"a"})", "the `url` field was not set on the updater response"},
        {std::nullopt, R"({"version":"1.0.3","url":"https://x.example/any.exe"})",
         "the `signature` field was not set on the updater response"},
    };
    start_updates();
    for (const auto& c : cases) {
        if (c.marker)
            use_copy({.installer_kind = c.marker});
        else
            use_portable_copy();
        app_->try_state<UpdateService>()->cell->found.reset();
        serve_release(c.document);
        const auto answer = call("updates_check");
        if (c.url_or_failure.starts_with("https://")) {
            EXPECT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
            ASSERT_TRUE(found()) << c.document;
            EXPECT_EQ(found()->download_url, c.url_or_failure);
        } else {
            expect_error(answer, "updateCheckFailed", c.url_or_failure);
        }
    }
}

TEST_F(UpdatesTest, FailedCheckKeepsTheEarlierFoundUpdate) {
    start_updates();
    serve_release(R"({"version":"1.0.3","url":"https://x.example/s.exe","signature":"c2ln"})");
    ASSERT_EQ(call("updates_check").kind, framework::Answer::Kind::value);
    const auto earlier = found();
    ASSERT_TRUE(earlier);

    server_.on(std::string(kReleasePath), {.status = 404});
    expect_error(call("updates_check"), "updateCheckFailed", "the update endpoint answered 404 Not Found");
    server_.on(std::string(kReleasePath), {.status = 500, .reason = "Broken Today"});
    expect_error(call("updates_check"), "updateCheckFailed", "the update endpoint answered 500 Broken Today");
    serve_release("{\"version\":");
    expect_error(call("updates_check"), "updateCheckFailed", "EOF while parsing a value at line 1 column 11");
    EXPECT_EQ(found(), earlier);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1],
              "[WARN][zuvrak_pavix_lib::updates] update check failed: the update endpoint answered 404 Not Found");
}

TEST_F(UpdatesTest, CopiesWithoutUpdatesSendNothing) {
    start_updates();
    serve_signed_release("1.0.3");
    const fs::path read_only = root_ / "read-only" / "zuvrak-pavix.exe";
    for (const PortableProbe& probe :
         {PortableProbe{.installer_kind = "MSI"}, PortableProbe{.package_full_name = "Zuvrak.Pavix_1.0.2.0_x64__k"},
          PortableProbe{.installer_kind = "rpm", .program = read_only}}) {
        use_copy(probe);
        expect_error(call("updates_check"), "updatesOff", "This copy of Pavix doesn't check for updates.");
        expect_error(call("updates_download"), "updatesOff", "This copy of Pavix doesn't check for updates.");
    }
    load_registry(R"({"HKCU\\SOFTWARE\\Policies\\Zuvrak\\Pavix": {"DisableUpdateCheck": 1}})");
    use_copy({.installer_kind = "NSIS"});
    expect_error(call("updates_check"), "updatesOff", "This copy of Pavix doesn't check for updates.");
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(UpdatesTest, StalledServerEndsTheCheckAndTheDownload) {
    server_.on("/stalled/release.json", {.mode = LoopbackHttpServer::Mode::never_answer});
    start_updates("/stalled/release.json");
    const auto check = call("updates_check");
    EXPECT_EQ(check.kind, framework::Answer::Kind::error_value);
    EXPECT_NE(check.body.find(R"("code":"updateCheckFailed","message":"Operation too slow.)"), std::string::npos)
        << check.body;

    app_->try_state<UpdateService>()->cell->found =
        FoundUpdate{.version = "1.0.3", .download_url = server_.url("/stalled/setup.exe"), .signature = "c2ln"};
    server_.on("/stalled/setup.exe", {.mode = LoopbackHttpServer::Mode::never_answer});
    const auto download = call("updates_download");
    EXPECT_NE(download.body.find(R"("code":"updateDownloadFailed","message":"Operation too slow.)"), std::string::npos)
        << download.body;
    EXPECT_TRUE(folder_files().empty());
}

TEST_F(UpdatesTest, DownloadStopsAtTheSizeCap) {
    limits_.max_body = 256 * 1024;
    start_updates();
    app_->try_state<UpdateService>()->cell->found =
        FoundUpdate{.version = "1.0.3", .download_url = server_.url("/endless"), .signature = "c2ln"};
    server_.on("/endless", {.mode = LoopbackHttpServer::Mode::endless});
    expect_error(call("updates_download"), "updateDownloadFailed", "Maximum file size exceeded");
    // An announced length over the cap is refused before the body comes.
    server_.on("/endless", {.body = std::string(limits_.max_body + 1, 'x')});
    expect_error(call("updates_download"), "updateDownloadFailed", "Maximum file size exceeded");
    EXPECT_TRUE(folder_files().empty());
}

TEST_F(UpdatesTest, DownloadNeedsAFoundUpdate) {
    start_updates();
    expect_error(call("updates_download"), "noUpdate", "Check for updates first.");
    server_.on(std::string(kReleasePath), {.status = 204});
    ASSERT_EQ(call("updates_check").body, "null");
    expect_error(call("updates_download"), "noUpdate", "Check for updates first.");
    EXPECT_EQ(requests_to(kInstallerPath), 0u);
}

TEST_F(UpdatesTest, DownloadStoresTheVerifiedInstallerAndItsRecord) {
    start_updates();
    for (const bool prehashed : {false, true}) {
        fs::remove_all(updates());
        serve_signed_release("1.0.3", {.prehashed = prehashed});
        ASSERT_EQ(call("updates_check").kind, framework::Answer::Kind::value);
        const auto answer = call("updates_download");
        EXPECT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
        EXPECT_EQ(answer.body, R"("1.0.3")");
        EXPECT_EQ(folder_files(),
                  (std::map<std::string, std::string>{{"pending.json", R"({"version":"1.0.3","signature":")" +
                                                                           found()->signature + R"(","attempts":0})"},
                                                      {"setup.exe", kInstaller}}));
    }
    EXPECT_EQ(log_lines().back(),
              "[INFO][zuvrak_pavix_lib::updates] update 1.0.3 downloaded; it installs at the next start");
    const auto request = server_.requests().back();
    EXPECT_EQ(request.target, kInstallerPath);
    std::map<std::string, std::string> headers(request.headers.begin(), request.headers.end());
    EXPECT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers["Accept"], "application/octet-stream");
    EXPECT_EQ(headers["User-Agent"], "zuvrak-pavix-updater/1.0.2");
}

TEST_F(UpdatesTest, DownloadOfTheWaitingVersionSendsNothing) {
    start_updates();
    serve_signed_release("1.0.3");
    ASSERT_EQ(call("updates_check").kind, framework::Answer::Kind::value);
    write_text_file(updates() / "setup.exe", "already here");
    write_text_file(updates() / "pending.json",
                    R"({"version":"1.0.3","signature":")" + found()->signature + R"(","attempts":1})");
    const auto before = folder_files();
    EXPECT_EQ(call("updates_download").body, R"("1.0.3")");
    EXPECT_EQ(requests_to(kInstallerPath), 0u);
    EXPECT_EQ(folder_files(), before);

    // A record that does not read is no waiting update: the release is fetched again.
    const std::string signature = found()->signature;
    for (const char* attempts :
         {"", R"(,"attempts":-1)", R"(,"attempts":1.5)", R"(,"attempts":4294967296)", R"(,"attempts":0} {)"}) {
        write_text_file(updates() / "setup.exe", "already here");
        write_text_file(updates() / "pending.json",
                        R"({"version":"1.0.3","signature":")" + signature + "\"" + attempts + "}");
        const auto fetched = requests_to(kInstallerPath);
        EXPECT_EQ(call("updates_download").body, R"("1.0.3")");
        EXPECT_EQ(requests_to(kInstallerPath), fetched + 1) << attempts;
        EXPECT_EQ(read_text_file(updates() / "setup.exe"), kInstaller);
    }

    // A newer release replaces both files and starts the count again.
    const std::string newer = "MZ the setup program of 1.0.4";
    serve_release(fmt::format(R"({{"version":"1.0.4","url":"{}","signature":"{}"}})",
                              server_.url("/download/1.0.4.exe"),
                              signer_.signature_base64(newer, {.trusted_comment = "version:1.0.4"})));
    server_.on("/download/1.0.4.exe", {.body = newer});
    ASSERT_EQ(call("updates_check").kind, framework::Answer::Kind::value);
    EXPECT_EQ(call("updates_download").body, R"("1.0.4")");
    EXPECT_EQ(folder_files(),
              (std::map<std::string, std::string>{
                  {"pending.json", R"({"version":"1.0.4","signature":")" + found()->signature + R"(","attempts":0})"},
                  {"setup.exe", newer}}));
}

TEST_F(UpdatesTest, DownloadRefusesWhatTheSignatureDoesNotCover) {
    start_updates();
    std::string changed = kInstaller;
    changed[10] = static_cast<char>(changed[10] ^ 0x20);
    struct Case {
        MinisignSigner::Options options;
        std::string served;
        std::string failure;
    };
    const Case cases[] = {
        {{.key_id = std::array<unsigned char, 8>{1, 2, 3, 4, 5, 6, 7, 8}},
         kInstaller,
         "the signature was made with another key than the public key"},
        {{.prehashed = true}, changed, "the signature doesn't match the file"},
        {{}, changed, "the signature doesn't match the file"},
        {{.spoil_global_signature = true},
         kInstaller,
         "the signature's trusted comment doesn't match its global signature"},
        {{.trusted_comment = "timestamp:1700000000\tfile:setup.exe"},
         kInstaller,
         "The update signature does not specify the version it was signed for, which `requireSignedVersion` requires. "
         "Re-sign and re-publish this release, or disable `requireSignedVersion`."},
        {{.trusted_comment = "timestamp:1\tversion:1.0.4\tversion:1.0.3"},
         kInstaller,
         "The update was signed for version 1.0.4 but the update endpoint announced version 1.0.3. The endpoint "
         "response may have been tampered with to force installing a different release."},
    };
    write_text_file(updates() / "setup.exe", "older");
    write_text_file(updates() / "pending.json", R"({"version":"1.0.3-rc.1","signature":"c2ln","attempts":0})");
    const auto before = folder_files();
    for (const auto& c : cases) {
        serve_signed_release("1.0.3", c.options, c.served);
        ASSERT_EQ(call("updates_check").kind, framework::Answer::Kind::value);
        expect_error(call("updates_download"), "updateDownloadFailed", c.failure);
        EXPECT_EQ(log_lines().back(),
                  "[WARN][zuvrak_pavix_lib::updates] update download or signature check failed: " + c.failure);
        EXPECT_EQ(folder_files(), before);
    }

    // The announced version may carry a "v" in the signature here.
    serve_signed_release("1.0.3", {.trusted_comment = "version:v1.0.3"});
    ASSERT_EQ(call("updates_check").kind, framework::Answer::Kind::value);
    EXPECT_EQ(call("updates_download").body, R"("1.0.3")");
}

TEST_F(UpdatesTest, DownloadReportsTheServerAndAMissingFolder) {
    start_updates();
    serve_signed_release("1.0.3");
    ASSERT_EQ(call("updates_check").kind, framework::Answer::Kind::value);
    server_.on(std::string(kInstallerPath), {.status = 403});
    expect_error(call("updates_download"), "updateDownloadFailed",
                 "Download request failed with status: 403 Forbidden");

    fail_local_data_folder_for_testing("no local data folder on this PC");
    expect_error(call("updates_download"), "updateDownloadFailed", "no app data folder");
    EXPECT_EQ(requests_to(kInstallerPath), 1u);
}

}  // namespace
}  // namespace pavix::app::testing
