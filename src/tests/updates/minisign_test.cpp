#include "updates/minisign.h"

#include <gtest/gtest.h>

#include "pavix/library/fs/file_system.h"
#include "tests/support/minisign_signer.h"

namespace pavix::app {
namespace {

using testing::MinisignSigner;

std::string with_crlf(std::string text) {
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.replace(at, 1, "\r\n");
    return text;
}

TEST(Minisign, VerifiesFilesWrittenWithEitherLineEnd) {
    const MinisignSigner signer;
    const std::string data = "MZ setup program";
    for (const bool prehashed : {false, true}) {
        const std::string signature = signer.signature_file(data, {.prehashed = prehashed});
        for (const bool crlf : {false, true}) {
            auto key = parse_minisign_public_key(crlf ? with_crlf(signer.public_key_file()) : signer.public_key_file());
            ASSERT_TRUE(key) << key.error();
            auto read = parse_minisign_signature(crlf ? with_crlf(signature) : signature);
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(read->prehashed, prehashed);
            EXPECT_EQ(read->trusted_comment, "timestamp:1700000000\tfile:setup.exe\tversion:1.0.3");
            EXPECT_TRUE(verify_minisign(*key, *read, library::bytes_of(data)));
        }
    }
}

TEST(Minisign, RefusesWhatItCannotRead) {
    const MinisignSigner signer;
    EXPECT_EQ(decode_base64_text("  c2ln\n"), "sig");
    EXPECT_EQ(decode_base64_text("c2ln!"), std::unexpected(std::string("not base64")));
    EXPECT_EQ(decode_base64_text("c2l"), std::unexpected(std::string("not base64")));
    EXPECT_EQ(decode_base64_text("/w=="), std::unexpected(std::string("not base64")));  // not UTF-8

    const std::string key = signer.public_key_file();
    EXPECT_FALSE(parse_minisign_public_key(key.substr(key.find('\n') + 1)));  // no comment line
    EXPECT_FALSE(parse_minisign_public_key("untrusted comment: x\n" + testing::base64_of("Ed12345678") + "\n"));
    const std::string signature = signer.signature_file("data", {});
    EXPECT_FALSE(parse_minisign_signature(signature.substr(0, signature.rfind('\n', signature.size() - 2) + 1)));
    std::string untrusted = signature;
    untrusted.replace(untrusted.find("\ntrusted comment: "), 18, "\ntrusted comment:");
    const auto refused = parse_minisign_signature(untrusted);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the signature has no trusted comment");
}

TEST(Minisign, FindsTheSignedVersionField) {
    EXPECT_EQ(signed_version_field("timestamp:1\tversion:1.0.3\tversion:1.0.4"), "version:1.0.3");
    EXPECT_EQ(signed_version_field("version:"), "version:");
    EXPECT_EQ(signed_version_field("timestamp:1\tversion 1.0.3\tversio"), std::nullopt);
    EXPECT_EQ(signed_version_field(""), std::nullopt);
}

}  // namespace
}  // namespace pavix::app
