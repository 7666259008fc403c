#pragma once
// The two non-cryptographic hashes whose exact values reach files and names:
// SipHash-1-3 (ids, fingerprints, change stamps) and FNV-1a 64 (OCR cache keys).

#include <cstdint>
#include <span>
#include <string_view>

namespace pavix::base {

// SipHash with one compression and three finalisation rounds, as a stream:
// how the input is split into write() calls does not change the digest.
class SipHasher13 {
public:
    explicit SipHasher13(std::uint64_t key0 = 0, std::uint64_t key1 = 0) noexcept;

    void write(std::span<const std::byte> bytes) noexcept;
    void write(std::string_view bytes) noexcept;
    void write_u8(std::uint8_t value) noexcept;
    // Integers enter as their little-endian bytes.
    void write_u32(std::uint32_t value) noexcept;
    void write_u64(std::uint64_t value) noexcept;
    void write_i64(std::int64_t value) noexcept { write_u64(static_cast<std::uint64_t>(value)); }

    // The digest of everything written so far; the hasher stays usable.
    [[nodiscard]] std::uint64_t finish() const noexcept;

private:
    void compress(std::uint64_t block) noexcept;

    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;     // pending bytes, little-endian
    std::uint64_t length_ = 0;   // total bytes written
};

[[nodiscard]] std::uint64_t siphash13(std::uint64_t key0, std::uint64_t key1, std::string_view bytes) noexcept;

inline constexpr std::uint64_t kFnv1a64OffsetBasis = 14695981039346656037ULL;
inline constexpr std::uint64_t kFnv1a64Prime = 1099511628211ULL;

[[nodiscard]] constexpr std::uint64_t fnv1a64(std::string_view bytes,
                                              std::uint64_t hash = kFnv1a64OffsetBasis) noexcept {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= kFnv1a64Prime;
    }
    return hash;
}

// Exactly 16 lower-case hexadecimal digits with leading zeros.
[[nodiscard]] std::string_view hex16(std::uint64_t value, char (&buffer)[16]) noexcept;

}  // namespace pavix::base
