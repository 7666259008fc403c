#pragma once
// Command library_retake_image {libraryId, guideId, delayMs, excluded,
// quality}: a step's picture taken again from the screen. The main window
// gets out of the way, the delay (at most 15 s) leaves the user time to bring
// the program to the front, the window then in front is captured in the
// recorder's screenshot mode with excluded programs blacked out, and the
// picture is stored as a new WebP picture of the guide; the main window comes
// back whatever happened. Answers the MediaRef of the new picture, which no
// step uses until the page saves one; takes no edit lock.
//
// take_retake_screenshot is the capture alone; the recorder's retake of a
// draft's picture uses it too and stores the result elsewhere.

#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/frame.h"
#include "library/library_service.h"
#include "pavix/capture/record_members.h"
#include "pavix/capture/screenshot.h"
#include "pavix/framework/args.h"
#include "pavix/framework/invoke.h"
#include "pavix/platform/clock.h"
#include "recorder/recorder_service.h"
#include "system/command_error.h"

namespace pavix::framework {
class App;
}

namespace pavix::app {
enum class ScreenshotQuality;
}

namespace pavix::framework {

// Any other word than "balanced" or "original" is the framework's argument error.
template <>
struct ArgType<app::ScreenshotQuality> {
    static std::expected<app::ScreenshotQuality, json::Error> read(const json::Value& value);
};

}  // namespace pavix::framework

namespace pavix::app {

// The longest wait before the capture.
inline constexpr std::uint64_t kMaxRetakeDelayMs = 15'000;

// "balanced": fitted within 2,560 pixels, lossy; "original": full size,
// lossless (unless the organisation locks ScreenshotQuality).
enum class ScreenshotQuality { balanced, original };

// The quality argument's word; whether a retake is stored lossless: only
// "original", and only while the organisation does not lock the quality.
[[nodiscard]] bool retake_is_lossless(std::optional<ScreenshotQuality> quality);

// The "excluded" argument: program file names, compared trimmed and ignoring
// ASCII case.
struct ExcludedPrograms {
    std::vector<std::string> names;
};

struct RetakeScreenshot {
    capture::Screenshot screenshot;                  // excluded programs' windows black
    std::vector<capture::PercentBox> notifications;  // of the captured area
};

// Refused while a recording is under way (nothing else happens then).
// Otherwise minimises the "main" window, waits min(delay_ms, 15,000) ms by
// `clock`, and captures the foreground window's root in the recorder's
// screenshot mode, masking the programs of `excluded`, the policy's
// ExcludedApps and the state machine's excluded applications. Refusals:
// windowUnavailable, retakeOwnWindow, excludedApp, screenshotFailed. After
// minimising, the main window is always unminimised, shown and focused before
// this returns.
[[nodiscard]] std::expected<RetakeScreenshot, CommandError> take_retake_screenshot(
    RecorderService& recorder, framework::App& app, std::uint64_t delay_ms, std::span<const std::string> excluded,
    const platform::Clock& clock = platform::system_clock());

// The capture, then the library lookup (so a wrong library still costs the
// wait), the guide, the encoding and the new picture file.
[[nodiscard]] std::expected<MediaRef, CommandError> retake_image_task(
    LibraryService& service, RecorderService& recorder, framework::App& app, std::string_view library_id,
    std::string_view guide_id, std::uint64_t delay_ms, std::span<const std::string> excluded, bool lossless);

// The end of both retakes' blocking tasks: runs `task` (a picture or its
// CommandError), answers the picture's JSON text, `serialize` of it, or the
// error; a task that throws is answered screenshotFailed with the exception's
// text ("The retake task failed." for anything not an exception).
template <class Task, class Serialize>
void respond_retake(const framework::Responder& responder, Task&& task, Serialize&& serialize) {
    std::expected<std::string, CommandError> reply;
    try {
        auto picture = std::forward<Task>(task)();
        if (picture)
            reply = serialize(*picture);
        else
            reply = std::unexpected(std::move(picture).error());
    } catch (const std::exception& e) {
        reply = std::unexpected(CommandError{"screenshotFailed", e.what()});
    } catch (...) {
        reply = std::unexpected(CommandError{"screenshotFailed", "The retake task failed."});
    }
    respond_json_text(responder, reply);
}

// Command body: runs retake_image_task on the blocking pool.
void library_retake_image(framework::Invoke& call);

}  // namespace pavix::app
