// The element at a screen point: the hit, a second look at a vague Chromium
// hit, the spreadsheet cell walk, the descent through hosting panes, the
// ancestors and a filter button's header.

#include <chrono>
#include <mutex>

#include "pavix/base/utf.h"
#include "pavix/capture/sensitive.h"
#include "pavix/capture/uia/elements.h"
#include "pavix/platform/win32/clock.h"
#include "pavix/text/unicode.h"

namespace pavix::capture {

using namespace pavix::win32;

namespace {

constexpr auto kVagueHitWait = std::chrono::milliseconds(40);
constexpr int kGridTries = 40;
constexpr auto kGridTime = std::chrono::milliseconds(120);
constexpr int kMaxClimb = 40;
constexpr int kMaxDescent = 40;
constexpr int kMaxChildrenPerLevel = 400;
constexpr std::string_view kLightDismiss = "Light Dismiss";

// Names of the windows that host other content, as host_name_key reduces them.
constexpr std::string_view kHostNames[] = {
    "popuphost",
    "chrome_widgetwin_0",
    "chrome_widgetwin_1",
    "chromelegacywindow",
    "intermediated3dwindow",
    "desktopwindowxamlsource",
    "windowsuicorecorewindow",
    "xamlexplorerhostislandwindow",
};

// Registered custom property "HasFilterDropdown" (a spreadsheet cell's filter button).
constexpr GUID kHasFilterDropdownGuid{0x0097284B, 0x3573, 0x4AAB, {0x8E, 0x22, 0x60, 0x92, 0xB8, 0x7F, 0x8F, 0xDD}};

bool contains(const RECT& r, std::int32_t x, std::int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool usable_at(const std::optional<PxRect>& bounds, std::int32_t x, std::int32_t y) {
    return bounds && !bounds->empty() && x >= bounds->left && x < bounds->right && y >= bounds->top &&
           y < bounds->bottom;
}

// The name reduced to its letters, digits and "_", lower-cased.
std::string host_name_key(std::string_view name) {
    std::string kept;
    for (std::size_t pos = 0; pos < name.size();) {
        const std::size_t start = pos;
        const auto c = base::decode_utf8(name, pos);
        if (c && (*c == U'_' || text::is_alphanumeric(*c))) kept.append(name.substr(start, pos - start));
    }
    return text::to_lower(kept);
}

bool wants_descent(const ElementInfo& info, std::int32_t x, std::int32_t y) {
    if (!usable_at(info.bounds, x, y)) return true;
    if (info.control_type == "Pane" || info.control_type == "Window") return true;
    if (info.automation_id == kLightDismiss) return true;
    const std::string key = host_name_key(info.name);
    for (std::string_view host : kHostNames)
        if (key == host) return true;
    return !info.name.empty() && info.name == info.class_name && info.name.find('_') != std::string::npos;
}

template <class Pattern>
ComPtr<Pattern> current_pattern(IUIAutomationElement& element, PATTERNID id) {
    auto pattern = element.GetCurrentPattern(id);
    if (!pattern || !*pattern) return nullptr;
    auto typed = query_interface<Pattern>(*pattern);
    return typed ? *typed : nullptr;
}

struct Held {
    ComPtr<IUIAutomationElement> element;
    ElementInfo info;
};

// Replaces what is held with `element` refreshed by the cache request when
// its bounds contain the point (and `accept` agrees).
template <class Accept>
void take_if_fits(Held& held, const ComPtr<IUIAutomationElement>& element, const IUIAutomationCacheRequest& cache,
                  std::int32_t x, std::int32_t y, Accept accept) {
    auto refreshed = element->BuildUpdatedCache(cache);
    if (!refreshed || !*refreshed) return;
    ElementInfo info = read_cached_element(**refreshed, {});
    if (!usable_at(info.bounds, x, y) || !accept(info)) return;
    held = Held{std::move(*refreshed), std::move(info)};
}

// A spreadsheet that reports a cell away from the point: walk the grid
// towards the point, one row and one column a try.
void correct_grid_cell(Held& held, const IUIAutomationCacheRequest& cache, std::int32_t x, std::int32_t y) {
    platform::Clock& clock = input_clock();
    const auto start = clock.now();
    auto item = current_pattern<IUIAutomationGridItemPattern>(*held.element, UIA_GridItemPatternId);
    if (!item) return;
    auto grid_element = item->get_CurrentContainingGrid();
    if (!grid_element || !*grid_element) return;
    auto grid = current_pattern<IUIAutomationGridPattern>(**grid_element, UIA_GridPatternId);
    if (!grid) return;
    const auto rows = grid->get_CurrentRowCount();
    const auto columns = grid->get_CurrentColumnCount();
    const auto first_row = item->get_CurrentRow();
    const auto first_column = item->get_CurrentColumn();
    if (!rows || !columns || !first_row || !first_column) return;
    int row = *first_row;
    int column = *first_column;
    ComPtr<IUIAutomationElement> cell = held.element;
    for (int attempt = 0; attempt < kGridTries; ++attempt) {
        if (clock.now() - start > kGridTime) return;
        const auto r = cell->get_CurrentBoundingRectangle();
        if (!r) return;
        if (r->right > r->left && r->bottom > r->top) {
            const int dy = y >= r->bottom ? 1 : y < r->top ? -1 : 0;
            const int dx = x >= r->right ? 1 : x < r->left ? -1 : 0;
            if (dx == 0 && dy == 0) {
                take_if_fits(held, cell, cache, x, y, [](const ElementInfo&) { return true; });
                return;
            }
            row += dy;
            column += dx;
        } else {
            row += 1;
            column += 1;
        }
        if (row < 0 || row >= *rows || column < 0 || column >= *columns) return;
        auto next = grid->GetItem(row, column);
        if (!next || !*next) return;
        cell = std::move(*next);
    }
}

// From the top-level element down to the smallest child under the point:
// hosting panes and light-dismiss layers say little about what was clicked.
void descend(Held& held, IUIAutomation& automation, const IUIAutomationCacheRequest& cache, std::int32_t x,
             std::int32_t y) {
    const auto walker = automation.get_ControlViewWalker();
    const auto root = automation.GetRootElement();
    if (!walker || !*walker || !root || !*root) return;
    ComPtr<IUIAutomationElement> current = held.element;
    for (int climb = 0; climb < kMaxClimb; ++climb) {
        auto parent = (*walker)->GetParentElement(*current);
        if (!parent || !*parent) return;
        const auto is_root = automation.CompareElements(**parent, **root);
        if (!is_root) return;
        if (*is_root) break;
        current = std::move(*parent);
    }
    for (int level = 0; level < kMaxDescent; ++level) {
        ComPtr<IUIAutomationElement> best;
        std::uint64_t best_area = 0;
        auto child = (*walker)->GetFirstChildElement(*current);
        for (int seen = 0; child && *child && seen < kMaxChildrenPerLevel; ++seen) {
            const ComPtr<IUIAutomationElement> candidate = *child;
            if (const auto r = candidate->get_CurrentBoundingRectangle(); r && contains(*r, x, y)) {
                const std::uint64_t area = static_cast<std::uint64_t>(std::int64_t{r->right} - r->left) *
                                           static_cast<std::uint64_t>(std::int64_t{r->bottom} - r->top);
                const auto id = candidate->get_CurrentAutomationId();
                const bool light_dismiss = id && *id == u"Light Dismiss";
                // Equal areas: the later child wins.
                if (area > 0 && !light_dismiss && (!best || area <= best_area)) {
                    best = candidate;
                    best_area = area;
                }
            }
            child = (*walker)->GetNextSiblingElement(*candidate);
            if (!child) break;
        }
        if (!best) break;
        current = std::move(best);
    }
    take_if_fits(held, current, cache, x, y,
                 [](const ElementInfo& info) { return info.automation_id != kLightDismiss; });
}

// The id of "HasFilterDropdown", registered once per process; a failed
// registration is tried again next time.
struct FilterDropdownProperty {
    std::mutex mutex;
    std::optional<PROPERTYID> id;
};

FilterDropdownProperty& filter_dropdown_registration() {
    static FilterDropdownProperty registration;
    return registration;
}

std::optional<PROPERTYID> filter_dropdown_property() {
    auto& registration = filter_dropdown_registration();
    std::scoped_lock lock(registration.mutex);
    if (registration.id) return registration.id;
    auto registrar = CoCreateCUIAutomationRegistrar();
    if (!registrar || !*registrar) return std::nullopt;
    const UIAutomationPropertyInfo info{kHasFilterDropdownGuid, u"HasFilterDropdown", UIAutomationType_Bool};
    if (auto registered = (*registrar)->RegisterProperty(info)) registration.id = *registered;
    return registration.id;
}

std::optional<std::string> filter_header(IUIAutomationElement& element) {
    const auto property = filter_dropdown_property();
    if (!property) return std::nullopt;
    const auto has_button = element.GetCurrentPropertyValue(*property);
    if (!has_button || has_button->vt != VT_BOOL || has_button->boolVal == VARIANT_FALSE) return std::nullopt;
    const std::string value = read_element_value(element).value_or(std::string());
    const std::string masked = mask_sensitive_values(text::trim_white_space(value));
    return std::string(base::truncate_scalars(masked, kMaxFilterHeaderChars));
}

}  // namespace

void forget_filter_dropdown_property_for_testing() {
    auto& registration = filter_dropdown_registration();
    std::scoped_lock lock(registration.mutex);
    registration.id.reset();
}

ComResult<ElementAtPoint> element_from_point_cached(IUIAutomation& automation, const IUIAutomationCacheRequest& cache,
                                                    std::int32_t x, std::int32_t y) {
    const POINT point{x, y};
    ComPtr<IUIAutomationElement> element;
    if (auto hit = automation.ElementFromPointBuildCache(point, cache); hit && *hit) {
        element = std::move(*hit);
    } else {
        auto plain = automation.ElementFromPoint(point);
        if (!plain) return std::unexpected(plain.error());
        if (!*plain) return std::unexpected(com_error(E_POINTER));
        auto cached = (*plain)->BuildUpdatedCache(cache);
        if (!cached) return std::unexpected(cached.error());
        if (!*cached) return std::unexpected(com_error(E_POINTER));
        element = std::move(*cached);
    }
    ElementInfo info = read_cached_element(*element, {});
    return ElementAtPoint{std::move(element), std::move(info)};
}

std::expected<ElementRead, std::string> read_element_at_point(IUIAutomation& automation,
                                                              const IUIAutomationCacheRequest& cache, std::int32_t x,
                                                              std::int32_t y) {
    auto first = element_from_point_cached(automation, cache, x, y);
    if (!first) return std::unexpected(std::move(first.error().message));
    Held held{std::move(first->element), std::move(first->info)};

    const bool retried = element_is_vague_at(held.info, x, y);
    if (retried) {
        platform::sleep_for(input_clock(), kVagueHitWait);
        if (auto second = element_from_point_cached(automation, cache, x, y);
            second && !element_is_vague_at(second->info, x, y))
            held = Held{std::move(second->element), std::move(second->info)};
    }

    if (!usable_at(held.info.bounds, x, y)) correct_grid_cell(held, cache, x, y);
    if (wants_descent(held.info, x, y)) descend(held, automation, cache, x, y);

    AncestorRead ancestors = read_element_ancestors(automation, cache, *held.element);
    held.info.ancestors = std::move(ancestors.ancestors);
    held.info.document_class = std::move(ancestors.document_class);
    if (ancestors.password) held.info.sensitive = true;

    if (held.info.class_name == "XLSpreadsheetCell") held.info.filter_header = filter_header(*held.element);

    held.element.reset();
    return ElementRead{std::move(held.info), retried};
}

}  // namespace pavix::capture
