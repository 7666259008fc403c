#pragma once
// The recorder's actions on a running recording: pause, resume and stop,
// and the dispatcher of the recorder's global hotkeys. Each holds the core's
// mutex from start to end (input commands and the status publication
// included) and takes the state machine's inside it, briefly.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <string_view>

#include "pavix/platform/clock.h"
#include "recorder/recorder_service.h"
#include "system/command_error.h"

namespace pavix::framework {
class App;
class Invoke;
}  // namespace pavix::framework

namespace pavix::app {

// The actions the global hotkeys run (shell/hotkeys.h binds them), in their
// fixed order: the order of every loop over them, of start-up registration
// and of the status rows.
enum class HotkeyAction : std::uint8_t { start_recording, toggle_pause, stop, capture_now, add_shortcut };
inline constexpr std::array<HotkeyAction, 5> kHotkeyActions{HotkeyAction::start_recording, HotkeyAction::toggle_pause,
                                                            HotkeyAction::stop, HotkeyAction::capture_now,
                                                            HotkeyAction::add_shortcut};

inline constexpr std::uint64_t kHeartbeatSilenceAllowedMs = 8000;

// How long the bar has been silent at `now_ms`: 0 for a heartbeat in the future.
[[nodiscard]] constexpr std::uint64_t heartbeat_silence(std::uint64_t now_ms, std::uint64_t last_ms) noexcept {
    return last_ms > now_ms ? 0 : now_ms - last_ms;
}

std::expected<RecorderStatus, CommandError> pause_recording(RecorderCore& core, framework::App& app);
// Resuming shows the recording bar again when the user closed it.
std::expected<RecorderStatus, CommandError> resume_recording(RecorderService& service, framework::App& app);
// Moves the state to Stopping and raises the capture worker's stop flag; the
// worker ends the recording. Without a worker the stop is finished at once
// (Stopping to Idle) and answered notReady.
std::expected<RecorderStatus, CommandError> stop_recording(RecorderCore& core, framework::App& app);

// A manual step of the screen under the pointer, journalled after the facts
// already on their way ("captureNow" or "shortcut"; only the first counts a
// step at once). Holds the core's mutex only while copying. `taken`, when
// given, runs once the screenshot is taken, before the step is journalled.
std::expected<void, CommandError> capture_step_now(RecorderCore& core, framework::App& app, std::string_view purpose,
                                                   const platform::Clock* clock = nullptr,
                                                   const std::function<void()>& taken = {});
// A "shortcut" step with the pop-up shown and focused, waiting for keys.
std::expected<void, CommandError> open_shortcut_popup(RecorderCore& core, framework::App& app);

// The body of a "zuvrak-hotkey" thread for every action but the start: a
// failure goes to every window as "recorder:error".
void run_recorder_hotkey_action(HotkeyAction action, RecorderService& recorder, framework::App& app);

// Command bodies.
void recorder_pause(framework::Invoke& call);
void recorder_resume(framework::Invoke& call);
void recorder_stop(framework::Invoke& call);
void recorder_capture_now(framework::Invoke& call);
void recorder_add_shortcut(framework::Invoke& call);
void recorder_get_state(framework::Invoke& call);

}  // namespace pavix::app
