#include "updates/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "pavix/base/utf.h"
#include "pavix/text/unicode.h"

namespace pavix::app {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::vector<unsigned char>> decode_base64_bytes(std::string_view encoded) {
    std::vector<unsigned char> bytes(encoded.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), encoded.data(), encoded.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != encoded.data() + encoded.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

// The file's lines as Rust's str::lines reads them: split at "\n", a "\r"
// before it dropped.
std::vector<std::string_view> lines_of(std::string_view file_text) {
    std::vector<std::string_view> lines;
    while (!file_text.empty()) {
        const std::size_t end = file_text.find('\n');
        std::string_view line = file_text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        file_text = end == std::string_view::npos ? std::string_view() : file_text.substr(end + 1);
    }
    return lines;
}

template <std::size_t N>
void copy_bytes(std::array<unsigned char, N>& to, const unsigned char* from) {
    std::memcpy(to.data(), from, N);
}

}  // namespace

std::expected<std::string, std::string> decode_base64_text(std::string_view encoded) {
    auto bytes = decode_base64_bytes(text::trim_white_space(encoded));
    if (!bytes) return std::unexpected(std::string("not base64"));
    std::string decoded(bytes->begin(), bytes->end());
    if (!base::is_valid_utf8(decoded)) return std::unexpected(std::string("not base64"));
    return decoded;
}

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file_text) {
    const auto lines = lines_of(file_text);
    if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix))
        return std::unexpected(std::string("the public key isn't a minisign public key"));
    auto bytes = decode_base64_bytes(text::trim_white_space(lines[1]));
    if (!bytes || bytes->size() != 2 + 8 + 32)
        return std::unexpected(std::string("the public key isn't a minisign public key"));
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return std::unexpected(std::string("the public key is not an Ed25519 key"));
    MinisignPublicKey key;
    copy_bytes(key.key_id, bytes->data() + 2);
    copy_bytes(key.key, bytes->data() + 10);
    return key;
}

std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view file_text) {
    const auto lines = lines_of(file_text);
    if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix))
        return std::unexpected(std::string("the signature isn't a minisign signature"));
    auto bytes = decode_base64_bytes(text::trim_white_space(lines[1]));
    if (!bytes || bytes->size() != 2 + 8 + 64)
        return std::unexpected(std::string("the signature isn't a minisign signature"));
    MinisignSignature signature;
    if ((*bytes)[0] == 'E' && (*bytes)[1] == 'd')
        signature.prehashed = false;
    else if ((*bytes)[0] == 'E' && (*bytes)[1] == 'D')
        signature.prehashed = true;
    else
        return std::unexpected(std::string("the signature's algorithm is not supported"));
    copy_bytes(signature.key_id, bytes->data() + 2);
    copy_bytes(signature.signature, bytes->data() + 10);
    if (!lines[2].starts_with(kTrustedPrefix))
        return std::unexpected(std::string("the signature has no trusted comment"));
    signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    auto global = decode_base64_bytes(text::trim_white_space(lines[3]));
    if (!global || global->size() != 64)
        return std::unexpected(std::string("the signature's global signature isn't valid base64 of 64 bytes"));
    copy_bytes(signature.global_signature, global->data());
    return signature;
}

std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                 std::span<const std::byte> data) {
    if (!sodium_ready()) return std::unexpected(std::string("the signature library could not be set up"));
    if (signature.key_id != key.key_id)
        return std::unexpected(std::string("the signature was made with another key than the public key"));
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    bool valid = false;
    if (signature.prehashed) {
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash(hash, sizeof hash, bytes, data.size(), nullptr, 0);
        valid = crypto_sign_verify_detached(signature.signature.data(), hash, sizeof hash, key.key.data()) == 0;
    } else {
        valid = crypto_sign_verify_detached(signature.signature.data(), bytes, data.size(), key.key.data()) == 0;
    }
    if (!valid) return std::unexpected(std::string("the signature doesn't match the file"));
    std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) !=
        0)
        return std::unexpected(std::string("the signature's trusted comment doesn't match its global signature"));
    return {};
}

std::expected<MinisignSignature, std::string> verify_minisign_base64(std::string_view public_key_base64,
                                                                     std::string_view signature_base64,
                                                                     std::span<const std::byte> data) {
    auto key_text = decode_base64_text(public_key_base64);
    if (!key_text) return std::unexpected(key_text.error());
    auto key = parse_minisign_public_key(*key_text);
    if (!key) return std::unexpected(key.error());
    auto signature_text = decode_base64_text(signature_base64);
    if (!signature_text) return std::unexpected(signature_text.error());
    auto signature = parse_minisign_signature(*signature_text);
    if (!signature) return std::unexpected(signature.error());
    if (auto verified = verify_minisign(*key, *signature, data); !verified) return std::unexpected(verified.error());
    return std::move(*signature);
}

std::optional<std::string_view> signed_version_field(std::string_view trusted_comment) {
    constexpr std::string_view prefix = "version:";
    while (true) {
        const std::size_t tab = trusted_comment.find('\t');
        const std::string_view field = trusted_comment.substr(0, tab);
        if (field.starts_with(prefix)) return field;
        if (tab == std::string_view::npos) return std::nullopt;
        trusted_comment.remove_prefix(tab + 1);
    }
}

}  // namespace pavix::app
