#include "updates/semver.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <tuple>

namespace pavix::app {
namespace {

bool is_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::optional<std::uint64_t> read_version_number(std::string_view text) {
    if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; pre-release numbers
// without leading zeros.
bool valid_identifiers(std::string_view text, bool pre_release) {
    if (text.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty() || !std::ranges::all_of(part, is_identifier_char)) return false;
        if (pre_release && is_digits(part) && part.size() > 1 && part.front() == '0') return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// Two digit strings by value (leading zeros allowed), then the shorter first.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
    const auto trim = [](std::string_view s) {
        const auto first = s.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : s.substr(first);
    };
    const std::string_view ta = trim(a), tb = trim(b);
    if (auto c = ta.size() <=> tb.size(); c != 0) return c;
    if (auto c = ta.compare(tb) <=> 0; c != 0) return c;
    return a.size() <=> b.size();
}

std::strong_ordering compare_identifier_lists(std::string_view a, std::string_view b) {
    std::size_t ia = 0, ib = 0;
    while (true) {
        const bool a_done = ia > a.size(), b_done = ib > b.size();
        if (a_done || b_done)
            return !a_done   ? std::strong_ordering::greater
                   : !b_done ? std::strong_ordering::less
                             : std::strong_ordering::equal;
        std::size_t ea = a.find('.', ia), eb = b.find('.', ib);
        if (ea == std::string_view::npos) ea = a.size();
        if (eb == std::string_view::npos) eb = b.size();
        const std::string_view pa = a.substr(ia, ea - ia), pb = b.substr(ib, eb - ib);
        const bool na = is_digits(pa), nb = is_digits(pb);
        std::strong_ordering c = std::strong_ordering::equal;
        if (na && nb)
            c = compare_numeric(pa, pb);
        else if (na != nb)
            c = na ? std::strong_ordering::less : std::strong_ordering::greater;
        else
            c = pa.compare(pb) <=> 0;
        if (c != 0) return c;
        ia = ea + 1;
        ib = eb + 1;
    }
}

}  // namespace

std::string SemanticVersion::to_string() const {
    std::string text = fmt::format("{}.{}.{}", major, minor, patch);
    if (!pre.empty()) text += "-" + pre;
    if (!build.empty()) text += "+" + build;
    return text;
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
    if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
    // A pre-release sorts before its release.
    if (a.pre.empty() != b.pre.empty())
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (!a.pre.empty())
        if (auto c = compare_identifier_lists(a.pre, b.pre); c != 0) return c;
    // Build metadata only breaks the tie: none sorts first.
    if (a.build.empty() != b.build.empty())
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (a.build.empty()) return std::strong_ordering::equal;
    return compare_identifier_lists(a.build, b.build);
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    const std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        if (!valid_identifiers(version.build, false)) return std::nullopt;
        text = text.substr(0, plus);
    }
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        version.pre = std::string(text.substr(dash + 1));
        if (!valid_identifiers(version.pre, true)) return std::nullopt;
        text = text.substr(0, dash);
    }
    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = i < 2 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return std::nullopt;
        auto number = read_version_number(text.substr(0, dot));
        if (!number) return std::nullopt;
        *parts[i] = *number;
        text = i < 2 ? text.substr(dot + 1) : std::string_view();
    }
    return version;
}

std::string_view without_leading_v(std::string_view text) {
    const std::size_t first = text.find_first_not_of('v');
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

}  // namespace pavix::app
