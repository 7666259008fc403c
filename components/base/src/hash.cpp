#include "pavix/base/hash.h"

#include <bit>
#include <cstring>

namespace pavix::base {

namespace {

inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) noexcept {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
}

}  // namespace

SipHasher13::SipHasher13(std::uint64_t key0, std::uint64_t key1) noexcept
    : v0_(key0 ^ 0x736f6d6570736575ULL),
      v1_(key1 ^ 0x646f72616e646f6dULL),
      v2_(key0 ^ 0x6c7967656e657261ULL),
      v3_(key1 ^ 0x7465646279746573ULL) {}

void SipHasher13::compress(std::uint64_t block) noexcept {
    v3_ ^= block;
    sip_round(v0_, v1_, v2_, v3_);
    v0_ ^= block;
}

void SipHasher13::write(std::span<const std::byte> bytes) noexcept {
    for (const std::byte b : bytes) write_u8(static_cast<std::uint8_t>(b));
}

void SipHasher13::write(std::string_view bytes) noexcept {
    std::size_t i = 0;
    // Fill the pending block first, then take whole 8-byte blocks.
    while (i < bytes.size() && (length_ & 7) != 0) write_u8(static_cast<std::uint8_t>(bytes[i++]));
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t block = 0;
        for (int k = 7; k >= 0; --k) block = (block << 8) | static_cast<unsigned char>(bytes[i + k]);
        compress(block);
        length_ += 8;
    }
    while (i < bytes.size()) write_u8(static_cast<std::uint8_t>(bytes[i++]));
}

void SipHasher13::write_u8(std::uint8_t value) noexcept {
    tail_ |= std::uint64_t{value} << (8 * (length_ & 7));
    ++length_;
    if ((length_ & 7) == 0) {
        compress(tail_);
        tail_ = 0;
    }
}

void SipHasher13::write_u32(std::uint32_t value) noexcept {
    for (int i = 0; i < 4; ++i) write_u8(static_cast<std::uint8_t>(value >> (8 * i)));
}

void SipHasher13::write_u64(std::uint64_t value) noexcept {
    for (int i = 0; i < 8; ++i) write_u8(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t SipHasher13::finish() const noexcept {
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    const std::uint64_t last = ((length_ & 0xFF) << 56) | tail_;
    v3 ^= last;
    sip_round(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xFF;
    sip_round(v0, v1, v2, v3);
    sip_round(v0, v1, v2, v3);
    sip_round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::uint64_t key0, std::uint64_t key1, std::string_view bytes) noexcept {
    SipHasher13 hasher(key0, key1);
    hasher.write(bytes);
    return hasher.finish();
}

std::string_view hex16(std::uint64_t value, char (&buffer)[16]) noexcept {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int i = 15; i >= 0; --i) {
        buffer[i] = kDigits[value & 0xF];
        value >>= 4;
    }
    return {buffer, 16};
}

}  // namespace pavix::base
