// The narrow WHATWG URL parser behind the address bar's origin.

#include "pavix/capture/web_url.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "pavix/base/ascii.h"
#include "pavix/text/idna.h"
#include "pavix/text/unicode.h"

namespace pavix::capture {

namespace {

bool url_is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool url_is_digit(char c) { return c >= '0' && c <= '9'; }
bool url_is_hex(char c) { return url_is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int url_hex_value(char c) { return url_is_digit(c) ? c - '0' : base::ascii_lower(c) - 'a' + 10; }

std::optional<std::uint16_t> url_default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

std::string url_percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && url_is_hex(text[i + 1]) && url_is_hex(text[i + 2])) {
            out.push_back(static_cast<char>(url_hex_value(text[i + 1]) * 16 + url_hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The forbidden domain code points: the forbidden host code points, the C0
// controls, "%" and U+007F.
bool url_forbidden_in_domain(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x1F || u == 0x7F) return true;
    constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
    return kForbidden.find(c) != std::string_view::npos;
}

// One part of an IPv4 address: decimal, octal (leading 0) or hex (0x).
std::optional<std::uint64_t> url_ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    for (const char c : part) {
        int digit = -1;
        if (radix == 16 && url_is_hex(c)) digit = url_hex_value(c);
        if (radix == 10 && url_is_digit(c)) digit = c - '0';
        if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
        if (digit < 0) return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > (std::uint64_t{1} << 40)) value = std::uint64_t{1} << 40;  // too large either way
    }
    return value;
}

// The last label (a trailing empty one dropped) is a number: all digits, or
// "0x" and hex digits.
bool url_ends_in_a_number(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    const auto dot = host.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) return false;
    if (std::all_of(last.begin(), last.end(), url_is_digit)) return true;
    return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
           std::all_of(last.begin() + 2, last.end(), url_is_hex);
}

std::optional<std::string> url_parse_ipv4(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = host.find('.', start);
        parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        const auto n = url_ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<std::string> url_parse_ipv6(std::string_view input) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (p < input.size()) {
        if (piece == 8) return std::nullopt;
        if (at(p) == ':') {
            if (compress) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && p < input.size() && url_is_hex(at(p))) {
            value = value * 16 + static_cast<unsigned>(url_hex_value(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.' && p < input.size()) {
            if (length == 0) return std::nullopt;
            p -= length;
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (p < input.size()) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (p >= input.size() || !url_is_digit(at(p))) return std::nullopt;
                while (p < input.size() && url_is_digit(at(p))) {
                    const int number = at(p) - '0';
                    if (ipv4_piece == -1)
                        ipv4_piece = number;
                    else if (ipv4_piece == 0)
                        return std::nullopt;
                    else
                        ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (p < input.size() && at(p) == ':') {
            ++p;
            if (p >= input.size()) return std::nullopt;
        } else if (p < input.size()) {
            return std::nullopt;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    // The first longest run of two or more zero pieces becomes "::".
    std::size_t best_start = 8;
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string out = "[";
    bool ignore_zero = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore_zero && address[i] == 0) continue;
        ignore_zero = false;
        if (i == best_start) {
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        std::array<char, 8> digits{};
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), address[i], 16).ptr;
        out.append(digits.data(), end);
        if (i != 7) out += ':';
    }
    return out + "]";
}

struct UrlParsedHost {
    WebUrl::HostKind kind;
    std::string text;
};

std::optional<UrlParsedHost> url_parse_host(std::string_view input) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']') return std::nullopt;
        auto v6 = url_parse_ipv6(input.substr(1, input.size() - 2));
        if (!v6) return std::nullopt;
        return UrlParsedHost{WebUrl::HostKind::ipv6, std::move(*v6)};
    }
    const std::string decoded = url_percent_decode(input);
    auto ascii = text::domain_to_ascii(decoded);
    if (!ascii || ascii->empty()) return std::nullopt;
    if (std::any_of(ascii->begin(), ascii->end(), url_forbidden_in_domain)) return std::nullopt;
    if (url_ends_in_a_number(*ascii)) {
        auto v4 = url_parse_ipv4(*ascii);
        if (!v4) return std::nullopt;
        return UrlParsedHost{WebUrl::HostKind::ipv4, std::move(*v4)};
    }
    return UrlParsedHost{WebUrl::HostKind::domain, std::move(*ascii)};
}

// The input as the parser sees it: leading and trailing C0 controls and
// spaces gone, tabs and newlines removed.
std::string url_clean_input(std::string_view text) {
    const auto c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && c0_or_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && c0_or_space(text.back())) text.remove_suffix(1);
    std::string out;
    for (const char c : text)
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    return out;
}

}  // namespace

std::optional<std::string> WebUrl::origin() const {
    if (host_kind == HostKind::none) return std::nullopt;
    std::string out = scheme + "://" + host;
    if (port) out += ":" + std::to_string(*port);
    return out;
}

std::optional<WebUrl> parse_web_url(std::string_view text) {
    const std::string input = url_clean_input(text);
    const std::string_view s = input;
    if (s.empty() || !url_is_alpha(s[0])) return std::nullopt;
    std::size_t colon = 1;
    while (colon < s.size() && (url_is_alpha(s[colon]) || url_is_digit(s[colon]) || s[colon] == '+' || s[colon] == '-' ||
                                s[colon] == '.'))
        ++colon;
    if (colon >= s.size() || s[colon] != ':') return std::nullopt;
    WebUrl url;
    url.scheme = base::to_ascii_lower(s.substr(0, colon));
    const auto default_of_scheme = url_default_port(url.scheme);
    if (!default_of_scheme) return url;  // no host of interest: file, about, data ...

    std::size_t p = colon + 1;
    while (p < s.size() && (s[p] == '/' || s[p] == '\\')) ++p;
    std::size_t end = p;
    while (end < s.size() && s[end] != '/' && s[end] != '\\' && s[end] != '?' && s[end] != '#') ++end;
    std::string_view authority = s.substr(p, end - p);

    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view user_info = authority.substr(0, at);
        const auto colon_at = user_info.find(':');
        url.has_user_info = colon_at == std::string_view::npos ? !user_info.empty()
                                                               : colon_at > 0 || colon_at + 1 < user_info.size();
        authority.remove_prefix(at + 1);
        if (authority.empty()) return std::nullopt;
    }

    // The port begins at the first ':' outside brackets.
    std::size_t port_at = std::string_view::npos;
    bool in_brackets = false;
    for (std::size_t i = 0; i < authority.size(); ++i) {
        if (authority[i] == '[') in_brackets = true;
        if (authority[i] == ']') in_brackets = false;
        if (authority[i] == ':' && !in_brackets) {
            port_at = i;
            break;
        }
    }
    const std::string_view host_text = authority.substr(0, port_at);
    if (host_text.empty()) return std::nullopt;
    if (port_at != std::string_view::npos) {
        const std::string_view port_text = authority.substr(port_at + 1);
        if (!std::all_of(port_text.begin(), port_text.end(), url_is_digit)) return std::nullopt;
        if (!port_text.empty()) {
            std::uint32_t port = 0;
            for (const char c : port_text) {
                port = port * 10 + static_cast<std::uint32_t>(c - '0');
                if (port > 65535) return std::nullopt;
            }
            if (port != *default_of_scheme) url.port = static_cast<std::uint16_t>(port);
        }
    }
    auto host = url_parse_host(host_text);
    if (!host) return std::nullopt;
    url.host_kind = host->kind;
    url.host = std::move(host->text);
    return url;
}

std::optional<std::string> address_text_origin(std::string_view text) {
    const std::string_view trimmed = text::trim_white_space(text);
    if (trimmed.empty()) return std::nullopt;
    for (std::size_t i = 0; i < trimmed.size(); ++i)
        if (text::white_space_length_at(trimmed, i) > 0) return std::nullopt;
    if (trimmed.find("://") != std::string_view::npos) {
        const auto url = parse_web_url(trimmed);
        if (!url || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
        return url->origin();
    }
    const auto url = parse_web_url("https://" + std::string(trimmed));
    if (!url || url->host_kind == WebUrl::HostKind::none || url->has_user_info) return std::nullopt;
    if (url->host_kind == WebUrl::HostKind::domain && url->host != "localhost" &&
        url->host.find('.') == std::string::npos)
        return std::nullopt;
    if (url->port) return url->host + ":" + std::to_string(*url->port);
    return url->host;
}

}  // namespace pavix::capture
