#include "recorder/commands/retake.h"

#include <algorithm>
#include <exception>

#include "pavix/base/ascii.h"
#include "pavix/base/try.h"
#include "pavix/capture-win32/focus.h"
#include "pavix/framework/app.h"
#include "pavix/framework/args.h"
#include "pavix/json/read.h"
#include "pavix/json/record.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/media/picture_import.h"
#include "pavix/library/media/webp.h"
#include "pavix/platform/win32.h"
#include "pavix/text/unicode.h"
#include "system/policy.h"

namespace pavix::framework {

std::expected<app::ScreenshotQuality, json::Error> ArgType<app::ScreenshotQuality>::read(const json::Value& value) {
    static const json::Vocabulary<app::ScreenshotQuality> words{{"balanced", app::ScreenshotQuality::balanced},
                                                                {"original", app::ScreenshotQuality::original}};
    return words.read(value);
}

template <>
struct ArgType<app::ExcludedPrograms> {
    static std::expected<app::ExcludedPrograms, json::Error> read(const json::Value& value) {
        auto names = json::read_value<std::vector<std::string>>(value);
        if (!names) return std::unexpected(std::move(names).error());
        return app::ExcludedPrograms{std::move(*names)};
    }
};

}  // namespace pavix::framework

namespace pavix::app {

namespace {

const CommandError kRetakeWhileRecording{"retakeWhileRecording", "Stop the recording before retaking a screenshot."};
const CommandError kNoWindowToCapture{"windowUnavailable", "There is no window to capture."};
const CommandError kOwnWindowInFront{"retakeOwnWindow", "Pavix was still in front when the screenshot was due."};
const CommandError kExcludedAppInFront{"excludedApp", "This app is excluded from recording, so it can't be captured."};
const CommandError kScreenNotCaptured{"screenshotFailed", "The screen could not be captured."};

// Brings the main window back when the retake ends, however it ends.
class MainWindowReturn {
public:
    explicit MainWindowReturn(framework::Window* window) : window_(window) {}
    MainWindowReturn(const MainWindowReturn&) = delete;
    MainWindowReturn& operator=(const MainWindowReturn&) = delete;
    ~MainWindowReturn() {
        if (!window_) return;
        try {
            window_->unminimize();
            window_->show();
            window_->set_focus();
        } catch (...) {
            // Each request's failure is ignored.
        }
    }

private:
    framework::Window* window_;
};

// The text after the last "\" or "/".
std::string_view exe_file_name(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool program_is_excluded(std::span<const std::string> excluded, std::string_view exe_name) {
    return std::ranges::any_of(excluded, [&](const std::string& name) {
        return base::eq_ignore_ascii_case(text::trim_white_space(name), exe_name);
    });
}

std::expected<RetakeScreenshot, CommandError> capture_front_window(bool monitor_mode,
                                                                   std::span<const std::string> excluded) {
    const auto window = capture_win32::foreground_window_info();
    if (!window) return std::unexpected(kNoWindowToCapture);
    if (window->pid == win32::GetCurrentProcessId()) return std::unexpected(kOwnWindowInFront);
    if (window->exe_path && program_is_excluded(excluded, exe_file_name(*window->exe_path)))
        return std::unexpected(kExcludedAppInFront);

    const capture::PxRect frame = window->frame;
    // Signed arithmetic, division rounding toward zero.
    const auto centre_x = static_cast<std::int32_t>(frame.left + (std::int64_t{frame.right} - frame.left) / 2);
    const auto centre_y = static_cast<std::int32_t>(frame.top + (std::int64_t{frame.bottom} - frame.top) / 2);
    auto shot = capture::select_capture_monitor(monitor_mode, frame, centre_x, centre_y, std::nullopt);
    if (!shot) return std::unexpected(kScreenNotCaptured);
    const bool covered = !monitor_mode && capture::top_window_differs(window->hwnd, centre_x, centre_y);
    const capture::CaptureTarget target{std::nullopt, window->pid, frame};
    capture::capture_screenshot(*shot, monitor_mode, target, capture::is_shell_surface(*window),
                                capture_win32::visible_top_windows(), covered);
    std::vector<capture::PercentBox> notifications = capture::build_record_capture(*shot, monitor_mode).notifications;
    capture::mask_excluded_windows(*shot, excluded);
    return RetakeScreenshot{std::move(*shot), std::move(notifications)};
}

}  // namespace

std::expected<RetakeScreenshot, CommandError> take_retake_screenshot(RecorderService& recorder, framework::App& app,
                                                                     std::uint64_t delay_ms,
                                                                     std::span<const std::string> excluded,
                                                                     const platform::Clock& clock) {
    if (recorder_is_busy(recorder)) return std::unexpected(kRetakeWhileRecording);
    bool monitor_mode = false;
    std::optional<capture::SharedStateMachine> machine;
    {
        std::scoped_lock lock(recorder.core->mutex);
        monitor_mode = recorder.core->inner.capture_whole_monitor;
        machine = recorder.core->inner.state_machine;
    }

    framework::Window* main = app.window("main");
    const MainWindowReturn comes_back(main);
    if (main) main->minimize();
    platform::sleep_for(clock, std::chrono::milliseconds(std::min(delay_ms, kMaxRetakeDelayMs)));

    std::vector<std::string> names(excluded.begin(), excluded.end());
    const auto& policy_names = organisation_policy().excluded_apps;
    names.insert(names.end(), policy_names.begin(), policy_names.end());
    {
        const auto locked = machine->lock();
        names.insert(names.end(), locked->excluded_apps.begin(), locked->excluded_apps.end());
    }
    return capture_front_window(monitor_mode, names);
}

bool retake_is_lossless(std::optional<ScreenshotQuality> quality) {
    // The organisation's lock keeps pictures "balanced" whatever the page asks.
    return quality == ScreenshotQuality::original && !policy_locks_setting("ScreenshotQuality");
}

std::expected<MediaRef, CommandError> retake_image_task(LibraryService& service, RecorderService& recorder,
                                                        framework::App& app, std::string_view library_id,
                                                        std::string_view guide_id, std::uint64_t delay_ms,
                                                        std::span<const std::string> excluded, bool lossless) {
    RetakeScreenshot shot = PAVIX_TRY(take_retake_screenshot(recorder, app, delay_ms, excluded, *service.clock));
    const std::filesystem::path root = PAVIX_TRY(library_root_for_id(service, library_id));
    const library::Path guide_folder =
        PAVIX_TRY(from_store(library::resolve_guide_folder(root, guide_id, *service.fs)));
    library::RgbaPicture frame{shot.screenshot.width, shot.screenshot.height, std::move(shot.screenshot.pixels)};
    const library::EncodedPicture encoded = PAVIX_TRY(from_store(library::encode_frame_webp(
        std::move(frame), lossless ? library::FrameEncoding::Lossless : library::FrameEncoding::Lossy)));
    const library::ImportedImage stored =
        PAVIX_TRY(from_store(library::store_new_guide_picture(guide_folder, encoded, *service.fs)));
    return MediaRef{.id = stored.id,
                    .width = stored.width,
                    .height = stored.height,
                    .notifications = std::move(shot.notifications)};
}

void library_retake_image(framework::Invoke& call) {
    framework::App& app = *call.app;
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    RecorderService& recorder = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "recorder"));
    auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto delay_ms = PAVIX_READ_CALL(call, framework::arg<std::uint64_t>(call, "delayMs"));
    auto excluded = PAVIX_READ_CALL(call, framework::arg<ExcludedPrograms>(call, "excluded"));
    const auto quality = PAVIX_READ_CALL(call, framework::arg<std::optional<ScreenshotQuality>>(call, "quality"));
    const bool lossless = retake_is_lossless(quality);

    app.runtime().spawn_blocking([&app, &service, &recorder, responder = call.responder,
                                  library_id = std::move(library_id), guide_id = std::move(guide_id), delay_ms,
                                  excluded = std::move(excluded), lossless] {
        respond_retake(
            responder,
            [&] {
                return retake_image_task(service, recorder, app, library_id, guide_id, delay_ms, excluded.names,
                                         lossless);
            },
            [](const MediaRef& media) { return serialize_media_ref(media); });
    });
}

}  // namespace pavix::app
