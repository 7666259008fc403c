#include "recorder/watchdog.h"

#include <string>
#include <utility>

#include "pavix/framework/app.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/platform/win32/clock.h"
#include "pavix/platform/win32/messages.h"
#include "recorder/actions.h"

namespace pavix::app {

namespace {

constexpr std::string_view kWatchdogLog = "zuvrak_pavix_lib::recorder";
constexpr std::chrono::seconds kHeartbeatCycle{1};
constexpr char16_t kLostTitle[] = u"Pavix: recording paused";
constexpr char16_t kLostText[] =
    u"The recording bar stopped responding, so Pavix paused the recording. It never records without showing that "
    u"it is recording.\n\nThe steps so far are saved. Close and reopen Pavix to review them.";
constexpr win32::UINT kLostStyle = win32::MB_OK | win32::MB_ICONWARNING | win32::MB_SETFOREGROUND | win32::MB_TOPMOST;

}  // namespace

std::uint64_t now_unix_ms(const platform::Clock& clock) { return unix_millis(clock.system_now()); }

void show_indicator_lost_message() { (void)win32::MessageBoxW(win32::HWND{}, kLostText, kLostTitle, kLostStyle); }

void run_recorder_bar_watchdog(WatchdogContext context) {
    const platform::Clock& clock = context.clock ? *context.clock : win32::input_clock();
    framework::App& app = *context.app;
    bool warned = false;
    while (!context.stop_flag->load()) {
        if (framework::Window* bar = app.window("recorder-bar")) {
            try {
                bar->emit("recorder:heartbeat-request");
            } catch (...) {
            }
        }
        platform::sleep_for(clock, kHeartbeatCycle);
        const std::uint64_t silence = heartbeat_silence(now_unix_ms(clock), context.recorder.heartbeat->load());
        if (silence <= kHeartbeatSilenceAllowedMs) {
            warned = false;
            continue;
        }
        {
            auto machine = context.state_machine.lock();
            if (!machine->state.is_capturing()) continue;
            if (!machine->transition_pause(capture::PauseReason::IndicatorLost{}, clock.tick_count())) continue;
        }
        context.input->capturing.exchange(false);
        publish_recorder_status(app, recorder_status_snapshot(*context.recorder.core));
        framework::logger(kWatchdogLog)
            ->error("The recorder bar stopped responding for {} ms; recording paused.", silence);
        if (!warned)
            if (auto warning = context.spawn("zuvrak-indicator-warning", 0, show_indicator_lost_message))
                warning->detach();
        warned = true;
    }
}

void spawn_recorder_bar_watchdog(WatchdogContext context) {
    const SpawnThread spawn = context.spawn;
    auto shared = std::make_shared<WatchdogContext>(std::move(context));
    auto thread = spawn("zuvrak-indicator-watchdog", 0, [shared] { run_recorder_bar_watchdog(std::move(*shared)); });
    if (!thread) {
        framework::logger(kWatchdogLog)
            ->error("Could not start the recording indicator watchdog: {}", thread.error().message());
        return;
    }
    thread->detach();
}

}  // namespace pavix::app
