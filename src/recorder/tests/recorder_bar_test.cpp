// The recording bar's place on its monitor and its exclusion from screen
// captures, through the dispatcher and on the model backend's monitors.

#include "recorder/commands/recorder_bar.h"

#include <limits>

#include "recorder/start.h"
#include "recorder/supervisor.h"
#include "session_fixture.h"

namespace pavix::app::testing {
namespace {

using framework::ModelBackend;
using framework::PhysicalPosition;

constexpr std::int32_t kMaxI32 = std::numeric_limits<std::int32_t>::max();

// A monitor whose whole area starts at the work area's top-left corner.
ModelBackend::Monitor bar_monitor(std::int32_t left, std::int32_t top, std::uint32_t width, double scale,
                                  bool primary = true) {
    return {.position = {left, top},
            .size = {width, 1080},
            .info = {.work_position = {left, top}, .work_size = {width, 1040}, .scale_factor = scale},
            .primary = primary};
}

class RecorderBarTest : public SessionTest {
protected:
    RecorderBarTest() {
        reset_bar_placement_for_testing();
        backend_->set_outer_size("recorder-bar", {400, 48});
        backend_->set_monitors({bar_monitor(0, 0, 1920, 1.0)});
    }
    ~RecorderBarTest() override { reset_bar_placement_for_testing(); }

    [[nodiscard]] framework::Window& bar() const { return *app_->window("recorder-bar"); }
    [[nodiscard]] PhysicalPosition bar_at() const { return *bar().outer_position(); }
    // Places the bar by the command and answers where it went.
    PhysicalPosition move(std::string_view place) {
        expect_answer("recorder_move_bar", R"({"place":")" + std::string(place) + R"("})", "null");
        return bar_at();
    }
};

TEST_F(RecorderBarTest, HangsFromTheTopOfTheWorkAreaAtEachScale) {
    EXPECT_EQ(move("left"), (PhysicalPosition{16, 16}));
    EXPECT_EQ(move("centre"), (PhysicalPosition{760, 16}));
    EXPECT_EQ(move("right"), (PhysicalPosition{1920 - 154 - 400, 16}));
    EXPECT_EQ(current_bar_placement(), (BarPlacement{BarPlace::right, 1366, 16}));

    // At 150 % on a monitor right of the first, below a taskbar at the top.
    backend_->set_monitors({bar_monitor(1920, 40, 2560, 1.5, false)});
    bar().set_position({2000, 100});
    EXPECT_EQ(move("left"), (PhysicalPosition{1920 + 24, 40 + 24}));
    EXPECT_EQ(move("right"), (PhysicalPosition{1920 + 2560 - 24 - 207 - 400, 64}));
}

TEST_F(RecorderBarTest, NarrowWorkAreasKeepTheBarOnTheirLeftEdge) {
    backend_->set_monitors({bar_monitor(100, 0, 300, 1.0)});  // narrower than the bar
    for (const char* place : {"left", "centre", "right"}) EXPECT_EQ(move(place).x, 100) << place;

    backend_->set_monitors({bar_monitor(100, 0, 410, 1.0)});  // wider by less than the margin
    EXPECT_EQ(move("left").x, 110);
    EXPECT_EQ(move("centre").x, 105);
    EXPECT_EQ(move("right").x, 100);
}

TEST_F(RecorderBarTest, ExtremeMonitorsSaturateInsteadOfWrapping) {
    // The bar is on no monitor, so the primary one serves.
    backend_->set_monitors({bar_monitor(kMaxI32 - 600, kMaxI32 - 10, std::numeric_limits<std::uint32_t>::max(), 1.0)});
    EXPECT_EQ(move("left"), (PhysicalPosition{kMaxI32 - 584, kMaxI32}));
    EXPECT_EQ(move("centre").x, kMaxI32);
    EXPECT_EQ(move("right").x, kMaxI32);

    // A scale that is not a number gives no margin; a huge one is limited.
    backend_->set_monitors({bar_monitor(0, 0, 1920, std::numeric_limits<double>::quiet_NaN())});
    EXPECT_EQ(move("left"), (PhysicalPosition{0, 0}));
    backend_->set_monitors({bar_monitor(0, 0, 1920, 1e300)});
    EXPECT_EQ(move("left"), (PhysicalPosition{1000, 1000}));
    EXPECT_EQ(move("right").x, 0);
}

TEST_F(RecorderBarTest, NoMonitorMovesNothingAndSucceeds) {
    move("left");
    backend_->set_monitors({});
    bar().set_position({7, 8});
    EXPECT_EQ(move("right"), (PhysicalPosition{7, 8}));
    EXPECT_EQ(current_bar_placement(), (BarPlacement{BarPlace::left, 16, 16}));
}

// A desktop may tell of its screen only once a window shows: a bar placed
// before is placed when the desktop first moves it.
TEST_F(RecorderBarTest, ABarPlacedBeforeAnyMonitorIsKnownIsPlacedAtItsFirstMove) {
    const auto moved = [this] {
        framework::WindowEvent event{framework::WindowEventKind::moved, bar()};
        app_->raise_window_event(event);
    };
    backend_->set_monitors({});
    bar().set_position({7, 8});
    EXPECT_EQ(move("centre"), (PhysicalPosition{7, 8}));
    backend_->set_monitors({bar_monitor(0, 0, 1920, 1.0)});
    moved();
    EXPECT_EQ(bar_at(), (PhysicalPosition{760, 16}));
    // Once only: where the user drags it next, it stays.
    bar().set_position({1000, 300});
    moved();
    EXPECT_EQ(bar_at(), (PhysicalPosition{1000, 300}));

    // Shown again where it was left, no earlier wish moves it.
    backend_->set_monitors({});
    EXPECT_EQ(move("right"), (PhysicalPosition{1000, 300}));
    hide_recorder_bar(bar());
    backend_->set_monitors({bar_monitor(0, 0, 1920, 1.0)});
    ASSERT_TRUE(place_and_show_recorder_bar(bar()).has_value());
    moved();
    EXPECT_EQ(bar_at(), (PhysicalPosition{1000, 300}));
}

// The page fits the bar's window to its content after the bar was placed at
// the size it opened at: the bar stands at its place at the size it comes to.
TEST_F(RecorderBarTest, ABarAtItsPlaceKeepsItWhenItsSizeChanges) {
    const auto resized = [this](std::uint32_t width) {
        backend_->set_outer_size("recorder-bar", {width, 48});
        framework::WindowEvent event{framework::WindowEventKind::resized, bar()};
        app_->raise_window_event(event);
        return bar_at();
    };
    const struct {
        const char* place;
        std::int32_t at_300;
        std::int32_t at_501;
    } kPlaces[] = {{"left", 16, 16}, {"centre", 810, 709}, {"right", 1920 - 154 - 300, 1920 - 154 - 501}};
    ASSERT_TRUE(bar().show().has_value());
    for (const auto& [place, at_300, at_501] : kPlaces) {
        SCOPED_TRACE(place);
        resized(400);
        move(place);
        EXPECT_EQ(resized(300), (PhysicalPosition{at_300, 16}));
        EXPECT_EQ(resized(501), (PhysicalPosition{at_501, 16}));
        expect_answer("recorder_bar_place", "{}", "\"" + std::string(place) + "\"");
    }

    // Hidden (its page may still ask for a size as it goes), it stays where
    // it was hidden, which is where the next recording shows it.
    hide_recorder_bar(bar());
    EXPECT_EQ(resized(300), (PhysicalPosition{1920 - 154 - 501, 16}));
    EXPECT_EQ(remembered_bar_position(), (std::pair{1920 - 154 - 501, 16}));
    ASSERT_TRUE(bar().show().has_value());
    // Moved away, it stays where it is, at any size.
    bar().set_position({1000, 300});
    EXPECT_EQ(resized(400), (PhysicalPosition{1000, 300}));
    expect_answer("recorder_bar_place", "{}", "null");
    // Never placed, it is not placed by a change of size.
    reset_bar_placement_for_testing();
    bar().set_position({20, 30});
    EXPECT_EQ(resized(400), (PhysicalPosition{20, 30}));
}

TEST_F(RecorderBarTest, AFailedQueryOrMoveIsBarMoveAndKeepsThePlacement) {
    move("left");
    for (const char* operation : {"current_monitor", "primary_monitor", "outer_size", "set_outer_position"}) {
        SCOPED_TRACE(operation);
        if (std::string_view(operation) == "primary_monitor") bar().set_position({-5000, 0});  // on no monitor
        backend_->fail(operation, "Access is denied.");
        expect_error("recorder_move_bar", R"({"place":"right"})", "barMove", "Access is denied.");
        backend_->fail(operation, "");
        EXPECT_EQ(current_bar_placement(), (BarPlacement{BarPlace::left, 16, 16}));
        bar().set_position({16, 16});
    }
    // A position that cannot be read back leaves the computed one.
    backend_->fail("outer_position", "gone");
    expect_answer("recorder_move_bar", R"({"place":"centre"})", "null");
    EXPECT_EQ(current_bar_placement(), (BarPlacement{BarPlace::centre, 760, 16}));
    expect_error("recorder_bar_place", "{}", "barMove", "gone");
}

TEST_F(RecorderBarTest, ThePlaceIsNamedUntilTheBarIsDragged) {
    expect_answer("recorder_bar_place", "{}", "null");
    move("right");
    expect_answer("recorder_bar_place", "{}", R"("right")");
    bar().set_position({1000, 16});  // the user drags it
    expect_answer("recorder_bar_place", "{}", "null");
}

TEST_F(RecorderBarTest, ContentProtectionFollowsTheCommand) {
    expect_answer("recorder_set_bar_hidden", R"({"hidden":true})", "null");
    EXPECT_TRUE(bar().is_content_protected());
    backend_->fail("set_content_protected", "Access is denied.");
    expect_error("recorder_set_bar_hidden", R"({"hidden":false})", "barCapture", "Access is denied.");
    EXPECT_TRUE(bar().is_content_protected());
    backend_->fail("set_content_protected", "");
    expect_answer("recorder_set_bar_hidden", R"({"hidden":false})", "null");
    EXPECT_FALSE(bar().is_content_protected());
}

TEST_F(RecorderBarTest, ArgumentsAreReadBeforeTheBarIsLookedUp) {
    for (const char* args : {R"({"place":"Right"})", R"({"place":1})", "{}"}) {
        const Answer answer = call("recorder_move_bar", args);
        EXPECT_EQ(answer.kind, Answer::Kind::error_text) << args << " " << answer.body;
    }
    const Answer hidden = call("recorder_set_bar_hidden", R"({"hidden":"yes"})");
    EXPECT_EQ(hidden.kind, Answer::Kind::error_text) << hidden.body;
    EXPECT_EQ(current_bar_placement(), BarPlacement{});

    restart_without("recorder-bar");
    const Answer refused = call("recorder_move_bar", R"({"place":"Right"})");
    EXPECT_EQ(refused.kind, Answer::Kind::error_text) << refused.body;
    for (const auto& [command, args] :
         {std::pair{"recorder_move_bar", R"({"place":"right"})"}, std::pair{"recorder_bar_place", "{}"},
          std::pair{"recorder_set_bar_hidden", R"({"hidden":true})"}})
        expect_error(command, args, "recorderBarUnavailable", "The recording indicator is unavailable.");
}

}  // namespace
}  // namespace pavix::app::testing
