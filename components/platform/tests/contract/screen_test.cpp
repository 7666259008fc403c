// Grabbing the screen: a painted window reads back in its colour, at its
// place, in blue-green-red-alpha order.

#include <cstddef>
#include <vector>

#include "contract.h"

namespace pavix::win32::contract {
namespace {

class ContractScreen : public Case {};

struct Pixel {
    BYTE b, g, r, a;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

Pixel pixel_at(const std::vector<BYTE>& bgra, LONG width, LONG x, LONG y) {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4;
    return {bgra[at], bgra[at + 1], bgra[at + 2], bgra[at + 3]};
}

TEST_F(ContractScreen, APaintedWindowReadsBackInItsColourAtItsPlace) {
    // A window taller than wide, off the diagonal: swapped axes show.
    const RECT place{300, 200, 340, 290};
    const HWND window = open({.ex_style = WS_EX_TOPMOST, .rect = place, .colour = RGB(0x20, 0x80, 0xC0)});
    ASSERT_TRUE(window);
    const Pixel blue{0xC0, 0x80, 0x20, 0xFF};

    // The area around the window, one pixel beyond each edge.
    const RECT area{place.left - 1, place.top - 1, place.right + 1, place.bottom + 1};
    const LONG width = area.right - area.left;
    std::vector<BYTE> bgra;
    const bool painted = pump_until([&] {
        return grab_screen_area(area, bgra) && pixel_at(bgra, width, 1, 1) == blue &&
               pixel_at(bgra, width, width - 2, area.bottom - area.top - 2) == blue;
    });
    ASSERT_TRUE(painted);
    ASSERT_EQ(bgra.size(), static_cast<std::size_t>(width * (area.bottom - area.top) * 4));
    const LONG inner_right = width - 2, inner_bottom = area.bottom - area.top - 2;
    EXPECT_EQ(pixel_at(bgra, width, inner_right, 1), blue);
    EXPECT_EQ(pixel_at(bgra, width, 1, inner_bottom), blue);
    EXPECT_NE(pixel_at(bgra, width, 0, 0), blue);
    EXPECT_NE(pixel_at(bgra, width, width - 1, 1), blue);
    EXPECT_NE(pixel_at(bgra, width, 1, inner_bottom + 1), blue);

    std::vector<BYTE> none;
    EXPECT_FALSE(grab_screen_area({10, 10, 10, 20}, none));  // an empty area
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace pavix::win32::contract
