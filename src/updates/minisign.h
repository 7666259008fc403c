#pragma once
// Minisign (Ed25519) signatures, checked with libsodium: the update download
// checks the installer it fetched, the installation checks it again.
//
// A public-key file is an "untrusted comment:" line and the base64 of "Ed",
// an 8-byte key id and the 32-byte public key. A signature file is an
// "untrusted comment:" line; the base64 of the algorithm ("Ed" signs the
// file itself, "ED" its BLAKE2b-512 hash), the key id and the 64-byte
// signature; a "trusted comment: " line; and the base64 of the global
// signature over the 64 signature bytes followed by the trusted comment.
// Lines end in "\n" or "\r\n". The update settings and the release carry
// each file as base64 text once more.
//
//     auto key = parse_minisign_public_key(PAVIX_TRY(decode_base64_text(pubkey)));
//     auto signature = parse_minisign_signature(PAVIX_TRY(decode_base64_text(signature_text)));
//     verify_minisign(*key, *signature, bytes);  // or verify_minisign_base64(pubkey, signature_text, bytes)
//
// Failures are lower-case sentences for the log.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pavix::app {

struct MinisignPublicKey {
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the file
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<unsigned char, 64> global_signature{};
};

// Trims surrounding blanks, decodes base64 (standard alphabet, padded) and
// takes the bytes as UTF-8 text. Fails with "not base64".
[[nodiscard]] std::expected<std::string, std::string> decode_base64_text(std::string_view text);

[[nodiscard]] std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file_text);
[[nodiscard]] std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view file_text);

// Key ids equal, the signature over the data (or its hash), the global
// signature over signature and trusted comment.
[[nodiscard]] std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key,
                                                               const MinisignSignature& signature,
                                                               std::span<const std::byte> data);

// The whole road from the two base64 texts (the configuration's `pubkey`
// and a release's `signature`): decode, read, verify. Answers the verified
// signature, whose trusted comment the caller may read further.
[[nodiscard]] std::expected<MinisignSignature, std::string> verify_minisign_base64(std::string_view public_key_base64,
                                                                                   std::string_view signature_base64,
                                                                                   std::span<const std::byte> data);

// The first tab-separated field of a trusted comment that begins with
// "version:", whole ("version:1.0.3"); nothing when no field does.
[[nodiscard]] std::optional<std::string_view> signed_version_field(std::string_view trusted_comment);

}  // namespace pavix::app
