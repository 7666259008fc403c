#include <gtest/gtest.h>

#include "journal_fixture.h"
#include "pavix/library/fs/posix_file_system.h"

namespace pavix::app::testing {
namespace {

// Throws once from the creation of one file, as a fault deep inside the
// journal would.
class ThrowingFileSystem final : public library::PosixFileSystem {
public:
    explicit ThrowingFileSystem(std::string name) : name_(std::move(name)) {}
    std::expected<std::unique_ptr<library::WritableFile>, library::IoError> create_new(
        const library::Path& path, library::FileAccess access = library::FileAccess::everyone) override {
        if (path.filename() == name_ && !thrown_.exchange(true)) throw std::bad_alloc();
        return PosixFileSystem::create_new(path, access);
    }

private:
    std::string name_;
    std::atomic<bool> thrown_{false};
};

class FactChannelTest : public JournalTest {
protected:
    // A browser click that makes the writer wait for its page report until
    // the clock moves: the writer is busy for as long as the test likes.
    void occupy_writer(JournalSink& sink) {
        connect_browser(BrowserKind::chrome);
        sink.send_fact(test_click(1, clock_.tick_count(), "chrome.exe"), std::nullopt);
        spin_until([&] { return clock_.waiters() == 1; });
    }

    JournalSink start_writer() { return start_journal_writer(context(), session_.pending_facts); }

    [[nodiscard]] std::uint64_t pending() const {
        std::scoped_lock lock(session_.pending_facts->mutex);
        return session_.pending_facts->count;
    }
};

TEST_F(FactChannelTest, ANinthFactWaitsUntilTheWriterTakesOne) {
    JournalSink sink = start_writer();
    ASSERT_FALSE(sink.is_direct());
    occupy_writer(sink);
    for (std::uint64_t id = 2; id <= 9; ++id) sink.send_fact(test_click(id, clock_.tick_count()), std::nullopt);

    std::atomic<bool> sent{false};
    std::thread ninth([&] {
        sink.send_fact(test_click(10, clock_.tick_count()), std::nullopt);
        sent = true;
    });
    spin_until([&] { return pending() == 10; });
    EXPECT_FALSE(sent.load());
    EXPECT_TRUE(folder_names(events()).empty());

    clock_.advance(std::chrono::milliseconds(250));  // the page report is given up: the writer goes on
    ninth.join();
    auto context = sink.finish();
    ASSERT_TRUE(context.has_value());
    EXPECT_TRUE(context->last_status.has_value());
    // Everything queued was stored before the writer ended, in the order sent.
    ASSERT_EQ(folder_names(events()).size(), 10u);
    for (std::uint64_t sequence = 1; sequence <= 10; ++sequence)
        EXPECT_EQ(number_at(entry(sequence), "record.id"), sequence);
    EXPECT_EQ(pending(), 0u);
}

TEST_F(FactChannelTest, AFactSentAfterTheWriterEndedIsDropped) {
    // A writer whose context never came ends at once with nothing, and its
    // fact channel with it.
    auto [context_sender, context_receiver] = platform::make_channel<JournalContext>();
    auto [fact_sender, fact_receiver] = platform::make_channel<FactMessage>(kFactChannelCapacity);
    context_sender.reset();
    EXPECT_FALSE(
        run_journal_writer(std::move(context_receiver), std::move(fact_receiver), *session_.pending_facts).has_value());

    JournalSink sink(JournalSink::Channel{.writer = {},
                                          .facts = std::move(fact_sender),
                                          .pending = session_.pending_facts,
                                          .handed_back = std::make_shared<std::optional<JournalContext>>()});
    sink.send_fact(test_click(1, kStartTick), test_pixels(2, 2));
    EXPECT_EQ(pending(), 0u);
    EXPECT_FALSE(sink.finish().has_value());
    EXPECT_FALSE(fs::exists(session_.folder));
}

TEST_F(FactChannelTest, WaitingForPendingFactsEndsAtZeroOrAfterFiveSeconds) {
    wait_for_pending_facts(*session_.pending_facts, clock_);  // nothing pending: at once

    session_.pending_facts->count = 1;
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        wait_for_pending_facts(*session_.pending_facts, clock_);
        done = true;
    });
    spin_until([&] { return clock_.waiters() == 1; });
    clock_.advance(std::chrono::milliseconds(4999));
    EXPECT_FALSE(done.load());
    clock_.advance(std::chrono::milliseconds(1));
    waiter.join();
    EXPECT_EQ(pending(), 1u);

    // The writer handling the last fact ends the wait at once.
    std::thread released([&] { wait_for_pending_facts(*session_.pending_facts, clock_); });
    spin_until([&] { return clock_.waiters() == 1; });
    release_pending_fact(*session_.pending_facts);
    released.join();
    EXPECT_EQ(pending(), 0u);
}

TEST_F(FactChannelTest, AFactThatFailsUnexpectedlyBecomesAMissedRecord) {
    ThrowingFileSystem throwing("00000000000000000003.json.tmp");
    JournalContext journal = context();
    journal.fs = &throwing;
    JournalSink sink = start_journal_writer(std::move(journal), session_.pending_facts);
    sink.send_fact(test_click(4, kStartTick), std::nullopt);
    sink.send_fact(capture::DoubleClickRecord{.of = 4, .tick_ms = kStartTick}, std::nullopt);
    sink.send_fact(test_click(6, kStartTick), std::nullopt);  // its entry throws
    sink.send_fact(test_click(7, kStartTick), std::nullopt);
    ASSERT_TRUE(sink.finish().has_value());

    EXPECT_EQ(folder_names(events()),
              (std::vector<std::string>{"00000000000000000001.json", "00000000000000000002.json",
                                        "00000000000000000004.json", "00000000000000000005.json"}));
    const json::Value missed = entry(4);
    EXPECT_EQ(text_at(missed, "record.kind"), "missed");
    EXPECT_EQ(number_at(missed, "record.count"), 1u);
    EXPECT_EQ(number_at(missed, "record.afterId"), 4u);
    EXPECT_EQ(number_at(entry(5), "record.id"), 7u);
    EXPECT_EQ(pending(), 0u);
}

TEST_F(FactChannelTest, AStoredFactIsNotMissedWhenThePageCannotBeTold) {
    backend_->fail_event("recorder:fact");
    JournalSink sink = start_writer();
    sink.send_fact(test_click(1, kStartTick), std::nullopt);
    sink.send_fact(test_click(2, kStartTick), std::nullopt);
    ASSERT_TRUE(sink.finish().has_value());
    EXPECT_EQ(folder_names(events()),
              (std::vector<std::string>{"00000000000000000001.json", "00000000000000000002.json"}));
    EXPECT_EQ(text_at(entry(2), "record.kind"), "click");

    backend_->fail_event("recorder:state");
    JournalSink again = start_writer();
    again.send_fact(test_click(3, kStartTick), std::nullopt);
    ASSERT_TRUE(again.finish().has_value());
    EXPECT_EQ(number_at(entry(3), "record.id"), 3u);
    EXPECT_EQ(session_.missed_facts->unjournaled_count.load(), 0u);
}

TEST_F(FactChannelTest, WithoutAWriterThreadFactsAreStoredOnTheSendersThread) {
    const SpawnThread cannot_start = [](std::string, std::size_t, std::function<void()>) {
        return std::expected<platform::NamedThread, std::error_code>(
            std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again)));
    };
    JournalSink sink = start_journal_writer(context(), session_.pending_facts, cannot_start);
    ASSERT_TRUE(sink.is_direct());
    sink.send_fact(test_click(1, kStartTick), test_pixels(2, 2));
    EXPECT_EQ(folder_names(events()), std::vector<std::string>{"00000000000000000001.json"});
    EXPECT_EQ(folder_names(media()), std::vector<std::string>{"click-1.webp"});
    EXPECT_EQ(pending(), 0u);
    auto context = sink.finish();
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->session_id, "s1");
}

}  // namespace
}  // namespace pavix::app::testing
