#include "pavix/base/ascii.h"

#include <gtest/gtest.h>

namespace pavix::base {
namespace {

TEST(Ascii, FoldsOnlyAsciiLetters) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    const Case cases[] = {
        {"TextInputHost.exe", "textinputhost.EXE", true},
        {"", "", true},
        {"Edit", "Edit ", false},         // lengths differ
        {"\xC3\x89", "\xC3\xA9", false},  // É and é: not ASCII, compared as bytes
        {"[", "{", false},                // 0x5B and 0x7B differ by 0x20 but are no letters
        {"@", "`", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(eq_ignore_ascii_case(c.a, c.b), c.equal);
    }
}

}  // namespace
}  // namespace pavix::base
