// The simulated screen: what it draws of the windows, and the OCR engine
// reading back the words it drew.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "pavix/base/utf.h"
#include "pavix/platform/sim/desktop.h"
#include "pavix/platform/sim/scenario.h"

namespace pavix::win32 {
namespace {

struct Word {
    std::string text;
    float x, y, w, h;
};
using Lines = std::vector<std::vector<Word>>;

// The OCR engine's answer for a BGRA picture, through the facade.
Lines read_text(const std::vector<BYTE>& bgra, INT width, INT height) {
    using namespace runtime;
    auto engine = OcrEngine::TryCreateFromUserProfileLanguages();
    auto writer = DataWriter::Create();
    EXPECT_TRUE(engine && *engine && writer);
    EXPECT_TRUE((*writer)->WriteBytes(bgra));
    auto buffer = (*writer)->DetachBuffer();
    auto bitmap = SoftwareBitmap::CreateCopyFromBuffer(**buffer, BitmapPixelFormat::Bgra8, width, height);
    EXPECT_TRUE(bitmap);
    auto result = (*engine)->RecognizeAsync(**bitmap);
    EXPECT_TRUE(result);
    Lines lines;
    const auto read = (*result)->Lines();
    for (const auto& line : *read) {
        auto& words = lines.emplace_back();
        const auto line_words = line->Words();
        for (const auto& word : *line_words) {
            const Rect box = *word->BoundingRect();
            words.push_back({base::utf16_to_utf8_lossy(*word->Text()), box.X, box.Y, box.Width, box.Height});
        }
    }
    return lines;
}

std::vector<std::vector<std::string>> texts(const Lines& lines) {
    std::vector<std::vector<std::string>> out;
    for (const auto& line : lines) {
        auto& words = out.emplace_back();
        for (const auto& word : line) words.push_back(word.text);
    }
    return out;
}

struct Grab {
    RECT area;
    std::vector<BYTE> bgra;

    [[nodiscard]] LONG width() const { return area.right - area.left; }
    [[nodiscard]] LONG height() const { return area.bottom - area.top; }
    [[nodiscard]] std::uint32_t at(LONG x, LONG y) const {  // a screen point, as 0xRRGGBB
        const BYTE* p = &bgra[(static_cast<std::size_t>(y - area.top) * width() + (x - area.left)) * 4];
        return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    }
    [[nodiscard]] std::set<std::uint32_t> colours(const RECT& r) const {
        std::set<std::uint32_t> seen;
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) seen.insert(at(x, y));
        return seen;
    }
};

Grab grab(const RECT& area) {
    Grab g{area, {}};
    EXPECT_TRUE(grab_screen_area(area, g.bgra));
    return g;
}

// Half the size, each pixel the mean of four: a picture as a store fits it.
std::vector<BYTE> halved(const Grab& g) {
    const LONG w = g.width() / 2, h = g.height() / 2;
    std::vector<BYTE> out(static_cast<std::size_t>(w * h) * 4);
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (LONG dy = 0; dy < 2; ++dy)
                    for (LONG dx = 0; dx < 2; ++dx)
                        sum += g.bgra[(static_cast<std::size_t>(2 * y + dy) * g.width() + 2 * x + dx) * 4 + c];
                out[(static_cast<std::size_t>(y) * w + x) * 4 + c] = static_cast<BYTE>((sum + 2) / 4);
            }
    return out;
}

constexpr std::string_view kDialog = R"({
  "processes": [{"name": "payroll", "exe": "C:\\Apps\\payroll.exe"}],
  "windows": [
    {"name": "dialog", "process": "payroll", "class": "PayDialog", "title": "Pay run", "bounds": [20, 20, 260, 140],
     "background": "#F0F0F0", "text": "Check the totals",
     "elements": [
       {"ref": "amount", "controlType": "Edit", "name": "Amount", "value": "1200 EUR", "bounds": [30, 80, 150, 104]},
       {"ref": "submit", "controlType": "Button", "name": "Submit", "bounds": [170, 80, 250, 104]}]}]
})";

TEST(SimScreen, AScenarioWindowShowsItsTitleTextAndControlsAndTheOcrEngineReadsThem) {
    auto scenario = sim::Scenario::parse(kDialog);
    ASSERT_TRUE(scenario) << scenario.error();
    sim::Desktop desktop;
    scenario->build(desktop);
    const Grab shot = grab({20, 20, 260, 140});

    // A frame, a title bar with the title in dark letters, the background
    // colour, a white field and a grey button.
    EXPECT_EQ(shot.at(20, 60), 0x808080u);
    EXPECT_GT(shot.colours({52, 21, 200, 51}).size(), 8u) << "the title bar shows its title";
    EXPECT_EQ(shot.at(25, 70), 0xF0F0F0u);
    EXPECT_EQ(shot.at(32, 82), 0xFFFFFFu);
    EXPECT_EQ(shot.at(172, 82), 0xE1E1E1u);

    const Lines lines = read_text(shot.bgra, shot.width(), shot.height());
    using Texts = std::vector<std::vector<std::string>>;
    ASSERT_EQ(texts(lines), (Texts{{"Pay", "run"}, {"Check", "the", "totals"}, {"1200", "EUR"}, {"Submit"}}));
    // Each box lies where its text was drawn (in the picture's pixels) and holds dark ink.
    const Word& title = lines[0][0];
    EXPECT_GE(title.x, 32.0f);
    EXPECT_LE(title.y + title.h, 31.0f);
    const Word& submit = lines[3][0];
    EXPECT_GT(submit.x, 150.0f);
    EXPECT_LT(submit.x + submit.w, 230.0f);
    EXPECT_GE(submit.y, 60.0f);
    EXPECT_LE(submit.y + submit.h, 84.0f);
    const RECT ink{20 + static_cast<LONG>(submit.x), 20 + static_cast<LONG>(submit.y),
                   20 + static_cast<LONG>(submit.x + submit.w), 20 + static_cast<LONG>(submit.y + submit.h)};
    const auto shades = shot.colours(ink);
    EXPECT_LT(*shades.begin(), 0x404040u);

    // The same grab stored at half its size reads the same words, boxes halved.
    const Lines half = read_text(halved(shot), shot.width() / 2, shot.height() / 2);
    ASSERT_EQ(texts(half), texts(lines));
    EXPECT_NEAR(half[3][0].x, submit.x / 2, 0.01);

    // Painted over, a word is no longer read; scripted lines come first.
    std::vector<BYTE> masked = shot.bgra;
    for (LONG y = 60; y < 84; ++y)
        for (LONG x = 150; x < 230; ++x) std::fill_n(masked.begin() + (y * shot.width() + x) * 4, 3, BYTE{0xD0});
    EXPECT_EQ(texts(read_text(masked, shot.width(), shot.height())),
              (Texts{{"Pay", "run"}, {"Check", "the", "totals"}, {"1200", "EUR"}}));
    desktop.set_ocr({.lines = {{.words = {{"scripted", {1, 2, 3, 4}}}}}});
    EXPECT_EQ(texts(read_text(shot.bgra, shot.width(), shot.height())), (Texts{{"scripted"}}));

    // A picture the screen never showed reads as nothing.
    desktop.set_ocr({});
    EXPECT_TRUE(read_text(std::vector<BYTE>(100 * 50 * 4, 0xFF), 100, 50).empty());
    EXPECT_EQ(desktop.live_runtime_objects(), 0u);
}

// A document shows its visible ranges when it has them; a "show" step
// changes what the screen shows from then on.
TEST(SimScreen, ElementsShowWhatTheirProgramShowsNow) {
    auto scenario = sim::Scenario::parse(R"({
      "windows": [{"name": "chat", "title": "Chat", "bounds": [0, 0, 300, 130], "elements": [
        {"ref": "log", "controlType": "Document", "text": "Hello there\nSee you", "visibleText": ["See you"],
         "bounds": [10, 40, 290, 70]},
        {"ref": "reply", "controlType": "Edit", "name": "Reply", "value": "", "bounds": [10, 80, 290, 104]}]}],
      "input": [{"show": "reply", "value": "Thanks"}, {"show": "log", "visibleText": ["Hello there"]}]
    })");
    ASSERT_TRUE(scenario) << scenario.error();
    sim::Desktop desktop;
    scenario->build(desktop);
    const auto texts_now = [] {
        const Grab shot = grab({0, 0, 300, 130});
        return texts(read_text(shot.bgra, shot.width(), shot.height()));
    };
    using Texts = std::vector<std::vector<std::string>>;
    EXPECT_EQ(texts_now(), (Texts{{"Chat"}, {"See", "you"}}));
    scenario->play(desktop);
    EXPECT_EQ(texts_now(), (Texts{{"Chat"}, {"Hello", "there"}, {"Thanks"}}));
}

TEST(SimScreen, HiddenMinimisedAndCloakedWindowsAreNotDrawn) {
    sim::Desktop desktop;
    const HWND window = desktop.open_window({.title = "Hidden", .bounds = {0, 0, 200, 60}, .text = "Nothing here"});
    for (const auto& [style, cloaked] : {std::pair{DWORD{WS_OVERLAPPEDWINDOW}, false},
                                         std::pair{DWORD{WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_MINIMIZE}, false},
                                         std::pair{DWORD{WS_OVERLAPPEDWINDOW | WS_VISIBLE}, true}}) {
        desktop.set_style(window, style, 0);
        desktop.set_cloaked(window, cloaked);
        const Grab shot = grab({0, 0, 200, 60});
        EXPECT_EQ(shot.colours({0, 0, 200, 60}), std::set<std::uint32_t>{0}) << "the black desktop only";
        EXPECT_TRUE(read_text(shot.bgra, shot.width(), shot.height()).empty());
    }
}

TEST(SimScreen, OverlappingWindowsDrawInZOrder) {
    sim::Desktop desktop;
    const HWND left = desktop.open_window(
        {.title = "Left", .bounds = {0, 0, 300, 100}, .background = 0xFFCCEEFF, .text = "under the right one"});
    const HWND right = desktop.open_window({.title = "Right", .bounds = {80, 40, 400, 140}, .background = 0xFF99FFCC});
    const auto texts_now = [] {
        const Grab shot = grab({0, 0, 400, 140});
        return std::pair{shot.at(150, 90), texts(read_text(shot.bgra, shot.width(), shot.height()))};
    };
    using Texts = std::vector<std::vector<std::string>>;
    // Right on top: its background where they overlap, and the words it
    // covers are not read.
    auto [overlap, words] = texts_now();
    EXPECT_EQ(overlap, 0xCCFF99u);
    EXPECT_EQ(words, (Texts{{"Left"}, {"under", "the"}, {"Right"}}));

    desktop.place_below(right, left);
    std::tie(overlap, words) = texts_now();
    EXPECT_EQ(overlap, 0xFFEECCu);
    EXPECT_EQ(words, (Texts{{"Left"}, {"under", "the", "right", "one"}}));

    // A layered window shows what lies below through it.
    desktop.set_style(right, WS_OVERLAPPEDWINDOW | WS_VISIBLE, WS_EX_LAYERED);
    desktop.place_below(left, right);
    EXPECT_EQ(grab({150, 90, 151, 91}).at(150, 90), 0xE6F7B3u);
}

}  // namespace
}  // namespace pavix::win32
