// The secret scanner: values that the text around them marks as secret.

#include <algorithm>

#include "pavix/base/ascii.h"
#include "pavix/base/utf.h"
#include "pavix/capture/secrets.h"
#include "pavix/capture/sensitive.h"
#include "pavix/text/unicode.h"

namespace pavix::capture {

namespace {

constexpr std::string_view kQuotes = "\"'";


char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// The range without the given characters at its start and at its end.
TextRange strip(std::string_view text, TextRange range, std::string_view leading, std::string_view trailing) {
    while (range.start < range.end && leading.contains(text[range.start])) ++range.start;
    while (range.end > range.start && trailing.contains(text[range.end - 1])) --range.end;
    return range;
}

// A value written after its name loses the quotes and parentheses around it.
TextRange strip_value(std::string_view text, TextRange range) { return strip(text, range, "\"'(", "\"'),;"); }

std::string_view view(std::string_view text, TextRange range) {
    return text.substr(range.start, range.end - range.start);
}

// Tokens of the line text[line.start, line.end): cut at white space outside
// quotes; an open quote runs to its closing twin or to the end of the line.
std::vector<TextRange> tokenize(std::string_view text, TextRange line) {
    std::vector<TextRange> tokens;
    std::size_t pos = line.start;
    const std::string_view line_text = text.substr(0, line.end);
    while (pos < line.end) {
        if (const std::size_t space = text::white_space_length_at(line_text, pos)) {
            pos += space;
            continue;
        }
        const std::size_t start = pos;
        while (pos < line.end) {
            const char c = text[pos];
            if (kQuotes.contains(c)) {
                const std::size_t close = line_text.find(c, pos + 1);
                pos = close == std::string_view::npos ? line.end : close + 1;
                continue;
            }
            if (text::white_space_length_at(line_text, pos) != 0) break;
            if (static_cast<unsigned char>(c) < 0x80)
                ++pos;
            else
                base::decode_utf8(line_text, pos);
        }
        tokens.push_back({start, pos});
    }
    return tokens;
}

class LineScanner {
public:
    LineScanner(std::string_view text, TextRange line, std::span<const std::string> further_words,
                std::vector<TextRange>& spans)
        : text_(text), line_(line), further_words_(further_words), spans_(spans), tokens_(tokenize(text, line)) {}

    void scan() {
        for (std::size_t k = 0; k < tokens_.size(); ++k) {
            // Each rule answers whether it ends the token's turn.
            if (name_and_value(k) || option_and_value(k) || assignment(k) || keyword(k) || credentials_inside(k))
                continue;
            address_with_password(k);
        }
    }

private:
    bool record(TextRange range) {
        if (range.start >= range.end) return false;
        spans_.push_back(range);
        return true;
    }

    bool means_secret(TextRange name) const { return option_name_means_secret(view(text_, name), further_words_); }

    // --N=V, /N:V, N=V, $env:N='V', and N=V among the "&", ";" or "?" parts
    // of an address.
    bool name_and_value(std::size_t k) {
        const TextRange token = tokens_[k];
        bool recorded = false;
        std::size_t segment_start = token.start;
        for (std::size_t i = token.start; i <= token.end; ++i) {
            if (i < token.end && !std::string_view("&;?").contains(text_[i])) continue;
            const TextRange segment{segment_start, i};
            segment_start = i + 1;
            const std::string_view segment_text = view(text_, segment);
            const std::size_t split =
                looks_like_option(segment_text) ? segment_text.find_first_of("=:") : segment_text.find('=');
            if (split == std::string_view::npos) continue;
            const std::size_t at = segment.start + split;
            if (means_secret({segment.start, at})) recorded |= record(strip_value(text_, {at + 1, segment.end}));
        }
        return recorded;
    }

    // --N V, -N V, /N V.
    bool option_and_value(std::size_t k) {
        const std::string_view token = view(text_, tokens_[k]);
        if (!looks_like_option(token) || !means_secret(tokens_[k])) return false;
        record_value_token(text_, tokens_, k + 1, spans_);
        return true;
    }

    // $N = V, and set N = V at the start of a line.
    bool assignment(std::size_t k) {
        if (k + 1 >= tokens_.size() || view(text_, tokens_[k + 1]) != "=") return false;
        const bool variable = text_[tokens_[k].start] == '$' || follows_set_command(tokens_[k]);
        if (!variable || !means_secret(tokens_[k])) return false;
        record_value_token(text_, tokens_, k + 2, spans_);
        return true;
    }

    // Whether the line is "set", white space, then this token.
    bool follows_set_command(TextRange token) const {
        const std::size_t set_end = line_.start + 3;
        if (token.start <= set_end || !equals_ignoring_ascii_case(text_.substr(line_.start, 3), "set")) return false;
        const std::string_view between = text_.substr(set_end, token.start - set_end);
        return text::is_blank(between);
    }

    // Bearer V, Basic V, ConvertTo-SecureString 'V'.
    bool keyword(std::size_t k) {
        const std::string_view token = view(text_, tokens_[k]);
        for (const std::string_view word : {"basic", "bearer", "convertto-securestring"}) {
            if (equals_ignoring_ascii_case(token, word)) {
                record_value_token(text_, tokens_, k + 1, spans_);
                return true;
            }
        }
        return false;
    }

    // 'Authorization: Bearer V' written as one quoted token.
    bool credentials_inside(std::size_t k) {
        const TextRange token = tokens_[k];
        const std::string lower = text::to_ascii_lower(view(text_, token));
        std::size_t found = lower.find("bearer ");
        std::size_t skip = 7;
        if (found == std::string::npos) {
            found = lower.find("basic ");
            skip = 6;
        }
        if (found == std::string::npos) return false;
        const std::size_t value_start = found + skip;
        std::size_t value_end = lower.find_first_of(" \"'", value_start);
        if (value_end == std::string::npos) value_end = lower.size();
        record({token.start + value_start, token.start + value_end});
        return true;
    }

    // scheme://name:V@server. The name is left as written.
    void address_with_password(std::size_t k) {
        const TextRange token = tokens_[k];
        const std::string_view token_text = view(text_, token);
        const std::size_t scheme_end = token_text.find("://");
        if (scheme_end == std::string_view::npos) return;
        const std::size_t user_start = scheme_end + 3;
        // The user part ends at the last "@" before the path, as URL parsers
        // read it: a password typed with an "@" in it is masked whole, not
        // up to its "@".
        const std::string_view before_path = token_text.substr(0, token_text.find('/', user_start));
        const std::size_t at = before_path.rfind('@');
        if (at == std::string_view::npos || at < user_start) return;
        const std::string_view user_info = token_text.substr(user_start, at - user_start);
        const std::size_t colon = user_info.find(':');
        if (colon == std::string_view::npos) return;
        record({token.start + user_start + colon + 1, token.start + at});
    }

    std::string_view text_;
    TextRange line_;
    std::span<const std::string> further_words_;
    std::vector<TextRange>& spans_;
    std::vector<TextRange> tokens_;
};

// The offsets at which a character of the text begins, as the decoder walks
// it (a malformed subpart counts as one character), and the text's end.
class CharBoundaries {
public:
    explicit CharBoundaries(std::string_view text) : text_(text) {
        if (base::is_valid_utf8(text)) return;  // then every non-continuation byte begins one
        starts_.assign(text.size() + 1, false);
        std::size_t pos = 0;
        while (pos < text.size()) {
            starts_[pos] = true;
            base::decode_utf8(text, pos);
        }
        starts_[text.size()] = true;
    }

    bool contains(std::size_t pos) const noexcept {
        if (!starts_.empty()) return starts_[pos];
        return pos >= text_.size() || (static_cast<unsigned char>(text_[pos]) & 0xC0) != 0x80;
    }

private:
    std::string_view text_;
    std::vector<bool> starts_;  // empty for valid UTF-8
};

}  // namespace

bool looks_like_option(std::string_view token) noexcept {
    if (token.size() < 2) return false;
    if (token.starts_with("--")) return token.size() > 2 && base::is_ascii_letter(token[2]);
    return (token[0] == '-' || token[0] == '/') && base::is_ascii_letter(token[1]);
}

bool option_name_means_secret(std::string_view name, std::span<const std::string> further_words) {
    while (!name.empty() && kQuotes.contains(name.front())) name.remove_prefix(1);
    while (!name.empty() && kQuotes.contains(name.back())) name.remove_suffix(1);
    while (!name.empty() && std::string_view("-/$").contains(name.front())) name.remove_prefix(1);
    if (name.size() >= 4 && equals_ignoring_ascii_case(name.substr(0, 4), "env:")) name.remove_prefix(4);
    return !name.empty() && label_means_password(name, further_words);
}

void record_value_token(std::string_view text, std::span<const TextRange> tokens, std::size_t index,
                        std::vector<TextRange>& spans) {
    if (index >= tokens.size() || looks_like_option(view(text, tokens[index]))) return;
    const TextRange value = strip_value(text, tokens[index]);
    if (value.start < value.end) spans.push_back(value);
}

SecretScan scan_command_for_secrets(std::string_view text, std::span<const std::string> further_words) {
    std::vector<TextRange> spans;
    for (std::size_t line_start = 0; line_start <= text.size();) {
        std::size_t line_end = text.find('\n', line_start);
        if (line_end == std::string_view::npos) line_end = text.size();
        LineScanner(text, {line_start, line_end}, further_words, spans).scan();
        line_start = line_end + 1;
    }
    std::sort(spans.begin(), spans.end(), [](const TextRange& a, const TextRange& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });

    SecretScan scan;
    std::string masked;
    masked.reserve(text.size());
    std::size_t mark = 0;
    for (const TextRange span : spans) {
        if (span.start < mark) continue;  // starts inside a value already masked
        masked.append(text.substr(mark, span.start - mark));
        masked.append(kHiddenTextMask);
        mark = span.end;
        const std::string_view value = view(text, span);
        if (std::find(scan.secrets.begin(), scan.secrets.end(), value) == scan.secrets.end())
            scan.secrets.emplace_back(value);
    }
    masked.append(text.substr(mark));
    scan.text = mask_payment_values(masked);
    return scan;
}

std::string mask_secret_values(std::string_view text, std::span<const std::string> secrets) {
    std::string current(text);
    for (const std::string& value : secrets) {
        if (base::count_scalars(value) <= 2) continue;
        std::string next;
        next.reserve(current.size());
        std::size_t mark = 0;
        const CharBoundaries boundaries(current);
        for (std::size_t found = current.find(value); found != std::string::npos; found = current.find(value, found)) {
            // A value of malformed bytes could match inside a character; such
            // a match is passed over so the text stays whole characters.
            if (!boundaries.contains(found) || !boundaries.contains(found + value.size())) {
                ++found;
                continue;
            }
            next.append(current, mark, found - mark);
            next.append(kHiddenTextMask);
            found += value.size();
            mark = found;
        }
        next.append(current, mark);
        current = std::move(next);
    }
    return mask_payment_values(current);
}

}  // namespace pavix::capture
