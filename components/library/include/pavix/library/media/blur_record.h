#pragma once
// "blur.json" in a guide folder: the progress of burning blurred areas into
// the guide's pictures, kept so that an interrupted burn-in is finished by
// the next one and a second burn-in burns only what is new.
//
//     {
//       "pending": {"<old media id>": "<new media id>"},
//       "burned": {"<media id>": [{"x": 1.0, "y": 2.5, "w": 10.0, "h": 4.0}]}
//     }
//
// "pending": replacements made but whose original picture or thumbnail is
// not deleted yet. "burned": the rectangles already burned into each current
// picture, in the order they were burned. The file is absent when both are
// empty.

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "pavix/json/record.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"
#include "pavix/library/media/pixelation.h"

namespace pavix::library {

struct BlurRecord {
    std::map<std::string, std::string> pending;
    std::map<std::string, std::vector<PercentRect>> burned;
    friend bool operator==(const BlurRecord&, const BlurRecord&) = default;
};

// "struct PercentRect": an object with the numbers "x", "y", "w" and "h"
// (all required, other members ignored), or an array of exactly these four.
const json::Record<PercentRect>& json_record(std::type_identity<PercentRect>);
// "struct BlurRecord": "pending" and "burned", each "a map" that may be
// missing, in an object or an array [pending, burned] whose elements may be
// left off the end.
const json::Record<BlurRecord>& json_record(std::type_identity<BlurRecord>);

// The record in a text, with the JSON reader's messages ("invalid type:
// string \"a\", expected f64", "duplicate field `burned`", …). A member given
// twice is refused; a key given twice within one map keeps its last value.
[[nodiscard]] json::Read<BlurRecord> parse_blur_record(std::string_view text);

// The record's file text: pretty JSON with an indent of two spaces, "pending"
// then "burned", map keys in ascending byte order, each rectangle an object
// with "x", "y", "w", "h" in that order, numbers in their shortest form with
// ".0" on whole numbers, and null for a number that is not finite.
[[nodiscard]] std::string blur_record_text(const BlurRecord& record);

// The guide's record; an empty record when "blur.json" is missing,
// unreadable or malformed: reading never fails.
[[nodiscard]] BlurRecord read_blur_record(const Path& guide_folder, FileSystem& fs = default_file_system());

// Writes the record atomically, or deletes "blur.json" when both maps are
// empty (a missing file counts as deleted). Storage on failure.
[[nodiscard]] std::expected<void, LibraryError> write_blur_record(const Path& guide_folder, const BlurRecord& record,
                                                                  FileSystem& fs = default_file_system());

}  // namespace pavix::library
