// The start and release of a recording's UI Automation side.

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <mutex>
#include <set>

#include "pavix/capture/uia/client.h"
#include "pavix/capture/uia/workers.h"
#include "support/uia_fixture.h"

namespace pavix::capture {
namespace {

using namespace std::chrono_literals;
using namespace pavix::win32;
using sim::UiaAnswer;

// Starts threads for real, fails those it is told to, and notes which
// started and the order in which they ended, with the two stop flags as
// they were at each end.
class ThreadLog {
public:
    struct End {
        std::string name;
        bool reader_stop = false;
        bool lookup_stop = false;
    };

    platform::ThreadStarter starter() {
        return [this](std::string name, std::size_t stack,
                      std::function<void()> body) -> std::expected<platform::NamedThread, std::error_code> {
            if (failing.count(name)) return std::unexpected(std::error_code(EAGAIN, std::generic_category()));
            {
                std::scoped_lock lock(mutex_);
                started_.push_back(name);
            }
            return platform::spawn_named_thread(name, stack, [this, name, body = std::move(body)] {
                body();
                std::scoped_lock lock(mutex_);
                ends_.push_back({name, reader_stop && reader_stop->load(), lookup_stop && lookup_stop->load()});
            });
        };
    }

    void watch(const UiaWorkers& workers) {
        std::scoped_lock lock(mutex_);
        reader_stop = workers.reader_stop;
        lookup_stop = workers.lookup_stop;
    }

    std::vector<std::string> started() const {
        std::scoped_lock lock(mutex_);
        return started_;
    }
    std::vector<End> ends() const {
        std::scoped_lock lock(mutex_);
        return ends_;
    }
    std::size_t position_of_end(const std::string& name) const {
        const auto all = ends();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].name == name) return i;
        return all.size();
    }

    std::set<std::string> failing;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> started_;
    std::vector<End> ends_;
    StopFlag reader_stop;
    StopFlag lookup_stop;
};

class UiaStart : public test_support::UiaFixture {
protected:
    UiaStart() {
        button_ = add(top_, {.control_type = UIA_ButtonControlTypeId, .name = "Send", .bounds = {100, 100, 200, 140}});
    }
    // The threads left running log their ends here.
    ~UiaStart() override { test_support::finish_detached_threads(desktop_); }

    std::expected<std::unique_ptr<UiaWorkers>, UiaStartError> spawn() {
        UiaSetup setup;
        setup.capture_state = SharedStateMachine();
        return spawn_uia_workers(std::move(setup), log_.starter());
    }

    std::unique_ptr<UiaWorkers> started() {
        auto workers = spawn();
        EXPECT_TRUE(workers.has_value()) << workers.error().message();
        if (!workers) return nullptr;
        log_.watch(**workers);
        return std::move(*workers);
    }

    static LookupReply lookup(UiaWorkers& workers, std::int32_t x, std::int32_t y, HWND window) {
        EXPECT_TRUE(workers.lookup_requests.send(LookupRequest{LookupRequest::Lookup{false, 0, 1, window, x, y}}));
        return workers.lookup_replies.receive().value();
    }

    ThreadLog log_;
    sim::ElementId button_;
};

TEST(UiaStartError, SaysWhatFailed) {
    const std::pair<UiaStartError, std::string> cases[] = {
        {{UiaStartError::Spawn{std::error_code(EAGAIN, std::generic_category())}},
         std::error_code(EAGAIN, std::generic_category()).message()},
        {{UiaStartError::NotReady{"UI Automation"}}, "UI Automation did not become ready within five seconds"},
        {{UiaStartError::WorkerStopped{}}, "the lookup worker stopped before it was ready"},
        {{UiaStartError::Unavailable{"Class not registered"}}, "UI Automation unavailable: Class not registered"},
        {{UiaStartError::CacheRequest{"Access is denied."}}, "UIA cache request failed: Access is denied."},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
}

TEST_F(UiaStart, FailsWithWhatStoodInTheWay) {
    log_.failing = {"zuvrak-uia"};
    EXPECT_EQ(spawn().error().message(), std::error_code(EAGAIN, std::generic_category()).message());
    log_.failing.clear();

    const std::uint32_t before = desktop_.tick();
    desktop_.script_uia("CUIAutomation", {UiaAnswer::error(REGDB_E_CLASSNOTREG)});
    EXPECT_EQ(spawn().error().message(), "UI Automation unavailable: Class not registered");
    EXPECT_EQ(desktop_.tick(), before) << "without waiting";

    desktop_.script_uia("IUIAutomation.CreateCacheRequest", {UiaAnswer::error(E_ACCESSDENIED)});
    EXPECT_EQ(spawn().error().message(), "UIA cache request failed: Access is denied.");

    // A worker that ends without a word.
    const auto mute = [](std::string name, std::size_t stack, std::function<void()> body) {
        if (name == "zuvrak-uia") body = [] {};
        return platform::spawn_named_thread(std::move(name), stack, std::move(body));
    };
    EXPECT_EQ(spawn_uia_workers(UiaSetup{}, mute).error().message(), "the lookup worker stopped before it was ready");
    EXPECT_EQ(desktop_.uia_handlers(), 0u);
}

TEST_F(UiaStart, WaitsFiveSecondsForTheLookupWorker) {
    // The lookup worker's start is slow (only it registers handlers).
    const std::string slow = "IUIAutomation.AddFocusChangedEventHandler";
    desktop_.delay_uia(slow, 4900ms, sim::Latency::waits_for_clock);
    auto in_time = std::async(std::launch::async, [&] { return spawn(); });
    ASSERT_TRUE(desktop_.clock().wait_for_waiters(2));  // the start and the worker
    desktop_.advance(4900ms);
    EXPECT_TRUE(in_time.get().has_value());
    test_support::finish_detached_threads(desktop_);

    desktop_.delay_uia(slow, 5100ms, sim::Latency::waits_for_clock);
    auto too_late = std::async(std::launch::async, [&] { return spawn(); });
    ASSERT_TRUE(desktop_.clock().wait_for_waiters(2));
    desktop_.advance(5000ms);
    EXPECT_EQ(too_late.get().error().message(), "UI Automation did not become ready within five seconds");
    desktop_.advance(100ms);
    test_support::finish_detached_threads(desktop_);
    EXPECT_EQ(desktop_.uia_handlers(), 0u) << "it let go of its handlers and ended";
    EXPECT_EQ(desktop_.calls("IUIAutomation.ElementFromPointBuildCache"), 0u);
}

TEST_F(UiaStart, EveryReaderThreadHasAClientWithTimeOuts) {
    started().reset();
    test_support::finish_detached_threads(desktop_);
    EXPECT_EQ(desktop_.calls("CUIAutomation8"), 5u);  // the fixture's, the lookup worker's and three readers'
    EXPECT_EQ(desktop_.calls("IUIAutomation2.put_TransactionTimeout"), 5u);
    const auto client = open_uia_client().value();
    const auto eight = std::dynamic_pointer_cast<IUIAutomation2>(client);
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->get_ConnectionTimeout().value(), 500u);
    EXPECT_EQ(eight->get_TransactionTimeout().value(), 500u);

    desktop_.script_uia("IUIAutomation2.put_TransactionTimeout", {UiaAnswer::error(E_FAIL)});
    EXPECT_FALSE(std::dynamic_pointer_cast<IUIAutomation2>(open_uia_client().value())) << "the plain client";
    desktop_.script_uia("CUIAutomation8", {UiaAnswer::empty()});
    EXPECT_FALSE(std::dynamic_pointer_cast<IUIAutomation2>(open_uia_client().value()));
}

TEST_F(UiaStart, StartsEveryThreadAndServesLookupsAndOrigins) {
    auto workers = started();
    ASSERT_TRUE(workers);
    EXPECT_EQ(log_.started(), (std::vector<std::string>{"zuvrak-uia", "zuvrak-uia-pre-read", "zuvrak-pop-ups",
                                                        "zuvrak-uia-pop-ups", "zuvrak-uia-origin"}));
    EXPECT_TRUE(workers->popup_watch);
    EXPECT_TRUE(workers->origin_reader);
    EXPECT_EQ(desktop_.uia_handlers(), 3u);
    EXPECT_EQ(std::get<LookupResult::Found>(lookup(*workers, 150, 120, window_).result.value).element.name, "Send");
    ASSERT_TRUE(workers->origin_requests.send(OriginRequest{OriginRequest::Read{42, window_}}));
    const OriginReply origin = workers->origin_replies.receive().value();
    EXPECT_EQ(origin.id, 42u);
    EXPECT_FALSE(origin.origin);
}

TEST_F(UiaStart, AFailingPopUpWatchLeavesNoWatchAndNoReader) {
    desktop_.fail("SetWinEventHook", ERROR_INVALID_PARAMETER, 0, 2);
    auto workers = started();
    ASSERT_TRUE(workers);
    EXPECT_FALSE(workers->popup_watch);
    EXPECT_EQ(log_.started(),
              (std::vector<std::string>{"zuvrak-uia", "zuvrak-uia-pre-read", "zuvrak-pop-ups", "zuvrak-uia-origin"}));
    EXPECT_EQ(std::get<LookupResult::Found>(lookup(*workers, 150, 120, window_).result.value).element.name, "Send");
    ASSERT_TRUE(workers->origin_requests.send(OriginRequest{OriginRequest::Read{1, window_}}));
    EXPECT_EQ(workers->origin_replies.receive().value().id, 1u);

    // A pop-up reader that cannot start takes the watch down with it.
    log_.failing = {"zuvrak-uia-pop-ups"};
    auto without_reader = started();
    ASSERT_TRUE(without_reader);
    EXPECT_FALSE(without_reader->popup_watch);
    EXPECT_EQ(desktop_.win_event_hooks(), 0u);
}

TEST_F(UiaStart, TheReleaseStopsTheThreadsInOrder) {
    auto workers = started();
    ASSERT_TRUE(workers);
    const StopFlag reader_stop = workers->reader_stop;
    workers.reset();
    const auto ends = log_.ends();
    ASSERT_LT(log_.position_of_end("zuvrak-pop-ups"), log_.position_of_end("zuvrak-uia"));
    const auto watch = ends[log_.position_of_end("zuvrak-pop-ups")];
    EXPECT_TRUE(watch.reader_stop) << "the readers are told first";
    EXPECT_FALSE(watch.lookup_stop) << "the watch is joined before the lookup worker is told";
    EXPECT_TRUE(ends[log_.position_of_end("zuvrak-uia")].lookup_stop);
    EXPECT_LT(log_.position_of_end("zuvrak-uia-origin"), ends.size()) << "joined";
    EXPECT_TRUE(reader_stop->load());
    EXPECT_EQ(desktop_.uia_handlers(), 0u);
    EXPECT_EQ(desktop_.win_event_hooks(), 0u);
    test_support::finish_detached_threads(desktop_);
    EXPECT_EQ(log_.ends().size(), 5u) << "the pre-read and the pop-up reader end on the stop flag";
}

TEST_F(UiaStart, WithoutTheOptionalThreadsOnlyTheLookupWorkerIsJoined) {
    desktop_.fail("SetWinEventHook", ERROR_INVALID_PARAMETER, 0, 2);
    log_.failing = {"zuvrak-uia-origin", "zuvrak-uia-pre-read"};
    auto workers = started();
    ASSERT_TRUE(workers);
    EXPECT_FALSE(workers->popup_watch);
    EXPECT_FALSE(workers->origin_reader);
    workers.reset();
    EXPECT_LT(log_.position_of_end("zuvrak-uia"), log_.ends().size());
}

TEST_F(UiaStart, AReleaseWaitsForTheReadInProgress) {
    auto workers = started();
    ASSERT_TRUE(workers);
    desktop_.delay_uia("IUIAutomation.ElementFromPointBuildCache", 10ms, sim::Latency::waits_for_clock);
    ASSERT_TRUE(workers->lookup_requests.send(LookupRequest{LookupRequest::Lookup{false, 0, 1, window_, 150, 120}}));
    ASSERT_TRUE(desktop_.clock().wait_for_waiters(2));  // the pre-read's sleep and the read
    const std::size_t names_read = desktop_.calls("IUIAutomationElement.get_CachedName");
    auto release = std::async(std::launch::async, [&] { workers.reset(); });
    EXPECT_EQ(release.wait_for(0ms), std::future_status::timeout);
    desktop_.advance(10ms);
    release.get();
    EXPECT_GT(desktop_.calls("IUIAutomationElement.get_CachedName"), names_read) << "the read ran to its end";
}

TEST_F(UiaStart, AReleaseDoesNotHangOnAProgramThatStoppedAnswering) {
    const DWORD stuck = desktop_.add_process({});
    const HWND window = desktop_.open_window({.title = "Stuck", .bounds = {1000, 0, 1200, 200}, .pid = stuck});
    auto workers = started();
    ASSERT_TRUE(workers);
    desktop_.set_uia_hung(stuck, true);
    ASSERT_TRUE(workers->lookup_requests.send(LookupRequest{LookupRequest::Lookup{false, 0, 1, window, 1100, 100}}));
    ASSERT_TRUE(desktop_.clock().wait_for_waiters(2));
    auto release = std::async(std::launch::async, [&] { workers.reset(); });
    // Each call into the program waits for the client's transaction time-out.
    while (release.wait_for(0ms) != std::future_status::ready) {
        (void)desktop_.clock().wait_for_waiters(2, 1ms);
        desktop_.advance(500ms);
    }
    release.get();
}

TEST_F(UiaStart, AReleaseCompletesWhileAFocusHandlerIsInFlight) {
    const auto field = add(top_, {.control_type = UIA_EditControlTypeId, .name = "Search", .bounds = {0, 0, 90, 20}});
    auto workers = started();
    ASSERT_TRUE(workers);
    desktop_.delay_uia("IUIAutomationFocusChangedEventHandler.HandleFocusChangedEvent", 100ms,
                       sim::Latency::waits_for_clock);
    desktop_.focus_element(field);
    ASSERT_TRUE(desktop_.clock().wait_for_waiters(2));  // the pre-read's sleep and the handler call
    auto release = std::async(std::launch::async, [&] { workers.reset(); });
    EXPECT_EQ(release.wait_for(0ms), std::future_status::timeout);
    desktop_.advance(100ms);
    release.get();
    EXPECT_EQ(desktop_.uia_handlers(), 0u);
}

}  // namespace
}  // namespace pavix::capture
