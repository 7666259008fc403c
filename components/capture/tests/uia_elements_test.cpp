// Element reading: the hit and its fallback, a second look at vague
// Chromium hits, the spreadsheet cell walk, the descent through hosting
// panes, ancestors, filter headers and the IsPassword conversion.

#include <gtest/gtest.h>

#include "pavix/capture/uia/elements.h"
#include "support/uia_fixture.h"

namespace pavix::capture {
namespace {

using namespace std::chrono_literals;
using namespace pavix::win32;
using sim::ElementDesc;
using sim::ElementId;
using sim::UiaAnswer;

class ElementReading : public test_support::UiaFixture {
protected:
    ElementRead read(std::int32_t x, std::int32_t y) {
        auto read =
            test_support::run_with_time(desktop_, [&] { return read_element_at_point(*automation_, *cache_, x, y); });
        EXPECT_TRUE(read.has_value()) << read.error();
        return read.value_or(ElementRead{});
    }
};

TEST(ElementIsVague, OnlyChromiumHitsThatSayLittle) {
    struct Case {
        const char* framework;
        const char* type;
        const char* name;
        std::optional<PxRect> bounds;
        bool vague;
    };
    const PxRect around{0, 0, 100, 100};
    const PxRect away{200, 200, 300, 300};
    const Case cases[] = {
        {"Chrome", "Pane", "Page", around, true},
        {"Chrome", "Document", "Page", around, true},
        {"Chrome", "Custom", "", around, true},
        {"Chrome", "Custom", "Card", around, false},
        {"Chrome", "Button", "Go", around, false},
        {"Chrome", "Button", "Go", away, true},
        {"Chrome", "Button", "Go", std::nullopt, true},
        {"Chrome", "Button", "Go", PxRect{0, 0, 50, 50}, true},  // the point lies on the right and bottom edges
        {"WPF", "Pane", "", std::nullopt, false},
        {"chrome", "Pane", "", around, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.framework) + " " + c.type + " " + c.name);
        ElementInfo info;
        info.framework_id = c.framework;
        info.control_type = c.type;
        info.name = c.name;
        info.bounds = c.bounds;
        EXPECT_EQ(element_is_vague_at(info, 50, 50), c.vague);
    }
}

TEST_F(ElementReading, AVagueChromiumHitIsReadAgain40MillisecondsLater) {
    const ElementId page = add(
        top_,
        {.control_type = UIA_PaneControlTypeId, .name = "Page", .framework_id = "Chrome", .bounds = {0, 0, 800, 600}});
    add(page,
        {.control_type = UIA_ButtonControlTypeId, .name = "Go", .framework_id = "Chrome", .bounds = {10, 10, 90, 40}});
    const std::uint32_t start = desktop_.tick();
    desktop_.script_uia("IUIAutomation.ElementFromPointBuildCache", {UiaAnswer::found(page)});
    const ElementRead second_is_better = read(20, 20);
    EXPECT_TRUE(second_is_better.retried);
    EXPECT_EQ(second_is_better.info.name, "Go");
    EXPECT_EQ(desktop_.tick() - start, 40u);
    EXPECT_EQ(desktop_.calls("IUIAutomation.ElementFromPointBuildCache"), 2u);

    desktop_.script_uia("IUIAutomation.ElementFromPointBuildCache", {UiaAnswer::found(page), UiaAnswer::found(page)});
    const ElementRead both_vague = read(400, 400);  // nothing but the page there
    EXPECT_TRUE(both_vague.retried);
    EXPECT_EQ(both_vague.info.control_type, "Pane");

    const ElementRead plain = read(20, 20);
    EXPECT_FALSE(plain.retried) << "a Chromium button that contains the point is no vague hit";
    EXPECT_EQ(desktop_.calls("IUIAutomation.ElementFromPointBuildCache"), 5u);
}

TEST_F(ElementReading, TheHitFallsBackToElementFromPointAndOnlyItsFailureFails) {
    add(top_, {.control_type = UIA_ButtonControlTypeId, .name = "OK", .bounds = {10, 10, 90, 40}});
    for (const auto& first : {UiaAnswer::error(E_FAIL), UiaAnswer::empty()}) {
        desktop_.script_uia("IUIAutomation.ElementFromPointBuildCache", {first});
        EXPECT_EQ(read(20, 20).info.name, "OK");
    }
    EXPECT_EQ(desktop_.calls("IUIAutomation.ElementFromPoint"), 2u);

    desktop_.script_uia("IUIAutomation.ElementFromPointBuildCache", {UiaAnswer::empty()});
    desktop_.script_uia("IUIAutomation.ElementFromPoint", {UiaAnswer::error(E_ACCESSDENIED)});
    EXPECT_EQ(read_element_at_point(*automation_, *cache_, 20, 20).error(), "Access is denied.");

    desktop_.script_uia("IUIAutomation.ElementFromPointBuildCache", {UiaAnswer::error(E_FAIL)});
    desktop_.script_uia("IUIAutomationElement.BuildUpdatedCache", {UiaAnswer::error(E_FAIL, "The element went away.")});
    EXPECT_EQ(read_element_at_point(*automation_, *cache_, 20, 20).error(), "The element went away.");

    // Everything after the first read falls back to what it has.
    desktop_.script_uia("IUIAutomation.get_ControlViewWalker", {UiaAnswer::error(E_FAIL)});
    EXPECT_EQ(read(20, 20).info.name, "OK");
}

// A 10 x 10 sheet whose cell (r, c) lies at x 1000 + 50c, y 1000 + 20r,
// outside the window so that only the cell walk can find it.
class GridWalk : public ElementReading {
protected:
    GridWalk() {
        sheet_ = add(top_, {.control_type = 50028, .name = "Sheet", .grid = std::pair{10, 10}});
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c)
                cells_[r][c] = add(sheet_, {.control_type = UIA_DataItemControlTypeId,
                                            .name = std::string(1, char('A' + c)) + std::to_string(r + 1),
                                            .bounds = {1000 + 50 * c, 1000 + 20 * r, 1050 + 50 * c, 1020 + 20 * r},
                                            .grid_item = sim::GridItemDesc{sheet_, r, c}});
    }

    // The spreadsheet reports cell (row, column) for a click at (x, y).
    ElementRead click(int row, int column, std::int32_t x, std::int32_t y) {
        desktop_.script_uia("IUIAutomation.ElementFromPointBuildCache", {UiaAnswer::found(cells_[row][column])});
        return read(x, y);
    }

    ElementId sheet_;
    ElementId cells_[10][10];
};

TEST_F(GridWalk, MovesTowardsThePointOneRowAndOneColumnATry) {
    EXPECT_EQ(click(0, 0, 1110, 1065).info.name, "C4");
    EXPECT_EQ(desktop_.calls("IUIAutomationGridPattern.GetItem"), 3u);  // B2, C3, C4
    EXPECT_EQ(click(5, 5, 1010, 1005).info.name, "A1");                 // and back up-left
}

TEST_F(GridWalk, ACellWithoutARectangleMovesDownAndRight) {
    desktop_.update_element(cells_[0][0], [](ElementDesc& d) { d.bounds = {}; });
    EXPECT_EQ(click(0, 0, 1060, 1025).info.name, "B2");
    EXPECT_EQ(desktop_.calls("IUIAutomationGridPattern.GetItem"), 1u);
}

TEST_F(GridWalk, GivesUpAndKeepsTheFirstHit) {
    // No rows or columns: nothing to walk to.
    desktop_.update_element(sheet_, [](ElementDesc& d) { d.grid = std::pair{0, 0}; });
    EXPECT_EQ(click(0, 0, 1110, 1065).info.name, "A1");
    EXPECT_EQ(desktop_.calls("IUIAutomationGridPattern.GetItem"), 0u);

    // Forty tries: every cell claims the same place, far from the point.
    desktop_.update_element(sheet_, [](ElementDesc& d) { d.grid = std::pair{100, 100}; });
    for (int i = 1; i <= 45; ++i)
        add(sheet_, {.name = "far", .bounds = {0, 0, 10, 10}, .grid_item = sim::GridItemDesc{sheet_, i, i}});
    EXPECT_EQ(click(0, 0, 5000, 5000).info.name, "A1");
    EXPECT_EQ(desktop_.calls("IUIAutomationGridPattern.GetItem"), 40u);

    // 120 ms: each step takes 10 ms here.
    desktop_.delay_uia("IUIAutomationGridPattern.GetItem", 10ms, sim::Latency::moves_clock);
    EXPECT_EQ(click(0, 0, 5000, 5000).info.name, "A1");
    EXPECT_EQ(desktop_.calls("IUIAutomationGridPattern.GetItem"), 40u + 13u);
}

TEST_F(ElementReading, TheDescentFindsTheSmallestChildButNeverALightDismissLayer) {
    const ElementId host =
        add(top_, {.control_type = UIA_PaneControlTypeId, .name = "Host", .bounds = {0, 0, 800, 600}});
    add(host, {.control_type = UIA_ButtonControlTypeId, .name = "Big", .bounds = {0, 0, 400, 400}});
    add(host, {.control_type = UIA_ButtonControlTypeId, .name = "Early", .bounds = {0, 0, 100, 100}});
    add(host, {.control_type = UIA_ButtonControlTypeId, .name = "Late", .bounds = {10, 10, 110, 110}});
    add(host, {.control_type = UIA_PaneControlTypeId, .automation_id = "Light Dismiss", .bounds = {40, 40, 60, 60}});
    // The hit is the light-dismiss layer, the topmost there.
    EXPECT_EQ(read(50, 50).info.name, "Late") << "the smallest area; the later child on a tie";
    EXPECT_EQ(read(300, 300).info.name, "Big");
    EXPECT_EQ(read(700, 500).info.name, "Host");
}

TEST_F(ElementReading, HostWindowNamesMakeTheDescentRun) {
    struct Case {
        const char* name;
        const char* class_name;
        bool descends;
    };
    const Case cases[] = {
        {"PopupHost", "", true},
        {"Chrome_WidgetWin_1", "", true},
        {"Windows.UI.Core.CoreWindow", "", true},
        {"Desktop Window Xaml Source", "", true},
        {"intermediate-d3d-window", "", true},
        {"XamlExplorerHostIslandWindow", "", true},
        {"My_Host", "My_Host", true},
        {"Chrome_WidgetWin_2", "", false},
        {"MyHost", "MyHost", false},
        {"My_Host", "Other", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ElementId outer = add(top_, {.control_type = UIA_ButtonControlTypeId,
                                           .name = c.name,
                                           .class_name = c.class_name,
                                           .bounds = {0, 0, 800, 600}});
        add(outer, {.control_type = UIA_ButtonControlTypeId, .name = "inner", .bounds = {0, 0, 50, 50}});
        desktop_.script_uia("IUIAutomation.ElementFromPointBuildCache", {UiaAnswer::found(outer)});
        EXPECT_EQ(read(20, 20).info.name, c.descends ? "inner" : c.name);
        desktop_.remove_element(outer);
    }
}

TEST_F(ElementReading, AncestorsStopAtFourAndAtAWindowOrADocument) {
    const ElementId doc = add(top_, {.control_type = UIA_DocumentControlTypeId,
                                     .class_name = "Chrome_RenderWidgetHostHWND",
                                     .bounds = {0, 0, 800, 600}});
    ElementId parent = doc;
    for (const char* name : {"g1", "g2", "g3", "g4", "g5"})
        parent = add(parent, {.control_type = UIA_GroupControlTypeId, .name = name, .bounds = {0, 0, 800, 600}});
    add(parent, {.control_type = UIA_ButtonControlTypeId, .name = "deep", .bounds = {0, 0, 100, 100}});
    const ElementId near = add(
        doc,
        {.control_type = UIA_GroupControlTypeId, .name = "form", .is_password = true, .bounds = {500, 500, 700, 600}});
    add(near, {.control_type = UIA_ButtonControlTypeId, .name = "shallow", .bounds = {500, 500, 600, 550}});
    add(top_, {.control_type = UIA_ButtonControlTypeId, .name = "top", .bounds = {750, 0, 800, 50}});

    const ElementInfo deep = read(50, 50).info;
    EXPECT_EQ(deep.ancestors,
              (std::vector<AncestorInfo>{{"Group", "g5"}, {"Group", "g4"}, {"Group", "g3"}, {"Group", "g2"}}));
    EXPECT_FALSE(deep.document_class);
    EXPECT_FALSE(deep.sensitive);

    const ElementInfo shallow = read(520, 520).info;
    EXPECT_EQ(shallow.ancestors, (std::vector<AncestorInfo>{{"Group", "form"}}));
    EXPECT_EQ(shallow.document_class, "Chrome_RenderWidgetHostHWND");
    EXPECT_TRUE(shallow.sensitive) << "below a password field";

    const ElementInfo at_top = read(760, 10).info;
    EXPECT_TRUE(at_top.ancestors.empty()) << "the window is not listed";
    EXPECT_FALSE(at_top.document_class);
}

TEST_F(ElementReading, IsPasswordConvertsBooleansNumbersAndTexts) {
    struct Case {
        VARIANT value;
        bool password;
    };
    const Case cases[] = {
        {VARIANT::boolean(true), true}, {VARIANT::boolean(false), false}, {VARIANT::i4(1), true},
        {VARIANT::i4(0), false},        {VARIANT::bstr(u"True"), true},   {VARIANT::bstr(u" false "), false},
        {VARIANT::bstr(u"-1"), true},   {VARIANT::bstr(u"yes"), false},   {VARIANT{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.value.vt));
        const ElementId field = add(top_, {.control_type = UIA_EditControlTypeId,
                                           .name = "Amount",
                                           .bounds = {0, 0, 90, 30},
                                           .properties = {{UIA_IsPasswordPropertyId, c.value}}});
        const ElementInfo info = read(5, 5).info;
        EXPECT_EQ(info.is_password, c.password);
        EXPECT_EQ(info.sensitive, c.password);
        desktop_.remove_element(field);
    }
}

TEST_F(ElementReading, CachedElementsCarryEveryMemberAndLabelsMakeThemSensitive) {
    const ElementId label = add(top_, {.control_type = UIA_TextControlTypeId, .name = "PIN", .bounds = {0, 0, 40, 20}});
    add(top_, {.control_type = UIA_EditControlTypeId,
               .localized_control_type = "edit",
               .name = "code",
               .automation_id = "txtCode",
               .help_text = "four digits",
               .class_name = "Edit",
               .framework_id = "Win32",
               .aria_role = "textbox",
               .aria_properties = "required=true",
               .bounds = {50, 0, 150, 20},
               .labeled_by = label});
    const ElementInfo info = read(60, 10).info;
    EXPECT_EQ(info.control_type, "Edit");
    EXPECT_EQ(info.localized_control_type, "edit");
    EXPECT_EQ(info.automation_id, "txtCode");
    EXPECT_EQ(info.help_text, "four digits");
    EXPECT_EQ(info.aria_role, "textbox");
    EXPECT_EQ(info.aria_properties, "required=true");
    EXPECT_EQ(info.class_name, "Edit");
    EXPECT_EQ(info.framework_id, "Win32");
    EXPECT_EQ(info.labeled_by, "PIN");
    EXPECT_EQ(info.bounds, (PxRect{50, 0, 150, 20}));
    EXPECT_TRUE(info.sensitive) << "labelled PIN";
    EXPECT_FALSE(info.is_password);
    EXPECT_EQ(control_type_name(50040), "AppBar");
    EXPECT_EQ(control_type_name(50041), "");
}

TEST_F(ElementReading, FilterButtonCellsCarryTheirMaskedHeader) {
    forget_filter_dropdown_property_for_testing();  // as in a process that has not read such a cell yet
    auto cell = [&](VARIANT has_button, std::string value) {
        return add(top_, {.control_type = UIA_DataItemControlTypeId,
                          .class_name = "XLSpreadsheetCell",
                          .bounds = {0, 0, 100, 20},
                          .value = std::move(value),
                          .custom_properties = {{"HasFilterDropdown", has_button}}});
    };
    auto header_at = [&](ElementId id) {
        auto header = read(10, 10).info.filter_header;
        desktop_.remove_element(id);
        return header;
    };
    desktop_.script_uia("CUIAutomationRegistrar", {UiaAnswer::error(E_FAIL)});
    EXPECT_FALSE(header_at(cell(VARIANT::boolean(true), "Region")));
    EXPECT_EQ(header_at(cell(VARIANT::boolean(true), "  Region\t")), "Region") << "registered on the next cell";
    EXPECT_EQ(header_at(cell(VARIANT::boolean(true), "")), "");
    EXPECT_EQ(header_at(cell(VARIANT::boolean(true), "Call 020 7946 0000")), "Call \u2022\u2022\u2022\u20220000");
    EXPECT_EQ(header_at(cell(VARIANT::boolean(true), std::string(2001, 'x'))), std::string(2000, 'x'));
    EXPECT_EQ(header_at(cell(VARIANT::boolean(true), std::string(2000, 'x'))), std::string(2000, 'x'));
    EXPECT_FALSE(header_at(cell(VARIANT::boolean(false), "Region")));
    EXPECT_FALSE(header_at(cell(VARIANT::i4(1), "Region"))) << "a boolean only";
    EXPECT_EQ(desktop_.calls("IUIAutomationRegistrar.RegisterProperty"), 1u);
}

}  // namespace
}  // namespace pavix::capture
