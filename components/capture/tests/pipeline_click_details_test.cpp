// Positions in percent, the element lookup's members, the
// filter button and the window screenshot of the capture pipeline.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/pipeline_fixture.h"
#include "support/uia_fixture.h"

namespace pavix::capture {
namespace {

using namespace std::chrono_literals;

TEST(PipelinePercent, PointsAndBoxesInPercentOfTheCapturedRectangle) {
    const PxRect wide{100, 0, 1100, 200};
    struct Case {
        std::int32_t x;
        std::optional<double> pct;
    };
    for (const Case c : {Case{100, 0.0}, Case{101, 0.1}, Case{1100, std::nullopt}, Case{99, std::nullopt},
                         Case{600, 50.0}, Case{1099, 99.9}}) {
        const auto p = point_percent(c.x, 100, wide);
        EXPECT_EQ(p ? std::optional<double>(p->x) : std::nullopt, c.pct) << c.x;
    }
    // Halves away from zero at the third decimal: 1 of 1,600 is 0.0625 % → 0.063.
    EXPECT_EQ(percent_x(1, PxRect{0, 0, 1600, 10}), 0.063);
    EXPECT_EQ(percent_x(-1, PxRect{0, 0, 1600, 10}), -0.063);
    EXPECT_FALSE(point_percent(0, 0, PxRect{0, 0, 0, 10}));

    // The visible part of an element only; nothing when none is visible.
    const PxRect shot{0, 0, 200, 100};
    EXPECT_EQ(box_percent(PxRect{150, 50, 250, 150}, shot), (PercentBox{75, 50, 25, 50}));
    EXPECT_FALSE(box_percent(PxRect{200, 0, 300, 50}, shot));

    const std::vector<MenuItem> items{{"Open", PxRect{0, 0, 100, 10}}, {"Gone", PxRect{300, 0, 400, 10}}, {"Bare", {}}};
    EXPECT_EQ(menu_items_to_boxes(items, shot),
              (std::vector<MenuItemBox>{{"Open", PercentBox{0, 0, 50, 10}}, {"Gone", {}}, {"Bare", {}}}));
}

TEST(PipelineClickUia, LookupOutcomesBecomeTheUiaMember) {
    using Status = UiaLookupRecord::Status;
    ElementInfo button{.control_type = "Button", .class_name = "Btn"};
    ElementInfo remote{.control_type = "Pane", .class_name = "ihwindowclass"};
    struct Case {
        LookupOutcome outcome;
        UiaLookupRecord uia;
        bool element;
    };
    const Case cases[] = {
        {{LookupOutcome::Found{button, 12.5, true, true}}, {Status::ok, 12.5, true, std::nullopt, true}, true},
        {{LookupOutcome::Found{remote, 3.0, true, true}}, {Status::skipped, 3.0, true, "remote session", false}, false},
        {{LookupOutcome::Failed{"UIA worker stopped", 1.0}}, {Status::error, 1.0, false, "UIA worker stopped", false}, false},
        {{LookupOutcome::TimedOut{350.0}}, {Status::timeout, 350.0, false, std::nullopt, false}, false},
    };
    for (const auto& c : cases) {
        const auto members = click_uia_members(c.outcome);
        EXPECT_EQ(members.uia, c.uia);
        EXPECT_EQ(members.element.has_value(), c.element);
    }
}

TEST(PipelineFilterButton, SquareAtTheBottomRightOfAHeaderCell) {
    const auto cell = [](std::int32_t height) {
        return ElementInfo{.bounds = PxRect{0, 0, 100, height}, .filter_header = "Name"};
    };
    // 18 px at scale 1.5 is 27 px.
    EXPECT_TRUE(hits_filter_button(cell(30), 73, 3, 1.5f));
    EXPECT_FALSE(hits_filter_button(cell(30), 72, 3, 1.5f));
    EXPECT_FALSE(hits_filter_button(cell(30), 80, 2, 1.5f));
    EXPECT_FALSE(hits_filter_button(cell(30), 100, 10, 1.5f));
    // A 20 px cell limits it to 20 px.
    EXPECT_TRUE(hits_filter_button(cell(20), 80, 0, 1.5f));
    EXPECT_FALSE(hits_filter_button(cell(20), 79, 0, 1.5f));
    // Scale below 1 counts as 1; absurd scales saturate instead of overflowing.
    EXPECT_TRUE(hits_filter_button(cell(30), 82, 12, 0.5f));
    EXPECT_FALSE(hits_filter_button(cell(30), 81, 12, 0.5f));
    EXPECT_TRUE(hits_filter_button(cell(30), 70, 0, std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(hits_filter_button(cell(30), 69, 0, std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(hits_filter_button(cell(30), 99, 29, std::numeric_limits<float>::quiet_NaN()));  // a 0 px square
    ElementInfo plain = cell(30);
    plain.filter_header.reset();
    EXPECT_FALSE(hits_filter_button(plain, 99, 29, 1.0f));
}

class PipelineWindowShot : public test_support::PipelineFixture {};

TEST_F(PipelineWindowShot, OnlyWhileCapturingAndNeverOfAnExcludedProgram) {
    const auto app = capture_win32::read_window_info(open_app("app.exe", "App"));
    const auto secret = capture_win32::read_window_info(open_app("Secret.exe", "Secret"));
    inputs_.state.lock()->exclude_app_in_session("secret.exe");
    EXPECT_TRUE(capture_window_screenshot(inputs_.config, inputs_.state, app));
    EXPECT_FALSE(capture_window_screenshot(inputs_.config, inputs_.state, secret));
    (void)inputs_.state.lock()->degrade(DegradedReason::StorageWriteFailed{});
    EXPECT_TRUE(capture_window_screenshot(inputs_.config, inputs_.state, app));
    ASSERT_TRUE(inputs_.state.lock()->transition_pause(PauseReason::User{}, desktop_.tick()));
    EXPECT_FALSE(capture_window_screenshot(inputs_.config, inputs_.state, app));
}

TEST_F(PipelineWindowShot, ExcludedWindowsAreBlackedOut) {
    const auto app = capture_win32::read_window_info(open_app("app.exe", "App"));
    const auto secret_pid = desktop_.add_process({.exe_path = R"(C:\Apps\secret.exe)"});
    desktop_.open_window({.title = "Secret", .bounds = {20, 20, 40, 40}, .pid = secret_pid, .colour = 0xFF00FF00});
    inputs_.state.lock()->exclude_app_in_session("secret.exe");
    inputs_.config.monitor_scope = true;
    const auto shot = capture_window_screenshot(inputs_.config, inputs_.state, app);
    ASSERT_TRUE(shot);
    const auto pixel = [&](int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * shot->width + x) * 4;
        return std::vector<std::uint8_t>(shot->pixels.begin() + at, shot->pixels.begin() + at + 4);
    };
    EXPECT_EQ(pixel(30, 30), (std::vector<std::uint8_t>{0, 0, 0, 255}));
    EXPECT_NE(pixel(15, 15), (std::vector<std::uint8_t>{0, 0, 0, 255}));
}

class PipelineClickDetails : public test_support::PipelineFixture {
protected:
    PipelineClickDetails() {
        auto [requests, requests_in] = platform::make_channel<LookupRequest>();
        auto [replies, replies_in] = platform::make_channel<LookupReply>();
        inputs_.lookup_requests = std::move(requests);
        requests_ = std::move(requests_in);
        replies_ = std::move(replies);
        inputs_.lookup_replies = std::move(replies_in);
        window_ = open_app("app.exe", "App");
        framing_.window = capture_win32::read_window_info(window_);
        framing_.lookup_start = desktop_.clock().now();
        inputs_.open_menus->with([&](OpenMenuList& list) {
            list.menus.push_back({{{"Copy", PxRect{10, 10, 60, 20}}}, window_, PxRect{10, 10, 110, 60}, 1, false, false});
        });
    }
    std::expected<ClickDetails, std::string> details() {
        framing_.lookup_start = desktop_.clock().now();
        return test_support::run_with_time(desktop_, [&] { return capture_click_details(inputs_, click_, framing_); });
    }

    platform::Receiver<LookupRequest> requests_;
    platform::Sender<LookupReply> replies_;
    win32::HWND window_;
    ClickFraming framing_;
    capture_win32::ClickNotice click_{7, desktop_.tick(), 60, 35};
};

TEST_F(PipelineClickDetails, FoundElementGivesPercentPositionsAndTheMenu) {
    ElementInfo element{.control_type = "Button", .bounds = PxRect{150, 50, 250, 150}};
    ASSERT_TRUE(replies_.send(LookupReply{{LookupResult::Found{element}}, false, false, {}, 7}));
    const auto got = details();
    ASSERT_TRUE(got) << got.error();
    const auto request = requests_.try_receive();
    ASSERT_TRUE(request);
    EXPECT_EQ(std::get<LookupRequest::Lookup>(request->value).request_id, 7u);
    EXPECT_EQ(got->uia.status, UiaLookupRecord::Status::ok);
    EXPECT_EQ(got->capture.rect, (PxRect{10, 10, 110, 60}));
    EXPECT_EQ(got->click_pct, (PercentPoint{50, 50}));
    EXPECT_FALSE(got->element_pct);  // entirely outside the window's screenshot
    EXPECT_EQ(got->menu_items, (std::vector<MenuItemBox>{{"Copy", PercentBox{0, 0, 50, 20}}}));
    EXPECT_TRUE(got->screenshot);
}

TEST_F(PipelineClickDetails, ATimedOutLookupKeepsTheMenuALabelHasNone) {
    auto got = details();  // nobody answers
    ASSERT_TRUE(got);
    EXPECT_EQ(got->uia.status, UiaLookupRecord::Status::timeout);
    EXPECT_EQ(got->menu_items.size(), 1u);

    replies_.reset();  // the worker is gone
    got = details();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->uia.error, std::optional<std::string>("UIA worker stopped"));
    EXPECT_EQ(got->menu_items.size(), 1u);

    framing_.label = "input panel";
    got = details();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->uia, (UiaLookupRecord{UiaLookupRecord::Status::skipped, 0, false, "input panel", false}));
    EXPECT_TRUE(got->menu_items.empty());
}

}  // namespace
}  // namespace pavix::capture
