// Retaking a draft's picture over the simulated desktop: the wait on the
// input clock, the stored file and its encoding, and the order of refusals.

#include "recorder/commands/draft_retake.h"

#include <future>
#include <regex>

#include "../../tests/external_tool.h"
#include "to_guide_fixture.h"

namespace pavix::app::testing {
namespace {

using namespace std::chrono_literals;

class DraftRetakeTest : public RecordingToGuideTest {
protected:
    DraftRetakeTest() : session_(make_session("s1")) {
        const win32::DWORD pid = desktop_.add_process({.exe_path = R"(C:\Windows\notepad.exe)"});
        desktop_.set_foreground(desktop_.open_window({.title = "Notes", .bounds = {100, 100, 340, 260}, .pid = pid}));
    }

    static std::string args(std::string_view session_id, std::uint64_t delay_ms, std::string_view quality = {}) {
        std::string text = R"({"sessionId": ")" + std::string(session_id) + R"(", "delayMs": )" +
                           std::to_string(delay_ms) + R"(, "excluded": [])";
        if (!quality.empty()) text += R"(, "quality": )" + std::string(quality);
        return text + "}";
    }
    framework::Answer retake(const std::string& arguments) {
        return call("recorder_retake_draft_image", arguments.c_str());
    }
    // A retake whose wait the test ends by moving the input clock.
    std::future<framework::Answer> retake_later(std::string arguments) {
        auto answer = std::async(std::launch::async, [this, arguments] { return retake(arguments); });
        EXPECT_TRUE(desktop_.clock().wait_for_waiters(1));
        return answer;
    }
    // The stored file's path, after checking the reply.
    stdfs::path stored(const framework::Answer& answer) {
        EXPECT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
        const auto reply = json::parse_json_value(answer.body);
        const std::string id(reply->find("id")->as_str().value_or(""));
        EXPECT_TRUE(std::regex_match(id, std::regex("retake-[0-9]{16}"))) << id;
        EXPECT_EQ(answer.body, R"({"id":")" + id + R"(","width":240,"height":160})");
        return session_ / "media" / (id + ".webp");
    }
    [[nodiscard]] static std::string encoding_of(const stdfs::path& file) {
        const auto [status, output] = run_tool("webpinfo " + file.string());
        EXPECT_EQ(status, 0) << output;
        if (output.find("Format: Lossless") != std::string::npos) return "lossless";
        if (output.find("Format: Lossy") != std::string::npos) return "lossy";
        return output;
    }
    [[nodiscard]] std::vector<std::string> media() const { return library::testing::names_in(session_ / "media"); }

    stdfs::path session_;
};

TEST_F(DraftRetakeTest, TheLongestWaitIs15SecondsAndThePictureIsANewFile) {
    auto answer = retake_later(args("s1", 60'000, R"("original")"));
    desktop_.clock().advance(14'999ms);
    EXPECT_TRUE(desktop_.clock().wait_for_waiters(1));  // still waiting
    desktop_.clock().advance(1ms);
    const stdfs::path file = stored(answer.get());
    EXPECT_TRUE(stdfs::exists(file));
    EXPECT_EQ(encoding_of(file), "lossless");
}

TEST_F(DraftRetakeTest, BalancedUnlessOriginalIsAskedAndAllowed) {
    EXPECT_EQ(encoding_of(stored(retake(args("s1", 0)))), "lossy");
    desktop_.clock().advance(1ms);
    EXPECT_EQ(encoding_of(stored(retake(args("s1", 0, "null")))), "lossy");
    desktop_.clock().advance(1ms);
    load_registry(R"({"HKLM\\SOFTWARE\\Policies\\Zuvrak\\Pavix": {"Locked": "ScreenshotQuality"}})");
    reset_organisation_policy_for_testing();
    EXPECT_EQ(encoding_of(stored(retake(args("s1", 0, R"("original")")))), "lossy");
    EXPECT_EQ(media().size(), 3u);
}

TEST_F(DraftRetakeTest, RefusalsComeInTheirOrderAndWriteNothing) {
    // A running recording is refused before the wait.
    pause_recording();
    expect_code(retake(args("s1", 60'000)), "retakeWhileRecording", "Stop the recording before retaking a screenshot.");
    EXPECT_EQ(desktop_.clock().waiters(), 0u);
    set_idle();

    // A bad session costs the wait and the capture.
    auto bad = retake_later(args("a.b", 2'000));
    desktop_.clock().advance(2'000ms);
    expect_code(bad.get(), "invalidSession", "The recording id is invalid.");

    // A recording started during the wait.
    auto late = retake_later(args("s1", 2'000));
    pause_recording();
    desktop_.clock().advance(2'000ms);
    expect_code(late.get(), "stillRecording", "Wait for recording to finish before editing the guide.");
    set_idle();

    // What is in front when the picture is due.
    std::string excluded = args("s1", 0);
    excluded.replace(excluded.find("[]"), 2, R"(["NOTEPAD.exe"])");
    expect_code(retake(excluded), "excludedApp", "This app is excluded from recording, so it can't be captured.");
    desktop_.fail("GetMonitorInfoW", win32::ERROR_INVALID_PARAMETER, 0, 0);
    expect_code(retake(args("s1", 0)), "screenshotFailed", "The screen could not be captured.");
    desktop_.set_foreground(
        desktop_.open_window({.title = "Pavix", .bounds = {0, 0, 800, 600}, .pid = desktop_.own_pid()}));
    expect_code(retake(args("s1", 0)), "retakeOwnWindow", "Pavix was still in front when the screenshot was due.");
    EXPECT_TRUE(media().empty());

    // An unknown quality is the framework's argument error.
    EXPECT_EQ(retake(args("s1", 0, R"("best")")).kind, framework::Answer::Kind::error_text);
}

}  // namespace
}  // namespace pavix::app::testing
