#include <exception>
#include <utility>

#include "pavix/capture/ocr_worker.h"
#include "pavix/platform/channel.h"
#include "pavix/platform/log.h"
#include "pavix/platform/thread.h"

namespace pavix::capture {

namespace {

constexpr std::size_t kOcrThreadStack = 2 * 1024 * 1024;
constexpr std::string_view kLogTarget = "capture::ocr";

using ThreadOutcome = std::expected<OcrOutcome, OcrWaitFailure>;

}  // namespace

TextReader system_text_reader() {
    return [](std::span<const std::uint8_t> bgra, std::uint32_t width, std::uint32_t height) {
        return capture_win32::recognize_text(bgra, width, height);
    };
}

OcrOutcome run_ocr_job(const OcrJob& job, const TextReader& read) {
    auto lines = read(job.pixels, job.width, job.height);
    if (!lines) return std::unexpected(std::move(lines).error());
    OcrReading reading{.lines = std::move(*lines), .close_up = std::nullopt};
    if (!job.close_up) return reading;
    const CloseUp& close_up = *job.close_up;
    auto close = read(close_up.pixels, close_up.area.width * kCloseUpScale, close_up.area.height * kCloseUpScale);
    if (close) reading.close_up = CloseUpReading{.area = close_up.area, .lines = std::move(*close)};
    return reading;
}

struct OcrThread::State {
    platform::Receiver<ThreadOutcome> outcome;
    platform::NamedThread thread;  // last: joined before the channel goes
};

OcrThread::OcrThread(std::unique_ptr<State> state) : state_(std::move(state)) {}
OcrThread::OcrThread(OcrThread&&) noexcept = default;
OcrThread& OcrThread::operator=(OcrThread&&) noexcept = default;
OcrThread::~OcrThread() = default;

std::expected<OcrOutcome, OcrWaitFailure> OcrThread::wait_until(const platform::Clock& clock,
                                                                std::optional<platform::Clock::Instant> deadline) {
    auto received = state_->outcome.receive_until(clock, deadline);
    if (received) return std::move(*received);
    if (received.error() == platform::ReceiveError::timed_out) return std::unexpected(OcrWaitFailure::timed_out);
    return std::unexpected(OcrWaitFailure::fault);  // answered already, or the thread ended without a word
}

std::expected<OcrThread, std::error_code> spawn_ocr_thread(std::string name, OcrJob job, TextReader read) {
    auto [sender, receiver] = platform::make_channel<ThreadOutcome>(1);
    auto state = std::make_unique<OcrThread::State>();
    state->outcome = std::move(receiver);
    auto thread = platform::spawn_named_thread(
        std::move(name), kOcrThreadStack,
        [sender = std::move(sender), job = std::move(job), read = std::move(read)]() mutable {
            // A fault is the outcome of this one reading: caught here, it
            // never reaches the thread's own last-resort handler.
            try {
                sender.send(run_ocr_job(job, read));
            } catch (const std::exception& e) {
                platform::log(platform::LogLevel::error, kLogTarget,
                              std::string("the text reading failed: ").append(e.what()));
                sender.send(std::unexpected(OcrWaitFailure::fault));
            } catch (...) {
                platform::log(platform::LogLevel::error, kLogTarget, "the text reading failed");
                sender.send(std::unexpected(OcrWaitFailure::fault));
            }
        });
    if (!thread) return std::unexpected(thread.error());
    state->thread = std::move(*thread);
    return OcrThread(std::move(state));
}

std::expected<std::vector<OcrLine>, std::string> ocr_outcome_lines(OcrOutcome outcome, std::uint32_t width,
                                                                   std::uint32_t height) {
    if (!outcome) return std::unexpected(outcome.error().message());
    std::vector<OcrLine> lines = ocr_lines_to_percent(std::move(outcome->lines), width, height);
    if (!outcome->close_up) return lines;
    return merge_close_up_lines(outcome->close_up->area, std::move(lines), std::move(outcome->close_up->lines), width,
                                height);
}

}  // namespace pavix::capture
