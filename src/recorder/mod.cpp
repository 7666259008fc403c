#include "recorder/mod.h"

#include <chrono>

#include "command_error.h"
#include "pavix/framework/args.h"

namespace pavix::app {
namespace {

constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kTicksPerMilli = 10'000;
constexpr std::uint64_t kUnixEpochTicks = 116'444'736'000'000'000;

}  // namespace

std::uint64_t heartbeat_millis(std::uint64_t file_time) {
    if (file_time < kUnixEpochTicks) return 0;
    const std::uint64_t d = file_time - kUnixEpochTicks;
    return d / kTicksPerSecond * 1000 + d % kTicksPerSecond / kTicksPerMilli;
}

std::uint64_t system_file_time_now() {
    const auto since_1970 =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const std::int64_t ticks = since_1970 / 100;
    if (ticks >= 0) return kUnixEpochTicks + static_cast<std::uint64_t>(ticks);
    const auto before = static_cast<std::uint64_t>(-ticks);
    return before > kUnixEpochTicks ? 0 : kUnixEpochTicks - before;
}

void recorder_bar_heartbeat(framework::Invoke& call) {
    auto service = framework::service<RecorderService>(call, "service");
    if (!service) return call.responder.reject_text(service.error());
    (*service)->heartbeat->store(heartbeat_millis(system_file_time_now()), std::memory_order_seq_cst);
    call.responder.resolve(nullptr);
}

}  // namespace pavix::app
