#pragma once
// JSON text without its layout: the white space outside strings removed, so
// a pretty-printed file compares byte for byte with the compact text of the
// same value.

#include <string>
#include <string_view>

namespace pavix::app::testing {

inline std::string without_layout(std::string_view text) {
    std::string out;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            out += c;
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
            out += c;
        } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            out += c;
        }
    }
    return out;
}

}  // namespace pavix::app::testing
