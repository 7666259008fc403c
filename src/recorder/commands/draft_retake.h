#pragma once
// recorder_retake_draft_image {sessionId, delayMs, excluded, quality}: a new
// screenshot for a step of a recording's draft. After the delay (at most
// 15 s, on the input clock) the window then in front is captured as for a
// guide's retake, stored as "retake-<microseconds since 1970>.webp" in the
// session's "media" folder and answered as {id, width, height}; the page
// then points the step at it. The session is looked up only after the
// capture, so a recording started during the wait is refused
// (stillRecording) and nothing is written.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "pavix/framework/invoke.h"
#include "pavix/platform/clock.h"
#include "recorder/recorder_service.h"
#include "system/command_error.h"

namespace pavix::framework {
class App;
}

namespace pavix::app {

struct RetakenPicture {
    std::string id;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// "retake-" and the clock's wall time in whole microseconds since 1970
// (0 before 1970, at most 2^53 - 1).
[[nodiscard]] std::string retake_media_id(const platform::Clock& clock);

[[nodiscard]] std::expected<RetakenPicture, CommandError> retake_draft_image_task(
    RecorderService& recorder, framework::App& app, std::string_view session_id, std::uint64_t delay_ms,
    std::span<const std::string> excluded, bool lossless, const platform::Clock& clock);

// Command body: runs the task on the blocking pool.
void recorder_retake_draft_image(framework::Invoke& call);

}  // namespace pavix::app
