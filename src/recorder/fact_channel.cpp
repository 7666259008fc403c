#include "recorder/fact_channel.h"

namespace pavix::app {
namespace {

// The writer thread's entry: its context goes to whoever joins it.
void journal_writer_thread_main(platform::Receiver<JournalContext> contexts, platform::Receiver<FactMessage> facts,
                                PendingFacts& pending, std::optional<JournalContext>& handed_back) {
    handed_back = run_journal_writer(std::move(contexts), std::move(facts), pending);
}

}  // namespace

void release_pending_fact(PendingFacts& pending) {
    std::scoped_lock lock(pending.mutex);
    const std::uint64_t before = pending.count;
    if (before > 0) --pending.count;
    if (before <= 1) pending.condition.notify_all();
}

void wait_for_pending_facts(PendingFacts& pending, const platform::Clock& clock) {
    const auto deadline = platform::deadline_after(clock, kPendingFactsWait);
    std::unique_lock lock(pending.mutex);
    clock.wait_until(lock, pending.condition, deadline, [&] { return pending.count == 0; });
}

std::optional<JournalContext> run_journal_writer(platform::Receiver<JournalContext> contexts,
                                                 platform::Receiver<FactMessage> facts, PendingFacts& pending) {
    auto received = contexts.receive();
    if (!received) return std::nullopt;  // the fact receiver goes with us: later sends find the channel closed
    JournalContext context = std::move(*received);
    std::uint64_t last_id = 0;
    while (auto message = facts.receive()) {
        const auto id = click_or_manual_id(message->record);
        bool stored = true;
        try {
            append_fact(context, std::move(message->record), std::move(message->screenshot));
        } catch (...) {
            // One fact's failure never ends the writer: the journal says that
            // a fact went missing here, and the next one is stored as usual.
            stored = false;
            try {
                append_fact(context, capture::MissedRecord{1, last_id}, std::nullopt);
            } catch (...) {
            }
        }
        release_pending_fact(pending);
        if (stored && id) last_id = *id;
    }
    facts.reset();
    contexts.reset();
    return context;
}

void JournalSink::send_fact(capture::CaptureRecord record, std::optional<capture::ScreenshotPixels> screenshot) {
    if (auto* context = std::get_if<JournalContext>(&sink_)) {
        append_fact(*context, std::move(record), std::move(screenshot));
        return;
    }
    Channel& channel = std::get<Channel>(sink_);
    {
        std::scoped_lock lock(channel.pending->mutex);
        ++channel.pending->count;
    }
    if (!channel.facts.send(FactMessage{std::move(record), std::move(screenshot)}))
        release_pending_fact(*channel.pending);  // the writer has ended: the fact is dropped
}

std::optional<JournalContext> JournalSink::finish() {
    if (auto* context = std::get_if<JournalContext>(&sink_)) return *context;
    Channel& channel = std::get<Channel>(sink_);
    channel.facts.reset();
    channel.writer.join();
    return channel.handed_back ? std::exchange(*channel.handed_back, std::nullopt) : std::nullopt;
}

JournalSink start_journal_writer(JournalContext context, std::shared_ptr<PendingFacts> pending,
                                 const SpawnThread& spawn) {
    auto [context_sender, context_receiver] = platform::make_channel<JournalContext>();
    auto [fact_sender, fact_receiver] = platform::make_channel<FactMessage>(kFactChannelCapacity);
    auto handed_back = std::make_shared<std::optional<JournalContext>>();
    auto writer = spawn(
        std::string(kJournalWriterThread), 0,
        [contexts = std::make_shared<platform::Receiver<JournalContext>>(std::move(context_receiver)),
         facts = std::make_shared<platform::Receiver<FactMessage>>(std::move(fact_receiver)), pending,
         handed_back] { journal_writer_thread_main(std::move(*contexts), std::move(*facts), *pending, *handed_back); });
    if (!writer) return JournalSink(std::move(context));
    if (context_sender.try_send(std::move(context)) != platform::SendStatus::sent) {
        context_sender.reset();  // the writer ends without a context
        writer->join();
        return JournalSink(std::move(context));
    }
    return JournalSink(
        JournalSink::Channel{std::move(*writer), std::move(fact_sender), std::move(pending), std::move(handed_back)});
}

}  // namespace pavix::app
