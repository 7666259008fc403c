// The lookup worker's requests and replies, and the lookup with a deadline.

#include <gtest/gtest.h>

#include <thread>

#include "pavix/capture/uia/lookup.h"
#include "pavix/capture/uia/readers.h"
#include "support/uia_fixture.h"

namespace pavix::capture {
namespace {

using namespace std::chrono_literals;
using namespace pavix::win32;
using sim::ElementId;
using sim::UiaAnswer;

// run_uia_worker on a thread of its own, with channels the test holds.
class LookupWorker : public test_support::UiaFixture {
protected:
    LookupWorker() {
        button_ = add(top_, {.control_type = UIA_ButtonControlTypeId, .name = "Send", .bounds = {100, 100, 200, 140}});
    }

    ~LookupWorker() override { stop(); }

    void start() {
        auto [requests, request_receiver] = platform::make_channel<LookupRequest>();
        auto [reply_sender, replies] = platform::make_channel<LookupReply>();
        auto [ready_sender, ready] = platform::make_channel<UiaReadiness>();
        requests_ = std::move(requests);
        replies_ = std::move(replies);
        UiaWorkerArgs args{std::move(request_receiver),
                           std::move(reply_sender),
                           UiaSetup{},
                           std::move(ready_sender),
                           stop_flag_,
                           pre_read_,
                           make_shared_cell<OpenMenuList>()};
        thread_ = std::thread([args = std::move(args)]() mutable { uia_worker_thread_body(std::move(args)); });
        const auto readiness = ready.receive();
        ASSERT_TRUE(readiness && readiness->has_value());
    }

    void stop() {
        if (!thread_.joinable()) return;
        (void)requests_.send(LookupRequest{LookupRequest::Stop{}});
        thread_.join();
    }

    LookupRequest::Lookup at(std::int32_t x, std::int32_t y, std::uint32_t click_tick = 0, bool allow_pre_read = true) {
        return {allow_pre_read, click_tick, ++last_id_, window_, x, y};
    }

    LookupReply lookup(LookupRequest::Lookup request) {
        EXPECT_TRUE(requests_.send(LookupRequest{request}));
        return replies_.receive().value();
    }

    std::size_t reads() const { return desktop_.calls("IUIAutomation.ElementFromPointBuildCache"); }

    ElementId button_;
    StopFlag stop_flag_ = make_stop_flag();
    SharedCell<PreReadCache> pre_read_ = make_shared_cell<PreReadCache>();
    platform::Sender<LookupRequest> requests_;
    platform::Receiver<LookupReply> replies_;
    std::thread thread_;
    std::uint64_t last_id_ = 0;
};

TEST_F(LookupWorker, APreReadElementAnswersAClickThatFitsIt) {
    start();
    constexpr std::uint32_t kRead = 0xFFFFFF00;  // the ticks cross the wrap
    ElementInfo button;
    button.name = "Send (pre-read)";
    button.bounds = PxRect{100, 100, 200, 140};
    struct Case {
        const char* what;
        std::int32_t x, y;
        std::uint32_t after_read;  // click tick minus the read's end
        bool exact_only;
        std::optional<std::uint32_t> input_after_read;
        bool other_window;
        bool answered;
    };
    const Case cases[] = {
        {"1 ms after the read", 150, 120, 1, false, std::nullopt, false, true},
        {"3,000 ms after", 150, 120, 3000, false, std::nullopt, false, true},
        {"3,001 ms after", 150, 120, 3001, false, std::nullopt, false, false},
        {"at the read's end", 150, 120, 0, false, std::nullopt, false, false},
        {"exact point only, same pixel", 150, 120, 5, true, std::nullopt, false, true},
        {"exact point only, one pixel away", 151, 120, 5, true, std::nullopt, false, false},
        {"inside the bounds", 199, 139, 5, false, std::nullopt, false, true},
        {"on the right edge", 200, 120, 5, false, std::nullopt, false, false},
        {"on the bottom edge", 150, 140, 5, false, std::nullopt, false, false},
        {"input at the click's tick", 150, 120, 5, false, 5, false, true},
        {"input before the click", 150, 120, 5, false, 4, false, false},
        {"another window", 150, 120, 5, false, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pre_read_->with([&](PreReadCache& cache) {
            cache.entry = PreReadEntry{button,
                                       c.input_after_read ? std::optional(kRead + *c.input_after_read) : std::nullopt,
                                       c.other_window ? HWND{0x999} : window_,
                                       150,
                                       120,
                                       kRead - 20,
                                       kRead,
                                       c.exact_only};
            cache.last_click_tick.reset();
        });
        const std::size_t before = reads();
        const std::uint32_t click = kRead + c.after_read;
        const LookupReply reply = lookup(at(c.x, c.y, click));
        EXPECT_EQ(reply.pre_read, c.answered);
        EXPECT_EQ(reads() - before, c.answered ? 0u : 1u);
        EXPECT_EQ(pre_read_->with([](PreReadCache& cache) { return cache.last_click_tick; }), click);
        if (c.answered) {
            EXPECT_EQ(std::get<LookupResult::Found>(reply.result.value).element.name, "Send (pre-read)");
        }
    }
}

TEST_F(LookupWorker, ASecondClickAndADragPointAreReadAfresh) {
    start();
    ElementInfo button;
    button.name = "Send (pre-read)";
    button.bounds = PxRect{100, 100, 200, 140};
    pre_read_->with(
        [&](PreReadCache& cache) { cache.entry = PreReadEntry{button, {}, window_, 150, 120, 1000, 1010, false}; });

    EXPECT_TRUE(lookup(at(150, 120, 1100)).pre_read);
    const LookupReply second = lookup(at(150, 120, 1200));
    EXPECT_FALSE(second.pre_read) << "the read did not start after the last click";
    EXPECT_EQ(std::get<LookupResult::Found>(second.result.value).element.name, "Send");

    pre_read_->with([](PreReadCache& cache) { cache.last_click_tick.reset(); });
    EXPECT_FALSE(lookup(at(150, 120, 1100, false)).pre_read);
    EXPECT_FALSE(pre_read_->with([](PreReadCache& cache) { return cache.last_click_tick; }))
        << "a drag point leaves the last click alone";
}

TEST_F(LookupWorker, AWindowThatClosesBeforeOrDuringTheReadAnswersWindowClosed) {
    start();
    const LookupReply found = lookup(at(150, 120));
    EXPECT_EQ(std::get<LookupResult::Found>(found.result.value).element.name, "Send");
    EXPECT_FALSE(found.retried);

    auto other = at(150, 120);
    other.window = HWND{0x999};
    const std::size_t before = reads();
    EXPECT_TRUE(std::holds_alternative<LookupResult::WindowClosed>(lookup(other).result.value));
    EXPECT_EQ(reads(), before) << "no read for a window that is not there";

    desktop_.delay_uia("IUIAutomation.ElementFromPointBuildCache", 10ms, sim::Latency::waits_for_clock);
    ASSERT_TRUE(requests_.send(LookupRequest{at(150, 120)}));
    ASSERT_TRUE(desktop_.clock().wait_for_waiters(1));
    desktop_.close_window(window_);
    desktop_.advance(10ms);
    const LookupReply closed = replies_.receive().value();
    EXPECT_TRUE(std::holds_alternative<LookupResult::WindowClosed>(closed.result.value));
    EXPECT_EQ(closed.elapsed, (LookupElapsed{0, 10'000'000}));
}

TEST_F(LookupWorker, AFailedReadAnswersItsText) {
    start();
    desktop_.script_uia("IUIAutomation.ElementFromPointBuildCache", {UiaAnswer::error(E_FAIL)});
    desktop_.script_uia("IUIAutomation.ElementFromPoint", {UiaAnswer::error(E_ACCESSDENIED)});
    const LookupReply reply = lookup(at(150, 120));
    EXPECT_EQ(std::get<LookupResult::Failed>(reply.result.value).message, "Access is denied.");
}

TEST_F(LookupWorker, StopIsServedAfterTheLookupsBeforeIt) {
    start();
    desktop_.delay_uia("IUIAutomation.ElementFromPointBuildCache", 10ms, sim::Latency::waits_for_clock);
    ASSERT_TRUE(requests_.send(LookupRequest{at(150, 120)}));
    ASSERT_TRUE(desktop_.clock().wait_for_waiters(1));
    ASSERT_TRUE(requests_.send(LookupRequest{at(150, 120)}));
    ASSERT_TRUE(requests_.send(LookupRequest{LookupRequest::Stop{}}));
    desktop_.advance(10ms);
    ASSERT_TRUE(desktop_.clock().wait_for_waiters(1));
    desktop_.advance(10ms);
    thread_.join();
    EXPECT_EQ(replies_.receive().value().request_id, 1u);
    EXPECT_EQ(replies_.receive().value().request_id, 2u);
    EXPECT_FALSE(replies_.receive()) << "the worker has let go of its reply sender";
}

TEST_F(LookupWorker, RepliesNobodyListensForAreDropped) {
    start();
    replies_.reset();
    ASSERT_TRUE(requests_.send(LookupRequest{at(150, 120)}));
    ASSERT_TRUE(requests_.send(LookupRequest{at(150, 120)}));
    stop();
    EXPECT_EQ(reads(), 2u);
}

TEST_F(LookupWorker, AHandlerThatCannotBeRegisteredIsLeftOut) {
    desktop_.script_uia("IUIAutomation.AddFocusChangedEventHandler", {UiaAnswer::error(E_FAIL)});
    start();
    EXPECT_EQ(desktop_.uia_handlers(), 2u);  // menu opened and tool tip opened
    EXPECT_TRUE(std::holds_alternative<LookupResult::Found>(lookup(at(150, 120)).result.value));
    stop();
    EXPECT_EQ(desktop_.uia_handlers(), 0u);
    EXPECT_EQ(desktop_.calls("IUIAutomation.RemoveFocusChangedEventHandler"), 0u);
}

// --- The lookup with a deadline ---------------------------------------------------------

LookupReply reply_to(std::uint64_t id, std::chrono::nanoseconds elapsed, LookupResult result = {}) {
    if (std::holds_alternative<LookupResult::Found>(result.value))
        std::get<LookupResult::Found>(result.value).element.name = "element " + std::to_string(id);
    return LookupReply{std::move(result), true, false, LookupElapsed::from(elapsed), id};
}

std::string describe(const LookupOutcome& outcome) {
    struct Describe {
        std::string operator()(const LookupOutcome::Found& f) const {
            return "found " + f.element.name + " " + std::to_string(f.ms) + (f.retried ? " retried" : "");
        }
        std::string operator()(const LookupOutcome::Failed& f) const {
            return "failed \"" + f.message + "\" " + std::to_string(f.ms);
        }
        std::string operator()(const LookupOutcome::TimedOut& t) const { return "timed out " + std::to_string(t.ms); }
    };
    return std::visit(Describe{}, outcome.value);
}

TEST(LookupMilliseconds, RoundToATenth) {
    EXPECT_EQ(lookup_ms(std::chrono::nanoseconds(12'345'678)), 12.3);
    EXPECT_EQ(lookup_ms(LookupElapsed{1, 5'000'000}), 1005.0);
    EXPECT_EQ(lookup_ms(std::chrono::nanoseconds(50'000)), 0.1) << "halves away from zero";
    EXPECT_EQ(lookup_ms(std::chrono::nanoseconds(-5)), 0.0);
}

TEST(ElementLookup, AnswersFromWhatIsQueuedByTheDeadline) {
    sim::Desktop desktop;
    platform::ManualClock& clock = desktop.clock();
    struct Case {
        const char* what;
        std::vector<LookupReply> queued;
        std::chrono::milliseconds budget;
        std::chrono::milliseconds already_passed;  // the call comes this late
        const char* outcome;
    };
    const Case cases[] = {
        {"a reply within the budget", {reply_to(7, 3ms)}, 30ms, 0ms, "found element 7 3.000000 retried"},
        {"a late reply to an earlier request first",
         {reply_to(6, 40ms), reply_to(7, 3ms)},
         30ms,
         0ms,
         "found element 7 3.000000 retried"},
        {"WindowClosed",
         {reply_to(7, 4ms, {LookupResult::WindowClosed{}})},
         30ms,
         0ms,
         "failed \"the window clicked in closed before it could be read\" 4.000000"},
        {"a failed read",
         {reply_to(7, 5ms, {LookupResult::Failed{"Access is denied."}})},
         30ms,
         0ms,
         "failed \"Access is denied.\" 5.000000"},
        {"deadline passed, reply within the budget",
         {reply_to(7, 29ms)},
         30ms,
         35ms,
         "found element 7 29.000000 retried"},
        {"deadline passed, reply over the budget", {reply_to(7, 31ms)}, 30ms, 35ms, "timed out 35.000000"},
        {"deadline passed, only other requests' replies",
         {reply_to(5, 1ms), reply_to(6, 1ms)},
         30ms,
         35ms,
         "timed out 35.000000"},
        {"zero budget, zero elapsed", {reply_to(7, 0ms)}, 0ms, 0ms, "found element 7 0.000000 retried"},
        {"zero budget, any elapsed", {reply_to(7, std::chrono::nanoseconds(1))}, 0ms, 0ms, "timed out 0.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto [sender, receiver] = platform::make_channel<LookupReply>();
        for (const auto& r : c.queued) sender.send(r);
        const auto start = clock.now();
        clock.advance(c.already_passed);
        EXPECT_EQ(describe(request_element_lookup(receiver, 7, start, start + c.budget)), c.outcome);
    }
}

TEST(ElementLookup, BecomesTheClickRecordsUiaAndElementMembers) {
    using Status = UiaLookupRecord::Status;
    ElementInfo element;
    element.name = "Send";
    const auto found = click_lookup_members({LookupOutcome::Found{element, 2.5, true, true}});
    EXPECT_EQ(found.uia, (UiaLookupRecord{Status::ok, 2.5, true, std::nullopt, true}));
    EXPECT_EQ(found.element, element);
    const auto failed = click_lookup_members({LookupOutcome::Failed{"Access is denied.", 1.0}});
    EXPECT_EQ(failed.uia, (UiaLookupRecord{Status::error, 1.0, false, "Access is denied.", false}));
    EXPECT_FALSE(failed.element);
    const auto timed_out = click_lookup_members({LookupOutcome::TimedOut{30.0}});
    EXPECT_EQ(timed_out.uia, (UiaLookupRecord{Status::timeout, 30.0, false, std::nullopt, false}));
    EXPECT_FALSE(timed_out.element);
}

TEST(ElementLookup, WaitsUntilTheDeadlineAndTellsAStoppedWorkerFromASilentOne) {
    sim::Desktop desktop;
    platform::ManualClock& clock = desktop.clock();
    auto wait = [&](auto during) {
        auto channel = platform::make_channel<LookupReply>();
        const auto start = clock.now();
        auto outcome = std::async(std::launch::async, [&channel, start] {
            return describe(request_element_lookup(channel.second, 7, start, start + 30ms));
        });
        EXPECT_TRUE(clock.wait_for_waiters(1));
        during(channel.first);
        return outcome.get();
    };
    EXPECT_EQ(wait([&](auto& sender) {
                  clock.advance(10ms);
                  sender.reset();
              }),
              "failed \"UIA worker stopped\" 10.000000");
    EXPECT_EQ(wait([&](auto& sender) { sender.send(reply_to(7, 12ms)); }), "found element 7 12.000000 retried");
    EXPECT_EQ(wait([&](auto&) { clock.advance(30ms); }), "timed out 30.000000");
    EXPECT_EQ(wait([&](auto& sender) {
                  sender.send(reply_to(6, 1ms));  // dropped; the wait goes on
                  EXPECT_TRUE(clock.wait_for_waiters(1));
                  clock.advance(30ms);
                  sender.reset();
              }),
              "timed out 30.000000")
        << "a worker that ends after the deadline";
}

}  // namespace
}  // namespace pavix::capture
