#pragma once
// Reading fonts for exports: the family and subfamily names, the licence's
// embedding bits, the faces of a collection and a face taken out of a
// collection as a standalone font, whatever its outlines (TrueType or CFF).
// An uploaded font (fonts_check) must be a single TrueType font (.ttf).
//
// Everything here reads bytes that came from outside (an uploaded file, any
// file in a font folder): every offset and count is checked against the data
// in 64-bit arithmetic, and anything that does not fit gives nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/framework/invoke.h"

namespace pavix::app {

// Name ids used: the font family and the font subfamily.
inline constexpr std::uint16_t kFamilyNameId = 1;
inline constexpr std::uint16_t kSubfamilyNameId = 2;

// The largest font fonts_check takes, in bytes.
inline constexpr std::size_t kMaxCheckedFontBytes = 4'194'304;
// fonts_check's answer to anything but a TrueType font of that size.
inline const CommandError kNotFont{"notFont", "That isn't a TrueType font file (.ttf)."};
// Faces taken from one collection.
inline constexpr std::size_t kMaxCollectionFaces = 64;

// The name record of that id in a 'name' table: Windows records only
// (platform 3), the English (United States) one first, else the first; its
// UTF-16 big-endian string, or nothing when it lies outside the table or is
// not valid UTF-16.
[[nodiscard]] std::optional<std::string> read_name_record(std::string_view table, std::uint16_t id);

// The name of that id, found through the font's table directory.
[[nodiscard]] std::optional<std::string> find_name_string(std::string_view font, std::uint16_t id);

// False when the 'OS/2' table's fsType forbids embedding (restricted licence,
// or bitmap embedding only) or cannot be read; true without an 'OS/2' table.
[[nodiscard]] bool font_is_embeddable(std::string_view font);

// The face offsets of a collection ("ttcf"), at most 64 of them; nothing
// when the bytes are no collection header or end before those offsets do.
// The offsets themselves may point past the bytes given (the index reads
// only a collection's first 268 bytes).
[[nodiscard]] std::optional<std::vector<std::uint32_t>> collection_face_offsets(std::string_view bytes);

// The face at that offset of a collection as a standalone font: its offset
// table and table records, then each table in record order at a multiple of
// 4 bytes, the records' offsets pointing into the new font; checksums as
// they were. Nothing when a table lies outside the collection.
[[nodiscard]] std::optional<std::string> extract_collection_face(std::string_view collection, std::uint32_t offset);

// Command body.
void fonts_check(framework::Invoke& call);

}  // namespace pavix::app
