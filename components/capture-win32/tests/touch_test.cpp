// Touch and pen input: contacts followed from touch-down to lift-off, and
// clean single-contact taps turned into clicks.

#include "input/thread_state.h"
#include "pavix/platform/win32.h"
#include "support/input_fixture.h"

namespace pavix::capture_win32 {
namespace {

using namespace pavix::win32;
using namespace std::chrono_literals;
using testing::InputFixture;

// A touch screen over the default monitor whose logical units are pixels.
sim::DigitizerDesc screen_digitizer() {
    return {.collections = {{.x = {.logical_max = 1919}, .y = {.logical_max = 1079}}}};
}

sim::ReportContact finger(ULONG id, LONG x, LONG y, bool tip = true) { return {.id = id, .x = x, .y = y, .tip = tip}; }

class TouchTest : public InputFixture {
protected:
    TouchTest() = default;
    explicit TouchTest(sim::Desktop::Options options) : InputFixture(options) {}

    void SetUp() override {
        InputFixture::SetUp();
        screen_ = desktop_.add_digitizer(screen_digitizer());
        start();
    }

    void tap(POINT at, std::chrono::milliseconds held, LONG move_x = 0) {
        desktop_.touch(screen_, {{finger(1, at.x, at.y)}});
        desktop_.advance(held);
        if (move_x) desktop_.touch(screen_, {{finger(1, at.x + move_x, at.y)}});
        desktop_.touch(screen_, {{finger(1, at.x + move_x, at.y, false)}});
        settle();
    }

    HANDLE screen_;
};

TEST_F(TouchTest, ShortTapsAreLeftClicksAndLongPressesRightClicks) {
    struct Case {
        std::chrono::milliseconds held;
        LONG move;
        std::optional<std::uint8_t> button;
    };
    const Case cases[] = {{999ms, 0, kLeftButton},  {1000ms, 0, kRightButton}, {0ms, 0, kLeftButton},
                          {100ms, 24, kLeftButton}, {100ms, 25, std::nullopt}, {100ms, -25, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.held.count() << " ms, moved " << c.move);
        desktop_.advance(10s);
        const std::uint32_t down = desktop_.tick();
        tap({300, 400}, c.held, c.move);
        const auto clicks = notices();
        ASSERT_EQ(clicks.size(), c.button ? 1u : 0u);
        if (!c.button) continue;
        EXPECT_EQ(clicks[0], (ClickNotice{clicks[0].sequence, down, 300, 400, *c.button, false}));
    }
    EXPECT_EQ(unrecorded_touches(), 0u);
}

TEST_F(TouchTest, TwoFingersAndForgottenContactsGiveNothing) {
    for (bool first_lifts_first : {true, false}) {
        SCOPED_TRACE(first_lifts_first);
        desktop_.advance(10s);
        desktop_.touch(screen_, {{finger(1, 100, 100)}, {finger(2, 600, 600)}});
        desktop_.touch(screen_, {{finger(first_lifts_first ? 1 : 2, 0, 0, false)}});
        desktop_.touch(screen_, {{finger(first_lifts_first ? 2 : 1, 0, 0, false)}});
        settle();
        EXPECT_TRUE(notices().empty());
    }
    desktop_.advance(10s);
    desktop_.touch(screen_, {{finger(3, 100, 100)}});
    desktop_.advance(5000ms);
    desktop_.touch(screen_, {{finger(3, 100, 100, false)}});
    settle();
    EXPECT_TRUE(notices().empty());
}

TEST_F(TouchTest, ATapRepeatingAMouseClickIsDropped) {
    desktop_.press(sim::Button::left, {500, 500});
    desktop_.release(sim::Button::left, {500, 500});
    desktop_.advance(100ms);
    tap({530, 540}, 100ms);
    settle();
    EXPECT_EQ(notices().size(), 1u);  // the mouse click only
    desktop_.advance(100ms);
    tap({541, 500}, 100ms);
    EXPECT_EQ(notices().size(), 1u);  // 41 px away: a tap of its own
}

TEST_F(TouchTest, AtMostSixtyFourReportsOfAnInputAreRead) {
    for (const DWORD reports : {DWORD{64}, DWORD{65}}) {
        SCOPED_TRACE(reports);
        desktop_.advance(10s);
        desktop_.touch(screen_, {{finger(7, 200, 200)}});
        std::vector<sim::DigitizerReport> many(reports - 1, {finger(7, 200, 200)});
        many.push_back({finger(7, 200, 200, false)});
        desktop_.touch(screen_, many);
        settle();
        EXPECT_EQ(notices().size(), reports == 64 ? 1u : 0u);
        desktop_.touch(screen_, {{finger(7, 200, 200, false)}});  // lift whatever is left
        settle();
        notices();
    }
}

TEST_F(TouchTest, ReportsOutsideTheInputAreSkipped) {
    const auto lift = desktop_.digitizer_report(screen_, {finger(1, 50, 60, false)});
    const auto size = static_cast<DWORD>(lift.size());
    desktop_.touch(screen_, {{finger(1, 50, 60)}});
    // Two reports claimed, one and a half present: the first is read, the cut one skipped.
    std::vector<BYTE> bytes = lift;
    bytes.insert(bytes.end(), lift.begin(), lift.begin() + size / 2);
    desktop_.hid_input(screen_, size, 2, bytes);
    settle();
    EXPECT_EQ(notices().size(), 1u);

    // A report size near 2^32 must not wrap around into the buffer: nothing is read.
    const std::size_t reads = desktop_.calls("HidP_GetUsageValue");
    desktop_.hid_input(screen_, 0xFFFFFFF0u, 2, std::vector<BYTE>(2 * size, 0));
    settle();
    EXPECT_EQ(desktop_.calls("HidP_GetUsageValue"), reads);
    EXPECT_EQ(unrecorded_touches(), 0u);
}

TEST_F(TouchTest, UnusableDevicesAndInputsAreCounted) {
    struct Case {
        const char* name;
        sim::DigitizerDesc desc;
    };
    auto without_tip = screen_digitizer();
    without_tip.collections[0].tip_switch = false;
    auto no_rectangles = screen_digitizer();
    no_rectangles.rects_fail = true;
    auto empty_display = screen_digitizer();
    empty_display.display = {100, 100, 100, 900};
    auto no_preparsed = screen_digitizer();
    no_preparsed.preparsed_fails = true;
    const Case cases[] = {{"no tip switch", without_tip},
                          {"no rectangles", no_rectangles},
                          {"empty display", empty_display},
                          {"no preparsed data", no_preparsed}};
    std::uint64_t expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HANDLE device = desktop_.add_digitizer(c.desc);
        desktop_.touch(device, {{finger(1, 10, 10)}});
        desktop_.touch(device, {{finger(1, 10, 10, false)}});
        settle();
        expected += 2;
        EXPECT_EQ(unrecorded_touches(), expected);
        EXPECT_EQ(shared_->last_unrecorded_touch_tick.load(), desktop_.tick());
        EXPECT_TRUE(notices().empty());
    }
    desktop_.fail("GetRawInputData", ERROR_INSUFFICIENT_BUFFER, 1);  // the read after the size query
    desktop_.touch(screen_, {{finger(1, 10, 10)}});
    settle();
    EXPECT_EQ(unrecorded_touches(), expected + 1);
}

// Near the end of the tick range: a press held across the wrap is still long.
class TouchAcrossTheWrapTest : public TouchTest {
protected:
    TouchAcrossTheWrapTest() : TouchTest({.start_tick = 0xFFFFFE00u}) {}
};

TEST_F(TouchAcrossTheWrapTest, ALongPressCrossingTheWrapIsARightClick) {
    tap({300, 300}, 1000ms);
    const auto clicks = notices();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].button, kRightButton);
    EXPECT_EQ(clicks[0].tick, 0xFFFFFE00u);
}

TEST(HidReport, ContactsAreMappedThroughTheDisplayRectangleAndOrientation) {
    sim::Desktop desktop;
    // Two collections without contact identifiers, signed 12-bit X.
    const HANDLE device = desktop.add_digitizer(
        {.collections = {{.x = {.bit_size = 12, .logical_min = -1000, .logical_max = 1000}, .contact_id = false},
                         {.x = {.logical_max = 100}, .y = {.logical_max = 100}, .contact_id = false}}});
    DigitizerDevice d = build_digitizer_device(device);
    ASSERT_TRUE(d.capabilities);
    ASSERT_EQ(d.capabilities->collections.size(), 2u);
    EXPECT_TRUE(d.capabilities->collections[0].x.is_signed);
    d.display = {100, 200, 1101, 401};  // 1001 x 201 pixels
    struct Case {
        std::uint8_t orientation;
        sim::ReportContact contact;
        ReportContact expected;
    };
    const Case cases[] = {
        {0, {.collection = 0, .x = -1000, .y = 0}, {1, 100, 200, true}},
        {0, {.collection = 0, .x = 0, .y = 32767}, {1, 600, 400, true}},
        {0, {.collection = 1, .x = 50, .y = 25, .tip = false}, {2, 600, 250, false}},
        {1, {.collection = 1, .x = 25, .y = 50}, {2, 600, 350, true}},  // (fy, 1 - fx)
        {2, {.collection = 1, .x = 0, .y = 0}, {2, 1100, 400, true}},
        {3, {.collection = 1, .x = 0, .y = 100}, {2, 100, 200, true}},  // (1 - fy, fx)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "orientation " << int(c.orientation) << ", x " << c.contact.x);
        d.orientation = c.orientation;
        const auto bytes = desktop.digitizer_report(device, {c.contact});
        std::vector<ReportContact> contacts;
        parse_hid_report(d, reinterpret_cast<const CHAR*>(bytes.data()), static_cast<ULONG>(bytes.size()), contacts);
        ASSERT_EQ(contacts.size(), 2u);
        const ReportContact& got = contacts[c.contact.collection];
        EXPECT_EQ(got.contact_id, c.expected.contact_id);  // the link collection, for want of an identifier
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.tip, c.expected.tip);
    }
}

}  // namespace
}  // namespace pavix::capture_win32
