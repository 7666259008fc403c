#pragma once
// Test tables write the hidden-text mask "••••" as "~~~~" so that they read
// as plain ASCII; with_mask() turns that notation into the real text.

#include <string>
#include <string_view>

#include "pavix/capture/sensitive.h"

namespace pavix::capture::test_support {

inline std::string with_mask(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 4) == "~~~~") {
            out += kHiddenTextMask;
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace pavix::capture::test_support
