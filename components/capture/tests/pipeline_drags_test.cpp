// Drags across spreadsheet cells, fill-handle drags and double clicks, and
// strokes on Paint's canvas, from presses and releases of the sim's mouse.

#include <gtest/gtest.h>

#include "support/click_fixture.h"

namespace pavix::capture {
namespace {

using namespace std::chrono_literals;
using test_support::json_has;
using test_support::record_kinds;
using win32::sim::Button;

// A sheet of 40 × 20 pixel cells from the screen's top-left corner: A1 is
// {0, 0, 40, 20}, B2 {40, 20, 80, 40}.
std::optional<ElementInfo> sheet_cell(std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0) return std::nullopt;
    const auto column = static_cast<std::uint32_t>(x / 40 + 1);
    const auto row = static_cast<std::uint32_t>(y / 20 + 1);
    return ElementInfo{.control_type = "DataItem",
                       .name = format_cell_reference(column, row),
                       .bounds = PxRect{(x / 40) * 40, (y / 20) * 20, (x / 40) * 40 + 40, (y / 20) * 20 + 20}};
}

class PipelineDrags : public test_support::ClickFixture {
protected:
    PipelineDrags() {
        const auto pid = desktop_.add_process({.exe_path = R"(C:\Office\EXCEL.EXE)"});
        desktop_.open_window({.title = "Book1 - Excel", .bounds = {0, 0, 200, 100}, .pid = pid});
        script([](const LookupRequest::Lookup& l) { return sheet_cell(l.x, l.y); });
        start_input();
    }
    // A press, a pass that records its click, a release and a pass that sees it.
    std::vector<std::string> drag(win32::POINT from, win32::POINT to) {
        desktop_.press(Button::left, from);
        settle_and_run();
        advance(100ms);
        desktop_.release(Button::left, to);
        settle_and_run();
        return records();
    }
};

TEST_F(PipelineDrags, SelectionDragsFromEightPixels) {
    EXPECT_EQ(record_kinds(drag({72, 30}, {79, 37})), (std::vector<std::string>{"click"}));
    advance(1s);
    auto got = drag({72, 30}, {80, 30});
    ASSERT_EQ(record_kinds(got), (std::vector<std::string>{"click", "drag"}));
    EXPECT_TRUE(json_has(got[1], R"("from":"B2","to":"C2")")) << got[1];
    EXPECT_FALSE(json_has(got[1], R"("fill")")) << got[1];
    EXPECT_GE(lookups().back().request_id, kFirstPipelineRecordId);

    advance(1s);
    got = drag({60, 30}, {140, 90});
    ASSERT_EQ(record_kinds(got), (std::vector<std::string>{"click", "drag"}));
    EXPECT_TRUE(json_has(got[1], R"("from":"B2","to":"D5")")) << got[1];
    EXPECT_TRUE(json_has(got[1], R"("selectionPct":{"x":20.0,"y":20.0,"w":60.0,"h":80.0})")) << got[1];

    advance(1s);
    EXPECT_EQ(record_kinds(drag({50, 28}, {70, 35})), (std::vector<std::string>{"click"}));  // within B2
}

TEST_F(PipelineDrags, FillHandleDragsSnapToOneAxis) {
    auto got = drag({79, 39}, {140, 50});
    ASSERT_EQ(record_kinds(got), (std::vector<std::string>{"click", "drag"}));
    EXPECT_TRUE(json_has(got[1], R"("from":"B2","to":"D2","fill":"drag")")) << got[1];
    EXPECT_TRUE(json_has(got[1], R"("handlePct":{"x":40.0,"y":40.0})")) << got[1];

    // The top-left corner of B2 is the fill handle of A1; A1's own has none.
    advance(1s);
    got = drag({40, 20}, {45, 90});
    ASSERT_EQ(record_kinds(got), (std::vector<std::string>{"click", "drag"}));
    EXPECT_TRUE(json_has(got[1], R"("from":"A1","to":"A5","fill":"drag")")) << got[1];
    advance(1s);
    got = drag({0, 0}, {100, 50});
    ASSERT_EQ(record_kinds(got), (std::vector<std::string>{"click", "drag"}));
    EXPECT_TRUE(json_has(got[1], R"("from":"A1","to":"C3")")) << got[1];
    EXPECT_FALSE(json_has(got[1], R"("fill")")) << got[1];
}

TEST_F(PipelineDrags, APressHeldPast30SecondsIsNoDrag) {
    desktop_.press(Button::left, {60, 30});
    settle_and_run();
    advance(30s);
    settle_and_run();
    advance(1ms);
    settle_and_run();
    desktop_.release(Button::left, {140, 90});
    settle_and_run();
    EXPECT_EQ(record_kinds(records()), (std::vector<std::string>{"click"}));
}

TEST_F(PipelineDrags, FillHandleDoubleClicksWaitForTheFill) {
    desktop_.click({79, 39});
    advance(1ms);
    desktop_.click({79, 39});
    settle_and_run();
    EXPECT_EQ(record_kinds(records()), (std::vector<std::string>{"click", "double"}));
    advance(449ms);
    settle_and_run();
    EXPECT_TRUE(records().empty());
    advance(1ms);
    settle_and_run();
    auto got = records();
    ASSERT_EQ(record_kinds(got), (std::vector<std::string>{"drag"}));
    EXPECT_TRUE(json_has(got[0], R"("from":"B2","to":null,"fill":"double")")) << got[0];
    EXPECT_TRUE(json_has(got[0], R"("selectionPct":null)")) << got[0];

    // The next click sends a waiting one before its own record.
    advance(1s);
    desktop_.click({79, 39});
    advance(1ms);
    desktop_.click({79, 39});
    advance(100ms);
    desktop_.click({150, 90});
    settle_and_run();
    EXPECT_EQ(record_kinds(records()), (std::vector<std::string>{"click", "double", "drag", "click"}));
}

TEST(PipelineFillHandle, TheCornerZoneGrowsWithTheScale) {
    const auto press_at = [](std::int32_t x, std::int32_t y, float scale) {
        ClickRecord click{.id = 9, .x = x, .y = y};
        click.capture.scale = scale;
        click.element = sheet_cell(60, 30);  // B2 {40, 20, 80, 40}
        return begin_spreadsheet_press(click, {}, {});
    };
    struct Case {
        std::int32_t x, y;
        float scale;
        bool grab;
    };
    // Around the bottom-right corner (80, 40): from -t to +u, t = round(5s), u = round(6s).
    for (const Case c :
         {Case{72, 32, 1.5f, true}, Case{71, 40, 1.5f, false}, Case{89, 49, 1.5f, true}, Case{90, 40, 1.5f, false},
          Case{75, 35, 0.5f, true}, Case{74, 40, 0.5f, false}, Case{86, 46, 1.0f, true}, Case{87, 40, 1.0f, false}}) {
        const auto press = press_at(c.x, c.y, c.scale);
        ASSERT_TRUE(press) << c.x;
        EXPECT_EQ(press->handle_grab, c.grab) << c.x << "," << c.y << " at " << c.scale;
    }
    // A filter button is no press at all, unless a handle is grabbed.
    ClickRecord header{.id = 1, .x = 60, .y = 30, .filter_button = true};
    header.element = sheet_cell(60, 30);
    EXPECT_FALSE(begin_spreadsheet_press(header, {}, {}));
    EXPECT_EQ(format_cell_reference(27, 3), "AA3");
    EXPECT_EQ(format_cell_reference(0, 7), "7");
}

class PipelineStrokes : public test_support::ClickFixture {
protected:
    PipelineStrokes() {
        const auto pid = desktop_.add_process({.exe_path = R"(C:\Windows\System32\mspaint.exe)"});
        desktop_.open_window({.title = "Untitled - Paint", .bounds = {0, 0, 200, 100}, .pid = pid});
        script([this](const LookupRequest::Lookup&) { return ElementInfo{.control_type = "Group", .name = canvas_}; });
        start_input();
    }
    std::vector<std::string> stroke(std::int32_t length, std::chrono::milliseconds held = 100ms) {
        advance(1s);
        desktop_.press(Button::left, {50, 50});
        settle_and_run();
        advance(held);
        settle_and_run();
        desktop_.release(Button::left, {50 + length, 50});
        settle_and_run();
        return record_kinds(records());
    }
    std::string canvas_ = "Using Pencil tool on Canvas";
};

TEST_F(PipelineStrokes, DrawingToolStrokesBecomeDrawRecords) {
    EXPECT_EQ(stroke(20), (std::vector<std::string>{"click", "draw"}));
    EXPECT_EQ(stroke(0), (std::vector<std::string>{"click"}));
    EXPECT_EQ(stroke(20, 31s), (std::vector<std::string>{"click"}));
    for (const char* tool : {"Select", "Text", "Fill with color", "Color picker", "Magnifier", " "}) {
        canvas_ = std::string("Using ") + tool + " tool on Canvas";
        EXPECT_EQ(stroke(20), (std::vector<std::string>{"click"})) << tool;
    }
}

}  // namespace
}  // namespace pavix::capture
