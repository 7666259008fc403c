// The simulated screen's pixels, drawn from the windows.

#include "drawing.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "pavix/base/hash.h"
#include "pavix/base/utf.h"
#include "state.h"
#include "uia_tree.h"

namespace pavix::win32::sim::detail {

namespace {

// The control types the painter tells apart (UIA_*ControlTypeId).
namespace control {
constexpr CONTROLTYPEID button = 50000, check_box = 50002, combo_box = 50003, edit = 50004, hyperlink = 50005,
                        list_item = 50007, list = 50008, menu = 50009, menu_bar = 50010, menu_item = 50011,
                        progress_bar = 50012, radio_button = 50013, status_bar = 50017, tab = 50018, tab_item = 50019,
                        text = 50020, tool_bar = 50021, tool_tip = 50022, tree = 50023, tree_item = 50024,
                        group = 50026, data_grid = 50028, data_item = 50029, document = 50030, split_button = 50031,
                        header = 50034, header_item = 50035, table = 50036;
}  // namespace control

constexpr std::uint32_t kDesktop = rgb(0, 0, 0);
constexpr std::uint32_t kInk = rgb(0x1B, 0x1B, 0x1B);
constexpr std::uint32_t kWhite = rgb(0xFF, 0xFF, 0xFF);
constexpr std::uint32_t kBorder = rgb(0x80, 0x80, 0x80);
constexpr std::uint32_t kTitleBar = rgb(0xEE, 0xF1, 0xF6);
constexpr std::uint32_t kFocus = rgb(0x00, 0x5F, 0xB8);
constexpr std::uint32_t kLink = rgb(0x00, 0x5A, 0xC8);
constexpr LONG kTitleHeight = 30;
constexpr LONG kCaptionButton = 46;
constexpr int kMaxDepth = 64;  // of the element tree drawn

// The look of a word: a grid of columns by two rows over its box.
constexpr int kLookRows = 2;
int look_columns(LONG width) { return std::clamp(static_cast<int>(width / 4), 1, 24); }

struct Look {
    std::vector<float> cells;  // -1: no pixel fell in the cell
    float contrast = 0;
};

// The look of the box (x0, y0)-(x1, y1) of a picture, in its pixels: a pixel
// counts in the cell its centre falls in. A grab and a picture of it at the
// same size go through the same steps, so they look exactly alike.
Look look_of(const BYTE* bgra, LONG width, LONG height, float x0, float y0, float x1, float y1, int columns) {
    Look look;
    std::vector<float> sums(static_cast<std::size_t>(columns * kLookRows), 0.0f);
    std::vector<int> counts(sums.size(), 0);
    float darkest = 255, brightest = 0;
    const LONG first_x = std::max(LONG{0}, static_cast<LONG>(std::floor(x0)));
    const LONG end_x = std::min(width, static_cast<LONG>(std::ceil(x1)));
    const LONG first_y = std::max(LONG{0}, static_cast<LONG>(std::floor(y0)));
    const LONG end_y = std::min(height, static_cast<LONG>(std::ceil(y1)));
    for (LONG y = first_y; y < end_y; ++y) {
        const float cy = static_cast<float>(y) + 0.5f;
        if (cy < y0 || cy >= y1) continue;
        const int row = std::min(kLookRows - 1, static_cast<int>((cy - y0) / (y1 - y0) * kLookRows));
        for (LONG x = first_x; x < end_x; ++x) {
            const float cx = static_cast<float>(x) + 0.5f;
            if (cx < x0 || cx >= x1) continue;
            const int column = std::min(columns - 1, static_cast<int>((cx - x0) / (x1 - x0) * columns));
            const BYTE* p =
                bgra +
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
            const float brightness = 0.0722f * p[0] + 0.7152f * p[1] + 0.2126f * p[2];
            darkest = std::min(darkest, brightness);
            brightest = std::max(brightest, brightness);
            const auto cell = static_cast<std::size_t>(row * columns + column);
            sums[cell] += brightness;
            ++counts[cell];
        }
    }
    look.cells.resize(sums.size());
    for (std::size_t i = 0; i < sums.size(); ++i)
        look.cells[i] = counts[i] ? sums[i] / static_cast<float>(counts[i]) : -1.0f;
    look.contrast = brightest > darkest ? brightest - darkest : 0;
    return look;
}

Look look_on_canvas(const Canvas& canvas, const RECT& box) {
    return look_of(canvas.bgra.data(), canvas.width(), canvas.area.bottom - canvas.area.top,
                   static_cast<float>(box.left - canvas.area.left), static_cast<float>(box.top - canvas.area.top),
                   static_cast<float>(box.right - canvas.area.left), static_cast<float>(box.bottom - canvas.area.top),
                   look_columns(box.right - box.left));
}

// Whether a picture's look of a word's box is the word as drawn, give or take
// what storing the picture (lossy encoding, scaling) does to it. Painted
// over, blurred or pixelated, it is not.
bool still_shows(const DrawnWord& word, const Look& seen) {
    if (seen.contrast < word.contrast * 0.5f) return false;
    float total = 0, largest = 0;
    int cells = 0;
    for (std::size_t i = 0; i < word.look.size() && i < seen.cells.size(); ++i) {
        if (word.look[i] < 0 || seen.cells[i] < 0) continue;
        const float difference = std::abs(word.look[i] - seen.cells[i]);
        total += difference;
        largest = std::max(largest, difference);
        ++cells;
    }
    return cells > 0 && total / static_cast<float>(cells) <= 12.0f && largest <= 40.0f;
}

// A window that looks like a page of text: lines 20 pixels apart, each a row
// of 6-pixel "letters" that are dark or blank by a hash of their place, in a
// shade that drifts across the window.
std::uint32_t pattern_colour(const Window& w, LONG x, LONG y) {
    const auto dx = static_cast<std::uint32_t>(x - w.rect.left);
    const auto dy = static_cast<std::uint32_t>(y - w.rect.top);
    if (dy % 20 >= 12 || dx % 6 == 5) return w.colour;
    const std::uint32_t letter = (dx / 6) * 2654435761u ^ (dy / 20) * 40503u;
    if ((letter >> 13) % 4 == 0) return w.colour;
    const auto shade = static_cast<std::uint8_t>(0x20 + (dx + dy) % 64);
    return 0xFF000000u | (std::uint32_t{shade} << 16) | (std::uint32_t{shade} << 8) | std::uint32_t{shade};
}

void put(BYTE* p, std::uint32_t colour) {
    p[0] = static_cast<BYTE>(colour >> 16);
    p[1] = static_cast<BYTE>(colour >> 8);
    p[2] = static_cast<BYTE>(colour);
    p[3] = static_cast<BYTE>(colour >> 24);
}

// Fills a rectangle lying inside the canvas: one row is made, then copied.
void fill_rows(const Canvas& canvas, const RECT& v, std::uint32_t colour) {
    if (is_empty(v)) return;
    std::vector<BYTE> row(static_cast<std::size_t>(v.right - v.left) * 4);
    for (std::size_t i = 0; i < row.size(); i += 4) put(&row[i], colour);
    for (LONG y = v.top; y < v.bottom; ++y) std::copy(row.begin(), row.end(), canvas.at(v.left, y));
}

RECT inset(const RECT& r, LONG by) { return {r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// The words of a line: where each run of characters other than blanks starts and ends.
std::vector<std::pair<std::size_t, std::size_t>> word_spans(std::string_view line) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) spans.emplace_back(start, i);
    }
    return spans;
}

std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) return lines;
        text.remove_prefix(end + 1);
    }
}

// How the simpler controls look: a fill and an outline (0: none) and, from
// the left (after the padding) or centred, their name or value.
enum class Words { none, name, value };
struct ControlStyle {
    CONTROLTYPEID type;
    std::uint32_t fill = 0;
    std::uint32_t border = 0;
    Words words = Words::none;
    LONG padding = 0;
    bool centred = false;
    std::uint32_t ink = kInk;
};
constexpr std::uint32_t kBar = rgb(0xF0, 0xF0, 0xF0);
constexpr std::uint32_t kButton = rgb(0xE1, 0xE1, 0xE1), kButtonBorder = rgb(0xAD, 0xAD, 0xAD);
constexpr std::uint32_t kListBorder = rgb(0xAB, 0xAB, 0xAB);
constexpr ControlStyle kStyles[] = {
    {control::button, kButton, kButtonBorder, Words::name, 0, true},
    {control::split_button, kButton, kButtonBorder, Words::name, 0, true},
    {control::list, kWhite, kListBorder},
    {control::tree, kWhite, kListBorder},
    {control::table, kWhite, kListBorder},
    {control::data_grid, kWhite, kListBorder},
    {control::data_item, 0, rgb(0xE0, 0xE0, 0xE0), Words::value, 4},
    {control::list_item, 0, 0, Words::name, 6},
    {control::tree_item, 0, 0, Words::name, 6},
    {control::menu_item, 0, 0, Words::name, 6},
    {control::tab_item, 0, 0, Words::name, 6},
    {control::menu, rgb(0xF2, 0xF2, 0xF2), rgb(0xCC, 0xCC, 0xCC)},
    {control::menu_bar, kBar},
    {control::tool_bar, kBar},
    {control::tab, kBar},
    {control::header, kBar},
    {control::header_item, rgb(0xF5, 0xF5, 0xF5), rgb(0xD5, 0xD5, 0xD5), Words::name, 6},
    {control::status_bar, kBar, 0, Words::name, 6},
    {control::text, 0, 0, Words::name},
    {control::hyperlink, 0, 0, Words::name, 0, false, kLink},
    {control::tool_tip, rgb(0xF9, 0xF9, 0xF9), rgb(0x76, 0x76, 0x76), Words::name, 6},
    {control::progress_bar, rgb(0xE6, 0xE6, 0xE6), rgb(0xBC, 0xBC, 0xBC)},
};

class Painter {
public:
    Painter(State& s, const Canvas& canvas) : s_(s), canvas_(canvas), font_(Font::ui()) {}

    void paint(const Window& w) {
        if (!(w.style & WS_VISIBLE) || (w.style & WS_MINIMIZE) || w.cloaked) return;
        const RECT r = intersection(w.rect, canvas_.area);
        if (is_empty(r)) return;
        // A layered window lets what lies below show through it.
        std::vector<BYTE> below;
        const std::size_t first_word = words_.size();
        if (w.ex_style & WS_EX_LAYERED) below = copy(r);
        if (w.plain)
            fill_plain(w, r);
        else
            draw_window(w);
        // Children lie above their parent; paint the bottom one first.
        for (auto it = w.children.rbegin(); it != w.children.rend(); ++it)
            if (const Window* c = s_.window(*it)) paint(*c);
        if (!below.empty()) {
            blend(r, below);
            for (std::size_t i = first_word; i < words_.size(); ++i) take_look(words_[i].word);
        }
    }

    DrawnScreen finish() {
        DrawnScreen screen{canvas_.area, {}};
        std::vector<std::pair<std::size_t, DrawnWord>> shown;
        for (auto& [line, word] : words_) {
            // A word something was painted over since is no longer readable.
            const Look now = look_on_canvas(canvas_, word.box);
            if (now.cells == word.look && now.contrast == word.contrast) shown.emplace_back(line, std::move(word));
        }
        std::size_t current = SIZE_MAX;
        for (auto& [line, word] : shown) {
            if (line != current) screen.lines.emplace_back(), current = line;
            screen.lines.back().words.push_back(std::move(word));
        }
        std::stable_sort(screen.lines.begin(), screen.lines.end(), [](const DrawnLine& a, const DrawnLine& b) {
            const RECT &x = a.words.front().box, &y = b.words.front().box;
            return x.top != y.top ? x.top < y.top : x.left < y.left;
        });
        return screen;
    }

private:
    struct Placed {
        std::size_t line = 0;
        DrawnWord word;
    };

    void fill(const RECT& r, std::uint32_t colour) {
        fill_rows(canvas_, intersection(intersection(r, clip_), canvas_.area), colour);
    }

    void outline(const RECT& r, std::uint32_t colour) {
        fill({r.left, r.top, r.right, r.top + 1}, colour);
        fill({r.left, r.bottom - 1, r.right, r.bottom}, colour);
        fill({r.left, r.top, r.left + 1, r.bottom}, colour);
        fill({r.right - 1, r.top, r.right, r.bottom}, colour);
    }

    void fill_plain(const Window& w, const RECT& r) {
        if (!w.patterned) return fill_rows(canvas_, r, w.colour);
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) put(canvas_.at(x, y), pattern_colour(w, x, y));
    }

    std::vector<BYTE> copy(const RECT& r) const {
        std::vector<BYTE> out;
        out.reserve(static_cast<std::size_t>(r.right - r.left) * static_cast<std::size_t>(r.bottom - r.top) * 4);
        for (LONG y = r.top; y < r.bottom; ++y) {
            const BYTE* row = canvas_.at(r.left, y);
            out.insert(out.end(), row, row + static_cast<std::ptrdiff_t>(r.right - r.left) * 4);
        }
        return out;
    }

    void blend(const RECT& r, const std::vector<BYTE>& below) {
        std::size_t i = 0;
        for (LONG y = r.top; y < r.bottom; ++y) {
            BYTE* p = canvas_.at(r.left, y);
            for (LONG x = r.left; x < r.right; ++x, p += 4, i += 4)
                for (int c = 0; c < 3; ++c) p[c] = static_cast<BYTE>((p[c] + below[i + c] + 1) / 2);
        }
    }

    void take_look(DrawnWord& word) const {
        Look look = look_on_canvas(canvas_, word.box);
        word.look = std::move(look.cells);
        word.contrast = look.contrast;
    }

    // One line of text from `x` on the baseline; each word that shows whole
    // inside the clip is kept readable, as one line of the reading.
    void text(LONG x, LONG baseline, std::string_view line, std::uint32_t colour) {
        if (line.empty()) return;
        font_.draw(canvas_, clip_, x, baseline, line, colour);
        const RECT visible = intersection(clip_, canvas_.area);
        const std::size_t line_number = next_line_++;
        for (const auto& [start, end] : word_spans(line)) {
            const RECT box{x + font_.width(line.substr(0, start)), baseline - font_.ascent(),
                           x + font_.width(line.substr(0, end)), baseline + font_.descent()};
            if (is_empty(box) || box.left < visible.left || box.right > visible.right || box.top < visible.top ||
                box.bottom > visible.bottom)
                continue;
            DrawnWord word{std::string(line.substr(start, end - start)), box, {}, 0};
            take_look(word);
            words_.push_back({line_number, std::move(word)});
        }
    }

    // A line centred in the box's height, from its left (after `padding`) or centred.
    void label(const RECT& box, std::string_view line, std::uint32_t colour, LONG padding, bool centred = false) {
        const LONG baseline = box.top + (box.bottom - box.top - font_.ascent() - font_.descent()) / 2 + font_.ascent();
        const LONG x = centred ? box.left + (box.right - box.left - font_.width(line)) / 2 : box.left + padding;
        text(x, baseline, line, colour);
    }

    // Lines from the box's top left, one under the other.
    void text_block(const RECT& box, std::string_view block, std::uint32_t colour, LONG padding) {
        LONG baseline = box.top + padding + font_.ascent();
        for (std::string_view line : text_lines(block)) {
            if (baseline - font_.ascent() >= box.bottom) break;
            text(box.left + padding, baseline, line, colour);
            baseline += font_.line_height();
        }
    }

    void draw_window(const Window& w) {
        clip_ = w.rect;
        fill(w.rect, w.colour);
        const bool caption = (w.style & WS_CAPTION) == WS_CAPTION;
        const bool border = caption || (w.style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME));
        RECT client = border ? inset(w.rect, 1) : w.rect;
        if (caption) {
            const RECT bar{client.left, client.top, client.right, std::min(client.bottom, client.top + kTitleHeight)};
            title_bar(w, bar);
            client.top = bar.bottom;
        }
        if (border) outline(w.rect, kBorder);
        if (!w.text.empty()) {
            clip_ = client;
            text_block(client, w.text, kInk, 12);
        }
        clip_ = w.rect;
        if (const auto root = s_.uia.window_roots.find(w.hwnd); root != s_.uia.window_roots.end())
            if (const UiaNode* node = find_node(s_, root->second))
                for (ElementId child : node->children) element(child, 1);
    }

    // The title bar: the program's icon, the title and the caption buttons.
    void title_bar(const Window& w, const RECT& bar) {
        fill(bar, kTitleBar);
        const std::string class_name = narrow(w.class_name);
        const auto hash = static_cast<std::uint32_t>(base::fnv1a64(class_name));
        const RECT icon{bar.left + 8, bar.top + 7, bar.left + 24, bar.top + 23};
        fill(icon, rgb(0x30 + (hash & 0x7F), 0x30 + ((hash >> 8) & 0x7F), 0x30 + ((hash >> 16) & 0x7F)));
        const bool buttons = bar.right - bar.left >= 3 * kCaptionButton + 80;
        const RECT saved = clip_;
        clip_ = intersection(
            bar, {bar.left + 32, bar.top, buttons ? bar.right - 3 * kCaptionButton : bar.right, bar.bottom});
        label(bar, narrow(w.title), kInk, 32);
        clip_ = saved;
        if (!buttons) return;
        const LONG mid = bar.top + (bar.bottom - bar.top) / 2;
        const LONG close = bar.right - kCaptionButton / 2, maximise = close - kCaptionButton,
                   minimise = maximise - kCaptionButton;
        fill({minimise - 5, mid, minimise + 5, mid + 1}, kInk);
        outline({maximise - 5, mid - 5, maximise + 5, mid + 5}, kInk);
        for (LONG d = -5; d < 5; ++d) {
            fill({close + d, mid + d, close + d + 1, mid + d + 1}, kInk);
            fill({close + d, mid - d - 1, close + d + 1, mid - d}, kInk);
        }
    }

    void element(ElementId id, int depth) {
        const UiaNode* node = find_node(s_, id);
        if (!node || depth > kMaxDepth) return;
        if (!is_empty(node->desc.bounds)) control(*node);
        for (ElementId child : node->children) element(child, depth + 1);
    }

    void control(const UiaNode& node) {
        const ElementDesc& d = node.desc;
        const RECT& b = d.bounds;
        if (d.grid_item) {  // a cell of a grid
            outline(b, rgb(0xE0, 0xE0, 0xE0));
            label(b, d.value ? *d.value : d.name, kInk, 4);
            return;
        }
        switch (d.control_type) {
            case control::edit:
            case control::combo_box: {
                fill(b, kWhite);
                outline(b, s_.uia.focused == node.id ? kFocus : rgb(0x7A, 0x7A, 0x7A));
                std::string shown = d.value ? *d.value : d.text ? *d.text : joined(d.visible_text);
                if (d.control_type == control::combo_box && shown.empty()) shown = d.name;
                if (d.is_password) shown = bullets(shown);
                const RECT saved = clip_;
                clip_ = intersection(clip_, inset(b, 1));
                if (shown.find('\n') != std::string::npos)
                    text_block(b, shown, kInk, 4);
                else
                    label(b, shown, kInk, 4);
                clip_ = saved;
                return;
            }
            case control::document: {
                fill(b, kWhite);
                const RECT saved = clip_;
                clip_ = intersection(clip_, b);
                // What it shows of its text, else all of it.
                const std::string shown = !d.visible_text.empty() ? joined(d.visible_text)
                                          : d.text                ? *d.text
                                          : d.value               ? *d.value
                                                                  : "";
                text_block(b, shown, kInk, 4);
                clip_ = saved;
                return;
            }
            case control::check_box:
            case control::radio_button: {
                const LONG mid = b.top + (b.bottom - b.top) / 2;
                const RECT box{b.left, mid - 6, b.left + 13, mid + 7};
                fill(box, kWhite);
                outline(box, rgb(0x33, 0x33, 0x33));
                label({b.left + 18, b.top, b.right, b.bottom}, d.name, kInk, 0);
                return;
            }
            case control::group:
                outline(b, rgb(0xDC, 0xDC, 0xDC));
                text_block(b, d.name, kInk, 6);
                return;
            default:
                break;
        }
        const auto style = std::find_if(std::begin(kStyles), std::end(kStyles),
                                        [&](const ControlStyle& c) { return c.type == d.control_type; });
        if (style == std::end(kStyles)) return;  // panes, custom elements and the like show only what they hold
        if (style->fill) fill(b, style->fill);
        if (style->border) outline(b, style->border);
        if (style->words == Words::none) return;
        const std::string& words = style->words == Words::value ? (d.value  ? *d.value
                                                                   : d.text ? *d.text
                                                                            : d.name)
                                                                : d.name;
        label(b, words, style->ink, style->padding, style->centred);
    }

    static std::string joined(const std::vector<std::string>& lines) {
        std::string out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) out += '\n';
            out += lines[i];
        }
        return out;
    }

    static std::string bullets(std::string_view value) {
        std::string out;
        for (std::size_t i = 0; i < base::count_scalars(value); ++i) out += "\u25CF";
        return out;
    }

    State& s_;
    Canvas canvas_;
    Font& font_;
    RECT clip_{};
    std::vector<Placed> words_;
    std::size_t next_line_ = 0;
};

}  // namespace

void paint_screen(State& s, const RECT& area, std::vector<BYTE>& bgra) {
    const auto pixels =
        static_cast<std::size_t>(area.right - area.left) * static_cast<std::size_t>(area.bottom - area.top);
    bgra.resize(pixels * 4);
    const Canvas canvas{bgra, area};
    fill_rows(canvas, area, kDesktop);
    Painter painter(s, canvas);
    for (auto it = s.top_level.rbegin(); it != s.top_level.rend(); ++it)
        if (const Window* w = s.window(*it)) painter.paint(*w);
    DrawnScreen screen = painter.finish();
    auto& kept = s.drawn.screens;
    if (const auto same = std::find(kept.begin(), kept.end(), screen); same != kept.end()) kept.erase(same);
    kept.push_front(std::move(screen));
    if (kept.size() > DrawnScreens::kKept) kept.pop_back();
}

std::vector<OcrLineDesc> read_drawn_words(const State& s, const OcrPicture& picture) {
    const LONG width = picture.width, height = picture.height;
    if (width <= 0 || height <= 0 || picture.bgra.size() != static_cast<std::size_t>(width) * height * 4) return {};
    const DrawnScreen* best = nullptr;
    std::vector<std::vector<bool>> best_shown;
    std::size_t best_count = 0;
    for (const DrawnScreen& screen : s.drawn.screens) {
        // A grab as stored: at its own size, or scaled down keeping its shape.
        const LONG aw = screen.area.right - screen.area.left, ah = screen.area.bottom - screen.area.top;
        if (width > aw || height > ah ||
            std::abs(static_cast<long long>(width) * ah - static_cast<long long>(height) * aw) > std::max(aw, ah))
            continue;
        const float sx = static_cast<float>(width) / static_cast<float>(aw);
        const float sy = static_cast<float>(height) / static_cast<float>(ah);
        std::vector<std::vector<bool>> shown;
        std::size_t count = 0;
        for (const DrawnLine& line : screen.lines) {
            auto& flags = shown.emplace_back();
            for (const DrawnWord& word : line.words) {
                const float x0 = static_cast<float>(word.box.left - screen.area.left) * sx;
                const float y0 = static_cast<float>(word.box.top - screen.area.top) * sy;
                const float x1 = static_cast<float>(word.box.right - screen.area.left) * sx;
                const float y1 = static_cast<float>(word.box.bottom - screen.area.top) * sy;
                const int columns = static_cast<int>(word.look.size()) / kLookRows;
                const bool readable = columns > 0 && still_shows(word, look_of(picture.bgra.data(), width, height, x0,
                                                                               y0, x1, y1, columns));
                flags.push_back(readable);
                count += readable;
            }
        }
        if (!best || count > best_count) best = &screen, best_shown = std::move(shown), best_count = count;
    }
    std::vector<OcrLineDesc> lines;
    if (!best || best_count == 0) return lines;
    const float sx = static_cast<float>(width) / static_cast<float>(best->area.right - best->area.left);
    const float sy = static_cast<float>(height) / static_cast<float>(best->area.bottom - best->area.top);
    for (std::size_t i = 0; i < best->lines.size(); ++i) {
        OcrLineDesc line;
        for (std::size_t j = 0; j < best->lines[i].words.size(); ++j) {
            if (!best_shown[i][j]) continue;
            const DrawnWord& word = best->lines[i].words[j];
            line.words.push_back({.text = word.text,
                                  .box = {.X = static_cast<float>(word.box.left - best->area.left) * sx,
                                          .Y = static_cast<float>(word.box.top - best->area.top) * sy,
                                          .Width = static_cast<float>(word.box.right - word.box.left) * sx,
                                          .Height = static_cast<float>(word.box.bottom - word.box.top) * sy}});
        }
        if (!line.words.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace pavix::win32::sim::detail
