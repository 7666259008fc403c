#pragma once
// The start of a recording: recorder_start {title, options}. The start reads
// the options and the organisation policy into the recording's settings,
// then, under the recorder core's mutex, refuses while a recording runs or
// the recorder is not set up, makes the session id, the session folder with
// "events", "media" and "steps" and its "session.json", and hands over to the
// recording half (recorder/start.h), which starts the threads and answers
// the new status.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string_view>
#include <type_traits>

#include "pavix/json/record.h"
#include "pavix/platform/clock.h"
#include "recorder/commands/retake.h"
#include "recorder/recorder_service.h"
#include "recorder/session_metadata.h"
#include "recorder/start.h"
#include "system/command_error.h"
#include "system/policy.h"

namespace pavix::framework {
class App;
class Invoke;
}  // namespace pavix::framework

namespace pavix::app {

// The argument "options": an object (members by name, unknown ones
// ignored) or an array of three to six values in member order.
struct StartOptions {
    bool keys = false;    // record keystrokes
    bool output = false;  // include command output (only with keystrokes)
    std::uint32_t settle_ms = 0;
    bool app_switch_steps = true;
    ScreenshotQuality quality = ScreenshotQuality::balanced;
    RecordingSettings settings;  // stored in "session.json" only
};

const json::Record<StartOptions>& json_record(std::type_identity<StartOptions>);
const json::Vocabulary<ScreenshotQuality>& json_vocabulary(std::type_identity<ScreenshotQuality>);

inline constexpr std::chrono::milliseconds kShortestSettle{500};
inline constexpr std::chrono::milliseconds kLongestSettle{10'000};

// What a recording runs with once the policy has had its say.
struct EffectiveSettings {
    bool keys = false;
    bool output = false;
    bool app_switch_steps = true;
    bool full_quality = false;  // "original" screenshots
    std::chrono::milliseconds settle{kShortestSettle};
    bool show_unnamed_typing = false;
    bool operator==(const EffectiveSettings&) const = default;
};

[[nodiscard]] EffectiveSettings effective_settings(const StartOptions& options, const OrganisationPolicy& policy);

// What the start reaches outside itself. `adjust` lets a test replace the
// recording half's own seams (threads, UI Automation, the pipeline, the
// clock) before it runs; `clock` gives "startedAt" (nullptr: the input clock);
// `started` hears of each recorder_start that succeeded, once the core's
// mutex is free again and before the page has its answer.
struct RecordingStartSeams {
    std::function<void(RecordingStart&)> adjust;
    const platform::Clock* clock = nullptr;
    std::function<void(framework::App&)> started;
};

// The whole start under the core's mutex, after waiting (at most 5 s) for
// the end of a recording that has just ended; blocks for as long as UI
// Automation takes to come up (at most 5 s).
[[nodiscard]] std::expected<RecorderStatus, CommandError> start_recording(RecorderService& service, framework::App& app,
                                                                          std::string_view title,
                                                                          const StartOptions& options,
                                                                          const RecordingStartSeams& seams = {});

// The seams every recorder_start uses while this lives (tests only).
class ScopedRecordingStartSeams {
public:
    explicit ScopedRecordingStartSeams(RecordingStartSeams seams);
    ~ScopedRecordingStartSeams();
    ScopedRecordingStartSeams(const ScopedRecordingStartSeams&) = delete;
    ScopedRecordingStartSeams& operator=(const ScopedRecordingStartSeams&) = delete;
};

void recorder_start(framework::Invoke& call);

}  // namespace pavix::app
