#include "recorder/commands/draft_retake.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include "pavix/framework/app.h"
#include "pavix/framework/args.h"
#include "pavix/json/writer.h"
#include "pavix/library/fs/durable_write.h"
#include "pavix/platform/win32/clock.h"
#include "recorder/commands/frame.h"
#include "recorder/commands/retake.h"
#include "recorder/commands/session_folders.h"
#include "recorder/journal.h"
#include "system/command_body.h"

namespace pavix::app {
namespace {

using std::filesystem::path;

constexpr std::int64_t kLargestExactMicros = (std::int64_t{1} << 53) - 1;

std::string serialize_retaken_picture(const RetakenPicture& picture) {
    return json::compact_text([&](json::Writer& writer) {
        writer.begin_object()
            .key("id")
            .string(picture.id)
            .key("width")
            .integer(picture.width)
            .key("height")
            .integer(picture.height)
            .end_object();
    });
}

}  // namespace

std::string retake_media_id(const platform::Clock& clock) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(clock.system_now().time_since_epoch());
    return "retake-" + std::to_string(std::clamp<std::int64_t>(micros.count(), 0, kLargestExactMicros));
}

std::expected<RetakenPicture, CommandError> retake_draft_image_task(RecorderService& recorder, framework::App& app,
                                                                    std::string_view session_id, std::uint64_t delay_ms,
                                                                    std::span<const std::string> excluded,
                                                                    bool lossless, const platform::Clock& clock) {
    RetakeScreenshot shot = PAVIX_TRY(take_retake_screenshot(recorder, app, delay_ms, excluded, clock));
    const path folder = PAVIX_TRY([&] {
        std::scoped_lock lock(recorder.core->mutex);
        return refuse_while_recording(recorder.core->inner, recorder.user.get(), session_id);
    }());
    auto encoded = encode_step_screenshot(
        capture::ScreenshotPixels{std::move(shot.screenshot.pixels), shot.screenshot.width, shot.screenshot.height},
        lossless);
    if (!encoded) return std::unexpected(CommandError{"storageError", std::move(encoded).error()});
    RetakenPicture picture{retake_media_id(clock), encoded->width, encoded->height};
    if (auto written = library::write_new_file_durably(folder / "media" / (picture.id + ".webp"),
                                                       library::bytes_of(encoded->bytes));
        !written)
        return std::unexpected(io_error_to_command_error(written.error()));
    return picture;
}

void recorder_retake_draft_image(framework::Invoke& call) {
    framework::App& app = *call.app;
    RecorderService& recorder = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    auto session_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "sessionId"));
    const auto delay_ms = PAVIX_READ_CALL(call, framework::arg<std::uint64_t>(call, "delayMs"));
    auto excluded = PAVIX_READ_CALL(call, framework::arg<std::vector<std::string>>(call, "excluded"));
    const auto quality = PAVIX_READ_CALL(call, framework::arg<std::optional<ScreenshotQuality>>(call, "quality"));
    const bool lossless = retake_is_lossless(quality);

    app.runtime().spawn_blocking([&app, &recorder, responder = call.responder, session_id = std::move(session_id),
                                  delay_ms, excluded = std::move(excluded), lossless] {
        respond_retake(
            responder,
            [&] {
                return retake_draft_image_task(recorder, app, session_id, delay_ms, excluded, lossless,
                                               win32::input_clock());
            },
            [](const RetakenPicture& picture) { return serialize_retaken_picture(picture); });
    });
}

}  // namespace pavix::app
