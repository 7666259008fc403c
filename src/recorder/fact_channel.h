#pragma once
// The fact channel and the journal writer. The senders of facts (the capture
// pipeline and the capture worker's supervisor) hold a JournalSink: normally
// it queues each fact on a bounded channel, and the thread
// "zuvrak-journal-writer" stores one after the other with append_fact, so
// the capture goes on while earlier facts are encoded and written, until
// eight facts wait. When the writer cannot be started the sink stores each
// fact directly on the sender's thread.
//
// PendingFacts counts the facts on their way: raised before the send,
// lowered once the writer has handled the fact. A manual step waits until it
// is 0 before it journals on its own thread, so it lands after them.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <variant>

#include "pavix/capture/fact_sink.h"
#include "pavix/platform/channel.h"
#include "pavix/platform/clock.h"
#include "pavix/platform/thread.h"
#include "recorder/journal.h"

namespace pavix::app {

inline constexpr std::size_t kFactChannelCapacity = 8;
inline constexpr std::chrono::seconds kPendingFactsWait{5};
inline constexpr std::string_view kJournalWriterThread = "zuvrak-journal-writer";

// One message of the fact channel.
struct FactMessage {
    capture::CaptureRecord record;
    std::optional<capture::ScreenshotPixels> screenshot;
};

// The facts of a recording put on the fact channel and not yet handled by
// the writer. Its mutex is never held together with another lock.
struct PendingFacts {
    std::mutex mutex;
    std::uint64_t count = 0;
    std::condition_variable condition;  // signalled when count falls to 0
};

// One fact less is pending.
void release_pending_fact(PendingFacts& pending);
// Returns once nothing is pending, or 5 s after the call by `clock`.
void wait_for_pending_facts(PendingFacts& pending, const platform::Clock& clock);

// The body of "zuvrak-journal-writer": receives its context first (ends at
// once with nothing when that channel closes empty), then stores each fact in
// the order sent until the fact channel is closed and drained, and hands its
// context back. A fact whose storing throws is journalled as a "missed"
// record {count 1, afterId the last click or manual id it handled}.
[[nodiscard]] std::optional<JournalContext> run_journal_writer(platform::Receiver<JournalContext> contexts,
                                                               platform::Receiver<FactMessage> facts,
                                                               PendingFacts& pending);

// What the senders hold.
class JournalSink final : public capture::FactSink {
public:
    // The writer thread with the sending end of its fact channel. The
    // sender goes first when a sink is destroyed, so the writer drains the
    // channel and ends before it is joined.
    struct Channel {
        platform::NamedThread writer;
        platform::Sender<FactMessage> facts;
        std::shared_ptr<PendingFacts> pending;
        // The writer's context once it has ended; nothing if it never got one.
        std::shared_ptr<std::optional<JournalContext>> handed_back;
    };

    explicit JournalSink(JournalContext direct) : sink_(std::move(direct)) {}
    explicit JournalSink(Channel channel) : sink_(std::move(channel)) {}

    // Channel: counts the fact as pending and queues it, waiting while eight
    // are queued; after the writer has ended the fact is dropped at once.
    // Direct: stores it on this thread.
    void send_fact(capture::CaptureRecord record, std::optional<capture::ScreenshotPixels> screenshot) override;

    [[nodiscard]] bool is_direct() const noexcept { return std::holds_alternative<JournalContext>(sink_); }

    // Ends the journal of the recording: closes the channel, lets the writer
    // store what is still queued, joins it and answers its context (a direct
    // sink answers its own). The sink takes no facts afterwards.
    [[nodiscard]] std::optional<JournalContext> finish();

private:
    std::variant<JournalContext, Channel> sink_;
};

using SpawnThread = std::function<std::expected<platform::NamedThread, std::error_code>(std::string, std::size_t,
                                                                                        std::function<void()>)>;

// Starts the writer thread and hands it the context. When the thread cannot
// be started, or does not take the context, the answer is a direct sink.
[[nodiscard]] JournalSink start_journal_writer(JournalContext context, std::shared_ptr<PendingFacts> pending,
                                               const SpawnThread& spawn = platform::spawn_named_thread);

}  // namespace pavix::app
