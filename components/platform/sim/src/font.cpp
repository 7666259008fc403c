// Text on the simulated screen, through FreeType.

#include "font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "pavix/base/utf.h"

namespace pavix::win32::sim::detail {

namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr FT_UInt kPixelSize = 12;
// Outlines as designed: no hinter (whose output differs between versions and
// settings), no embedded bitmaps, 8-bit coverage.
constexpr FT_Int32 kLoadFlags =
    FT_LOAD_NO_HINTING | FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL;

int pixels_up(FT_Pos value_26_6) { return static_cast<int>((value_26_6 + 63) >> 6); }

}  // namespace

RECT intersection(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

struct Font::Glyph {
    int left = 0;  // of the bitmap, from the pen
    int top = 0;   // of the bitmap, above the baseline
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> coverage;  // rows x width
    FT_Fixed advance = 0;                // 16.16 pixels, unhinted
};

struct Font::Impl {
    std::mutex mutex;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::unordered_map<char32_t, Glyph> glyphs;
};

Font& Font::ui() {
    static auto* font = new Font;  // lives as long as the process
    return *font;
}

Font::Font() : impl_(new Impl) {
    if (FT_Init_FreeType(&impl_->library) != 0) return;
    if (FT_New_Face(impl_->library, kFontFile, 0, &impl_->face) != 0 ||
        FT_Set_Pixel_Sizes(impl_->face, 0, kPixelSize) != 0) {
        std::fprintf(stderr, "simulated desktop: cannot load the font %s; no text is drawn\n", kFontFile);
        return;
    }
    const FT_Size_Metrics& metrics = impl_->face->size->metrics;
    ascent_ = pixels_up(metrics.ascender);
    descent_ = pixels_up(-metrics.descender);
    line_height_ = std::max(pixels_up(metrics.height), ascent_ + descent_);
    loaded_ = true;
}

const Font::Glyph& Font::glyph(char32_t code_point) {
    if (const auto it = impl_->glyphs.find(code_point); it != impl_->glyphs.end()) return it->second;
    Glyph g;
    if (FT_Load_Char(impl_->face, code_point, kLoadFlags) == 0) {
        const FT_GlyphSlot slot = impl_->face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.advance = slot->linearHoriAdvance;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            g.width = static_cast<int>(bitmap.width);
            g.rows = static_cast<int>(bitmap.rows);
            g.coverage.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.rows));
            for (int y = 0; y < g.rows; ++y)
                std::copy_n(bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch, g.width,
                            g.coverage.begin() + static_cast<std::ptrdiff_t>(y) * g.width);
        }
    }
    return impl_->glyphs.emplace(code_point, std::move(g)).first->second;
}

int Font::width(std::string_view utf8) {
    if (!loaded_) return 0;
    std::scoped_lock lock(impl_->mutex);
    FT_Fixed pen = 0;
    for (std::size_t pos = 0; pos < utf8.size();)
        pen += glyph(base::decode_utf8(utf8, pos).value_or(base::kReplacementCharacter)).advance;
    return static_cast<int>((pen + 0xFFFF) >> 16);
}

void Font::draw(const Canvas& canvas, const RECT& clip, int x, int baseline, std::string_view utf8,
                std::uint32_t colour) {
    if (!loaded_) return;
    const RECT visible = intersection(clip, canvas.area);
    if (is_empty(visible)) return;
    const int red = static_cast<int>(colour & 0xFF), green = static_cast<int>((colour >> 8) & 0xFF),
              blue = static_cast<int>((colour >> 16) & 0xFF);
    std::scoped_lock lock(impl_->mutex);
    FT_Fixed pen = static_cast<FT_Fixed>(x) << 16;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Glyph& g = glyph(base::decode_utf8(utf8, pos).value_or(base::kReplacementCharacter));
        const int origin = static_cast<int>((pen + 0x8000) >> 16);
        pen += g.advance;
        for (int row = 0; row < g.rows; ++row) {
            const LONG y = baseline - g.top + row;
            if (y < visible.top || y >= visible.bottom) continue;
            for (int column = 0; column < g.width; ++column) {
                const LONG px = origin + g.left + column;
                const int cover = g.coverage[static_cast<std::size_t>(row) * static_cast<std::size_t>(g.width) +
                                             static_cast<std::size_t>(column)];
                if (cover == 0 || px < visible.left || px >= visible.right) continue;
                BYTE* p = canvas.at(px, y);
                p[0] = static_cast<BYTE>((blue * cover + p[0] * (255 - cover) + 127) / 255);
                p[1] = static_cast<BYTE>((green * cover + p[1] * (255 - cover) + 127) / 255);
                p[2] = static_cast<BYTE>((red * cover + p[2] * (255 - cover) + 127) / 255);
            }
        }
    }
}

}  // namespace pavix::win32::sim::detail
