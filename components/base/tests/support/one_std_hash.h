#pragma once
// Texts that share one value of libstdc++'s std::hash<std::string>, as text
// made to flood a container of that fixed hash would: the same length, a
// shared prefix, then three 8-byte blocks of which the last is solved for.
//
// libstdc++'s hash (_Hash_bytes with the seed 0xc70f6907, on 64 bits) starts
// from seed ^ length * m and takes each 8-byte block b (little-endian) as
// h = (h ^ f(b)) * m, where f(b) = shift_mix(b * m) * m and shift_mix(v) =
// v ^ v >> 47, then ends with the tail and a final mix. m is odd and
// shift_mix undoes itself, so f has an inverse: after any two blocks, the
// third that brings the state to a given value is found at once, and taken
// when its bytes are all in the alphabet asked for (one try in (n / 256)^8
// for an alphabet of n bytes: some 65,536 for ids of 64).

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pavix::collisions {

namespace one_std_hash_detail {

inline constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ULL;
inline constexpr std::uint64_t kSeed = 0xc70f6907ULL;

// The inverse of an odd number modulo 2^64, by Newton's iteration.
constexpr std::uint64_t inverse(std::uint64_t odd) {
    std::uint64_t x = odd;
    for (int i = 0; i < 6; ++i) x *= 2 - odd * x;
    return x;
}
inline constexpr std::uint64_t kMulInverse = inverse(kMul);

constexpr std::uint64_t shift_mix(std::uint64_t v) { return v ^ (v >> 47); }
constexpr std::uint64_t mixed(std::uint64_t block) { return shift_mix(block * kMul) * kMul; }
constexpr std::uint64_t unmixed(std::uint64_t value) { return shift_mix(value * kMulInverse) * kMulInverse; }

inline std::uint64_t load(std::string_view bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

// Eight bytes of an alphabet, counted through every arrangement, the first
// byte turning fastest; also as a little-endian number.
class AlphabetBlock {
public:
    explicit AlphabetBlock(std::string_view alphabet) : alphabet_(alphabet) {
        for (int i = 0; i < 8; ++i) set(i);
    }
    void next() {
        for (int i = 0; i < 8; ++i) {
            const bool carry = ++digits_[i] == alphabet_.size();
            if (carry) digits_[i] = 0;
            set(i);
            if (!carry) return;
        }
    }
    [[nodiscard]] std::uint64_t value() const { return value_; }
    [[nodiscard]] std::string text() const {
        std::string bytes(8, ' ');
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value_ >> (8 * i));
        return bytes;
    }

private:
    void set(int i) {
        const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(alphabet_[digits_[i]]));
        value_ = (value_ & ~(std::uint64_t{0xFF} << (8 * i))) | byte << (8 * i);
    }
    std::string_view alphabet_;
    std::array<std::size_t, 8> digits_{};
    std::uint64_t value_ = 0;
};

}  // namespace one_std_hash_detail

// `count` distinct texts of `prefix`, 24 bytes from `alphabet` and `suffix`,
// all of one std::hash value. The prefix is lengthened with its last byte (or
// the alphabet's first) to a multiple of 8 bytes.
inline std::vector<std::string> texts_of_one_std_hash(std::string prefix, std::string_view alphabet,
                                                      std::string_view suffix, std::size_t count) {
    using namespace one_std_hash_detail;
    while (prefix.size() % 8 != 0) prefix.push_back(prefix.empty() ? alphabet.front() : prefix.back());
    const std::size_t length = prefix.size() + 24 + suffix.size();
    std::uint64_t start = kSeed ^ (length * kMul);
    for (std::size_t at = 0; at < prefix.size(); at += 8)
        start = (start ^ mixed(load(std::string_view(prefix).substr(at, 8)))) * kMul;
    std::array<bool, 256> allowed{};
    for (const char c : alphabet) allowed[static_cast<unsigned char>(c)] = true;

    // The first text's three blocks are the alphabet's first byte; its state
    // after them is every text's.
    AlphabetBlock one(alphabet);
    const std::uint64_t first = (start ^ mixed(one.value())) * kMul;
    const std::uint64_t target = (((first ^ mixed(one.value())) * kMul) ^ mixed(one.value())) * kMul;
    std::vector<std::string> texts;
    for (; texts.size() < count; one.next()) {
        const std::uint64_t after_one = (start ^ mixed(one.value())) * kMul;
        AlphabetBlock two(alphabet);
        for (int tries = 0; tries < (1 << 20) && texts.size() < count; ++tries, two.next()) {
            const std::uint64_t after_two = (after_one ^ mixed(two.value())) * kMul;
            const std::uint64_t third = unmixed((target * kMulInverse) ^ after_two);
            bool fits = true;
            for (int i = 0; i < 8 && fits; ++i) fits = allowed[(third >> (8 * i)) & 0xFF];
            if (!fits) continue;
            std::string text = prefix + one.text() + two.text();
            for (int i = 0; i < 8; ++i) text.push_back(static_cast<char>(third >> (8 * i)));
            text += suffix;
            texts.push_back(std::move(text));
        }
    }
    const std::size_t value = std::hash<std::string>{}(texts.front());
    for (const std::string& text : texts)
        if (std::hash<std::string>{}(text) != value) std::abort();  // not libstdc++'s hash
    return texts;
}

}  // namespace pavix::collisions
