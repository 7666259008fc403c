#pragma once
// A minisign key pair made for one test, with libsodium, and the files the
// update road reads: the public-key file and signature files, written byte by
// byte the way minisign lays them out, plain or as the base64 text that the
// update settings and release documents carry. Options spoil a signature in
// the ways a verifier must notice.

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace pavix::app::testing {

inline std::string base64_of(std::string_view bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating zero
    return out;
}

class MinisignSigner {
public:
    struct Options {
        bool prehashed = false;  // "ED": sign the BLAKE2b-512 hash of the data
        std::string trusted_comment = "timestamp:1700000000\tfile:setup.exe\tversion:1.0.3";
        std::optional<std::array<unsigned char, 8>> key_id;  // claim another key id
        bool spoil_global_signature = false;
    };

    MinisignSigner() {
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(public_key_.data(), secret_key_.data());
        randombytes_buf(key_id_.data(), key_id_.size());
    }

    [[nodiscard]] std::string public_key_file() const {
        std::string line = "Ed";
        line.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
        line.append(reinterpret_cast<const char*>(public_key_.data()), public_key_.size());
        return "untrusted comment: minisign public key\n" + base64_of(line) + "\n";
    }
    [[nodiscard]] std::string public_key_base64() const { return base64_of(public_key_file()); }

    [[nodiscard]] std::string signature_file(std::string_view data, const Options& options) const {
        std::string message(data);
        if (options.prehashed) {
            unsigned char hash[crypto_generichash_BYTES_MAX];
            crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                               nullptr, 0);
            message.assign(reinterpret_cast<const char*>(hash), sizeof hash);
        }
        const std::string signature = sign(message);
        const auto& id = options.key_id ? *options.key_id : key_id_;
        std::string line = options.prehashed ? "ED" : "Ed";
        line.append(reinterpret_cast<const char*>(id.data()), id.size());
        line += signature;
        std::string global = sign(signature + options.trusted_comment);
        if (options.spoil_global_signature) global[0] = static_cast<char>(global[0] ^ 1);
        return "untrusted comment: signature from minisign secret key\n" + base64_of(line) +
               "\ntrusted comment: " + options.trusted_comment + "\n" + base64_of(global) + "\n";
    }
    [[nodiscard]] std::string signature_base64(std::string_view data, const Options& options) const {
        return base64_of(signature_file(data, options));
    }

private:
    [[nodiscard]] std::string sign(std::string_view message) const {
        std::string signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             secret_key_.data());
        return signature;
    }

    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key_{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key_{};
    std::array<unsigned char, 8> key_id_{};
};

}  // namespace pavix::app::testing
