#include "pavix/base/hash.h"

#include <gtest/gtest.h>

#include <string>

namespace pavix::base {
namespace {

// Expected digests come from an independent implementation: CPython's
// hash() of bytes with PYTHONHASHSEED=0 is SipHash-1-3 with both keys zero.
TEST(SipHash13, MatchesIndependentDigests) {
    struct Case {
        std::string_view input;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {"a", 0x407448d2b89b1813},
        {"abc", 0xc03bc3a0042630f2},
        {"abcdefgh", 0x3f7b849c0b8e35ea},
        {"abcdefghi", 0xf89b34a3d11eb6e5},
        {"The quick brown fox jumps over the lazy dog", 0x8df676d3d00c451e},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(siphash13(0, 0, c.input), c.digest);
    }
}

TEST(SipHash13, SplittingTheInputDoesNotChangeTheDigest) {
    const std::string text = "The quick brown fox jumps over the lazy dog";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        SipHasher13 hasher;
        hasher.write(std::string_view(text).substr(0, cut));
        for (char c : text.substr(cut)) hasher.write_u8(static_cast<std::uint8_t>(c));
        EXPECT_EQ(hasher.finish(), 0x8df676d3d00c451eULL);
    }
}

TEST(SipHash13, IntegersEnterLittleEndian) {
    SipHasher13 a;
    a.write_u64(0x0807060504030201ULL);
    a.write_u32(0x0c0b0a09U);
    EXPECT_EQ(a.finish(), siphash13(0, 0, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c"));
}

TEST(Fnv1a64, PublishedVectors) {
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(fnv1a64("abc"), 0xe71fa2190541574bULL);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
}

TEST(Hex16, PadsWithZeros) {
    char buffer[16];
    EXPECT_EQ(hex16(0x2a, buffer), "000000000000002a");
    EXPECT_EQ(hex16(~0ULL, buffer), "ffffffffffffffff");
}

}  // namespace
}  // namespace pavix::base
