#pragma once
// Semantic versions (SemVer 2.0.0): reading, writing and ordering.
//
// The order is SemVer precedence (major, minor and patch numerically; a
// pre-release sorts before its release; pre-release identifiers compared
// one by one, numeric ones numerically and below alphanumeric ones), with
// the build metadata as the final tie-break: a version with metadata sorts
// after the same one without, and two metadata texts are compared
// identifier by identifier (numeric ones by value, then by length; numeric
// below alphanumeric; alphanumeric ones by bytes; the longer list last).

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pavix::app {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;    // dot-separated identifiers after "-", empty when none
    std::string build;  // dot-separated identifiers after "+", empty when none

    // "1.0.3", "1.0.3-beta.1", "1.0.3+7".
    [[nodiscard]] std::string to_string() const;

    // Full order, build metadata included (see above); equal only when every
    // part is the same text.
    friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
    friend bool operator==(const SemanticVersion& a, const SemanticVersion& b) = default;
};

// Reads the text exactly as SemVer 2.0.0 writes a version: no blanks, no
// leading "v", no leading zeros in numbers or numeric pre-release
// identifiers, no empty identifiers, numbers that fit 64 bits.
[[nodiscard]] std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// The text with every leading "v" dropped ("vv1.0.3" reads as 1.0.3).
[[nodiscard]] std::string_view without_leading_v(std::string_view text);

}  // namespace pavix::app
