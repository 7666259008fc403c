#pragma once
// The presence rules shared by the capture record writers: a member that is
// written as null when absent, one that is left out when absent, a flag that
// is written only when true, and texts cut to the page's length limits.

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "pavix/base/utf.h"
#include "pavix/json/writer.h"

namespace pavix::capture::record_json {

inline constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// The text, cut at a character boundary to at most `limit` UTF-16 code units.
inline void text(json::Writer& writer, std::string_view value, std::size_t limit = kNoLimit) {
    writer.string(limit == kNoLimit ? value : base::truncate_utf16_units(value, limit));
}

// The key and the value written by `write`, or the key and null.
template <class T, class Write>
void nullable(json::Writer& writer, std::string_view key, const std::optional<T>& value, Write&& write) {
    writer.key(key);
    if (value) {
        write(writer, *value);
    } else {
        writer.null();
    }
}

// The key and the value written by `write`, or nothing at all.
template <class T, class Write>
void left_out(json::Writer& writer, std::string_view key, const std::optional<T>& value, Write&& write) {
    if (!value) return;
    writer.key(key);
    write(writer, *value);
}

inline void nullable_text(json::Writer& writer, std::string_view key, const std::optional<std::string>& value,
                          std::size_t limit = kNoLimit) {
    nullable(writer, key, value, [limit](json::Writer& w, const std::string& v) { text(w, v, limit); });
}

inline void left_out_text(json::Writer& writer, std::string_view key, const std::optional<std::string>& value,
                          std::size_t limit = kNoLimit) {
    left_out(writer, key, value, [limit](json::Writer& w, const std::string& v) { text(w, v, limit); });
}

inline void only_true(json::Writer& writer, std::string_view key, bool flag) {
    if (flag) writer.key(key).boolean(true);
}

}  // namespace pavix::capture::record_json
