#pragma once
// A UTF-8 text as characters, keeping where each one starts, so that work done
// on characters can copy the untouched parts byte for byte.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/base/utf.h"

namespace pavix::library {

inline constexpr std::string_view kEllipsis = "\u2026";

struct DecodedText {
    std::u32string chars;              // a malformed sequence reads as U+FFFD
    std::vector<std::size_t> offsets;  // byte offset of each character, then the text's size
};

inline DecodedText decode_text(std::string_view text) {
    DecodedText decoded;
    decoded.chars.reserve(text.size());
    decoded.offsets.reserve(text.size() + 1);
    std::size_t pos = 0;
    while (pos < text.size()) {
        decoded.offsets.push_back(pos);
        const auto c = base::decode_utf8(text, pos);
        decoded.chars.push_back(c ? *c : base::kReplacementCharacter);
    }
    decoded.offsets.push_back(text.size());
    return decoded;
}

}  // namespace pavix::library
