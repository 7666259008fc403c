#pragma once
// RecorderService: the managed recorder service, taken by commands as
// "service". Three shared handles: the recorder core behind its own mutex,
// the time of the recording bar's last heartbeat, and the User cell.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "pavix/framework/invoke.h"
#include "user.h"

namespace pavix::app {

enum class InputSource { raw_input, hook };

// The recorder core. Start-up values: no session, no running capture, no
// library folder (the recorder set-up stores it), no capture worker, input
// flags false.
struct RecorderInner {
    std::optional<std::string> session_id;
    std::optional<std::filesystem::path> library_folder;
    bool hook_in_use = false;
    bool keyboard_registered = false;
    InputSource input_source = InputSource::raw_input;
};

struct RecorderCore {
    std::mutex mutex;  // taken before the state machine's and the User's
    RecorderInner inner;
};

struct RecorderService {
    std::shared_ptr<RecorderCore> core = std::make_shared<RecorderCore>();
    // Milliseconds since 1970 of the last heartbeat; 0 at start. Written and
    // read without a lock.
    std::shared_ptr<std::atomic<std::uint64_t>> heartbeat = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<UserCell> user;
};

// Whole milliseconds since 1970 of a Windows file time (100 ns ticks since
// 1601); 0 for a time before 1970.
[[nodiscard]] std::uint64_t heartbeat_millis(std::uint64_t file_time);

// The precise system time as a Windows file time.
[[nodiscard]] std::uint64_t system_file_time_now();

// Command bodies.
void recorder_bar_heartbeat(framework::Invoke& call);

}  // namespace pavix::app
