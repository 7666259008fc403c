#include "recorder/page_target.h"

#include <gtest/gtest.h>

#include "journal_fixture.h"

namespace pavix::app::testing {
namespace {

capture::PageTarget target_named(std::string name) {
    capture::PageTarget target;
    target.name = std::move(name);
    return target;
}

class PageTargetTest : public JournalTest {
protected:
    PageTargetTest() {
        connect_browser(BrowserKind::chrome);
        connect_browser(BrowserKind::edge);
    }

    // A report that arrived `offset` ms from the click (negative: before it).
    PageReport report(std::int32_t offset, std::string name, std::string title = "",
                      BrowserKind browser = BrowserKind::chrome) const {
        return PageReport{.title = std::move(title),
                          .target = target_named(std::move(name)),
                          .tick = click_tick_ + static_cast<std::uint32_t>(offset),
                          .browser = browser};
    }

    void queue(PageReport report) { append_page_report(*link_.state, std::move(report)); }

    [[nodiscard]] std::vector<std::string> queued_names() const {
        std::scoped_lock lock(link_.state->reports_mutex);
        std::vector<std::string> names;
        for (const auto& r : link_.state->reports) names.push_back(r.target ? r.target->name.value_or("") : "-");
        return names;
    }

    // Moves the clock forward to a tick.
    void advance_to(capture::Tick tick) {
        const std::int32_t step = capture::tick_difference(tick, clock_.tick_count());
        EXPECT_GE(step, 0);
        clock_.advance(std::chrono::milliseconds(std::max(step, 0)));
    }

    // Pairs a click journalled `late` ms after its tick on this thread (a
    // click that late never waits); answers the name of the page target it
    // got, "" for none.
    std::string pair(std::string exe = "chrome.exe", std::string title = "Inbox (3) - Mail", std::uint32_t late = 400) {
        advance_to(click_tick_ + late);
        capture::CaptureRecord record = test_click(1, click_tick_, std::move(exe), std::move(title));
        attach_page_target(*app_, record, clock_);
        EXPECT_EQ(clock_.waiters(), 0u);
        const auto& page = record.get_if<capture::ClickRecord>()->page;
        return page ? page->name.value_or("?") : "";
    }

    capture::Tick click_tick_ = kStartTick + 4000;  // 96 ms before the tick wraps
};

TEST_F(PageTargetTest, PairsClicksInChromeAndEdgeOnly) {
    struct Case {
        std::string exe;
        BrowserKind browser;
        std::string page;
    };
    const Case cases[] = {
        {"chrome.exe", BrowserKind::chrome, "a"}, {"CHROME.EXE", BrowserKind::chrome, "a"},
        {"MsEdge.exe", BrowserKind::edge, "a"},   {"msedge.exe", BrowserKind::chrome, ""},
        {"chrome.exe2", BrowserKind::chrome, ""}, {"notchrome.exe", BrowserKind::chrome, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        {
            std::scoped_lock lock(link_.state->reports_mutex);
            link_.state->reports.clear();
        }
        queue(report(0, "a", "", c.browser));
        EXPECT_EQ(pair(c.exe), c.page);
    }
}

TEST_F(PageTargetTest, TakesTheNearestReportWithin400Milliseconds) {
    struct Case {
        std::vector<std::pair<std::int32_t, std::string>> reports;  // in queue order
        std::string taken;
    };
    const Case cases[] = {
        {{{-400, "a"}}, "a"},
        {{{400, "a"}}, "a"},
        {{{-401, "a"}, {401, "b"}}, ""},
        {{{-120, "a"}, {80, "b"}}, "b"},
        {{{-100, "a"}, {100, "b"}}, "a"},
        {{{100, "b"}, {-100, "a"}}, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken);
        click_tick_ += 10'000;
        for (const auto& [offset, name] : c.reports) queue(report(offset, name));
        EXPECT_EQ(pair("chrome.exe", "Inbox (3) - Mail", 401), c.taken);
    }
}

TEST_F(PageTargetTest, ATitleFitsWhenTheWindowsTitleBeginsWithIt) {
    struct Case {
        std::string window;
        std::string report;
        bool fits;
    };
    const Case cases[] = {
        {"Inbox  (3)\u00a0- Mail - Google Chrome", " Inbox (3) -\tMail", true},
        {"Inbox (3) - Mail - Google Chrome", "Mail", false},
        {"Inbox (3) - Mail - Google Chrome", "inbox", false},
        {"Inbox (3) - Mail - Google Chrome", "", true},
        {"", "Anything", true},
        {" \t", "Anything", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        click_tick_ += 10'000;
        queue(report(0, "t", c.report));
        EXPECT_EQ(pair("chrome.exe", c.window), c.fits ? "t" : "");
    }
}

TEST_F(PageTargetTest, ReportsOlderThanTwoSecondsAreDroppedUnseen) {
    // Paired 1,700 ms after the click, a report from 301 ms before it is
    // 2,001 ms old: gone, though it fits the click in every other way.
    queue(report(-301, "old"));
    queue(report(0, "b", "", BrowserKind::edge));
    EXPECT_EQ(pair("chrome.exe", "Inbox (3) - Mail", 1700), "");
    EXPECT_EQ(queued_names(), std::vector<std::string>{"b"});

    click_tick_ += 10'000;
    queue(report(-300, "kept"));  // 2,000 ms old
    EXPECT_EQ(pair("chrome.exe", "Inbox (3) - Mail", 1700), "kept");
}

TEST_F(PageTargetTest, AReportWithoutATargetIsTakenAndThePageKept) {
    queue(PageReport{.title = "", .target = std::nullopt, .tick = click_tick_, .browser = BrowserKind::chrome});
    advance_to(click_tick_ + 10);
    capture::ClickRecord click = test_click(1, click_tick_, "chrome.exe");
    click.page = target_named("earlier");
    capture::CaptureRecord record = click;
    attach_page_target(*app_, record, clock_);
    EXPECT_EQ(record.get_if<capture::ClickRecord>()->page, target_named("earlier"));
    EXPECT_TRUE(queued_names().empty());
}

TEST_F(PageTargetTest, WaitsForALateReportUntil250MillisecondsAfterTheClick) {
    const auto attach_in_thread = [&](capture::CaptureRecord& record) {
        return std::thread([&] { attach_page_target(*app_, record, clock_); });
    };
    advance_to(click_tick_ + 100);

    // A report arriving while the click waits ends the wait at once.
    capture::CaptureRecord first = test_click(1, click_tick_, "chrome.exe");
    std::thread pairing = attach_in_thread(first);
    spin_until([&] { return clock_.waiters() == 1; });
    queue(report(90, "late"));
    pairing.join();
    EXPECT_EQ(first.get_if<capture::ClickRecord>()->page, target_named("late"));

    // Without one the wait ends 250 ms after the click's tick, not after its start.
    capture::CaptureRecord second = test_click(2, click_tick_, "chrome.exe");
    pairing = attach_in_thread(second);
    spin_until([&] { return clock_.waiters() == 1; });
    clock_.advance(std::chrono::milliseconds(149));
    EXPECT_EQ(clock_.waiters(), 1u);
    clock_.advance(std::chrono::milliseconds(1));
    pairing.join();
    EXPECT_FALSE(second.get_if<capture::ClickRecord>()->page.has_value());

    // A click that reaches the journal 300 ms late does not wait at all.
    queue(report(-1000, "far"));
    EXPECT_EQ(pair("chrome.exe", "Inbox (3) - Mail", 300), "");
}

TEST_F(PageTargetTest, LeavesTheQueueAloneWhileNoRecordingIsToldOrNoSuchBrowserIsConnected) {
    queue(report(-5000, "stale"));
    {
        std::scoped_lock lock(link_.state->mutex);
        link_.state->link.recording = false;
    }
    EXPECT_EQ(pair(), "");
    EXPECT_EQ(queued_names(), std::vector<std::string>{"stale"});

    {
        std::scoped_lock lock(link_.state->mutex);
        link_.state->link.recording = true;
        link_.state->link.connections = {BrowserConnection{.kind = BrowserKind::edge},
                                         BrowserConnection{.kind = BrowserKind::closed}};
    }
    EXPECT_EQ(pair(), "");
    EXPECT_EQ(queued_names(), std::vector<std::string>{"stale"});
}

}  // namespace
}  // namespace pavix::app::testing
