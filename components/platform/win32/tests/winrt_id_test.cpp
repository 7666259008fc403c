// The SHA-1 and the Windows Runtime's name-based ids the interface check
// derives generic instances' ids with.

#include "winrt_id.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace pavix::win32::abi {
namespace {

std::string hex(const std::array<std::uint8_t, 20>& digest) {
    std::string text;
    for (std::uint8_t b : digest) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    return text;
}

TEST(Sha1, GivesTheStandardsExamples) {
    EXPECT_EQ(hex(sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(hex(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // 56 bytes: the length no longer fits the first block.
    EXPECT_EQ(hex(sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(hex(sha1(std::string(1000, 'a'))), "291e9a6c66994949b57ba5e650361e98fc36b1ba");
}

TEST(GenericInstanceId, IsAVersion5IdWrittenAsSignaturesWriteThem) {
    const ::GUID id = generic_instance_id("pinterface({fcdcf02c-e5d8-4478-915a-4d90b74b83a5};b1)");
    EXPECT_EQ(id.Data3 >> 12, 5);
    EXPECT_EQ(id.Data4[0] >> 6, 2);
    const ::GUID known{0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
    EXPECT_EQ(signature_text(known), "{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}");
}

}  // namespace
}  // namespace pavix::win32::abi
