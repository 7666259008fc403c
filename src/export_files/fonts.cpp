#include "export_files/fonts.h"

#include "pavix/base/utf.h"
#include "pavix/json/writer.h"
#include "system/command_error.h"

namespace pavix::app {
namespace {

constexpr std::size_t kOffsetTableSize = 12;
constexpr std::size_t kTableRecordSize = 16;
constexpr std::size_t kNameRecordSize = 12;
constexpr std::size_t kCollectionHeaderSize = 12;
constexpr std::uint16_t kWindowsPlatform = 3;
constexpr std::uint16_t kEnglishUnitedStates = 0x0409;
constexpr std::uint16_t kRestrictedLicenceEmbedding = 0x0002;
constexpr std::uint16_t kBitmapEmbeddingOnly = 0x0200;

constexpr std::string_view kTrueTypeVersion("\x00\x01\x00\x00", 4);
constexpr std::string_view kAppleTrueTypeVersion = "true";
constexpr std::string_view kCollectionTag = "ttcf";

// Whether `size` bytes from `offset` lie inside data of `length` bytes.
constexpr bool fits(std::uint64_t offset, std::uint64_t size, std::uint64_t length) noexcept {
    return offset <= length && size <= length - offset;
}

std::uint16_t u16_at(std::string_view bytes, std::uint64_t pos) noexcept {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[pos]) << 8) |
                                      static_cast<unsigned char>(bytes[pos + 1]));
}

std::uint32_t u32_at(std::string_view bytes, std::uint64_t pos) noexcept {
    return (std::uint32_t{u16_at(bytes, pos)} << 16) | u16_at(bytes, pos + 2);
}

void put_u32(std::string& bytes, std::size_t pos, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[pos + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

// The offset of the first table with that tag, through the table directory
// at the font's start; records whose tag or offset lie outside are passed over.
std::optional<std::uint32_t> table_offset(std::string_view font, std::string_view tag) {
    if (font.size() < 6) return std::nullopt;
    const std::uint16_t tables = u16_at(font, 4);
    for (std::uint64_t i = 0; i < tables; ++i) {
        const std::uint64_t record = kOffsetTableSize + i * kTableRecordSize;
        if (!fits(record, 4, font.size()) || !fits(record + 8, 4, font.size())) continue;
        if (font.substr(record, 4) == tag) return u32_at(font, record + 8);
    }
    return std::nullopt;
}

std::optional<std::string> decode_utf16_be(std::string_view bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(u16_at(bytes, 2 * i));
    return base::utf16_to_utf8(units);
}

}  // namespace

std::optional<std::string> read_name_record(std::string_view table, std::uint16_t id) {
    if (table.size() < 6) return std::nullopt;
    const std::uint16_t count = u16_at(table, 2);
    const std::uint16_t strings = u16_at(table, 4);
    std::optional<std::uint64_t> chosen;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t record = 6 + i * kNameRecordSize;
        // platformID, encodingID, languageID and nameID: the first 8 bytes.
        if (!fits(record, 8, table.size())) break;
        if (u16_at(table, record) != kWindowsPlatform || u16_at(table, record + 6) != id) continue;
        if (u16_at(table, record + 4) == kEnglishUnitedStates) {
            chosen = record;
            break;
        }
        if (!chosen) chosen = record;
    }
    if (!chosen || !fits(*chosen + 8, 4, table.size())) return std::nullopt;
    const std::uint64_t length = u16_at(table, *chosen + 8);
    const std::uint64_t start = std::uint64_t{strings} + u16_at(table, *chosen + 10);
    if (!fits(start, length, table.size())) return std::nullopt;
    return decode_utf16_be(table.substr(start, length));
}

std::optional<std::string> find_name_string(std::string_view font, std::uint16_t id) {
    const auto offset = table_offset(font, "name");
    if (!offset || *offset > font.size()) return std::nullopt;
    return read_name_record(font.substr(*offset), id);
}

bool font_is_embeddable(std::string_view font) {
    const auto offset = table_offset(font, "OS/2");
    if (!offset) return true;
    if (!fits(std::uint64_t{*offset} + 8, 2, font.size())) return false;
    const std::uint16_t fs_type = u16_at(font, std::uint64_t{*offset} + 8);
    return (fs_type & 0x000F) != kRestrictedLicenceEmbedding && (fs_type & kBitmapEmbeddingOnly) == 0;
}

std::optional<std::vector<std::uint32_t>> collection_face_offsets(std::string_view bytes) {
    if (bytes.size() < kCollectionHeaderSize || !bytes.starts_with(kCollectionTag)) return std::nullopt;
    const std::uint32_t faces = u32_at(bytes, 8);
    if (faces == 0) return std::vector<std::uint32_t>{};
    if (bytes.size() < 16) return std::nullopt;
    const std::size_t taken = std::min<std::size_t>(faces, kMaxCollectionFaces);
    if (!fits(kCollectionHeaderSize, 4 * std::uint64_t{taken}, bytes.size())) return std::nullopt;
    std::vector<std::uint32_t> offsets;
    offsets.reserve(taken);
    for (std::size_t i = 0; i < taken; ++i) offsets.push_back(u32_at(bytes, kCollectionHeaderSize + 4 * i));
    return offsets;
}

std::optional<std::string> extract_collection_face(std::string_view collection, std::uint32_t offset) {
    const std::uint64_t start = offset;
    if (!fits(start, 6, collection.size())) return std::nullopt;
    const std::uint16_t tables = u16_at(collection, start + 4);
    const std::uint64_t directory = kOffsetTableSize + std::uint64_t{tables} * kTableRecordSize;
    if (!fits(start, directory, collection.size())) return std::nullopt;
    std::string font(collection.substr(start, directory));
    // One allocation for the whole face: a CJK face carries some 16 MB.
    std::uint64_t size = directory;
    for (std::uint64_t i = 0; i < tables; ++i) {
        const std::uint64_t length = u32_at(font, kOffsetTableSize + i * kTableRecordSize + 12);
        size += (length + 3) / 4 * 4;
    }
    if (size <= collection.size() + std::uint64_t{tables} * 3) font.reserve(static_cast<std::size_t>(size));
    for (std::uint64_t i = 0; i < tables; ++i) {
        const std::uint64_t record = kOffsetTableSize + i * kTableRecordSize;
        const std::uint32_t table_start = u32_at(font, record + 8);
        const std::uint32_t table_length = u32_at(font, record + 12);
        if (!fits(table_start, table_length, collection.size()) || font.size() > UINT32_MAX) return std::nullopt;
        put_u32(font, record + 8, static_cast<std::uint32_t>(font.size()));
        font.append(collection.substr(table_start, table_length));
        font.append((4 - font.size() % 4) % 4, '\0');
    }
    return font;
}

void fonts_check(framework::Invoke& call) {
    const auto* body = std::get_if<framework::RawBody>(&call.payload);
    if (!body) return reject(call.responder, {"invalidRequest", "The font arrived in the wrong form."});
    const std::string_view font = body->bytes;
    if (font.size() < 4 || font.size() > kMaxCheckedFontBytes ||
        !(font.starts_with(kTrueTypeVersion) || font.starts_with(kAppleTrueTypeVersion)))
        return reject(call.responder, kNotFont);
    const auto family = find_name_string(font, kFamilyNameId);
    if (!family) return reject(call.responder, kNotFont);
    const std::string subfamily = find_name_string(font, kSubfamilyNameId).value_or("");
    call.responder.resolve_json_text(json::compact_text([&](json::Writer& writer) {
        writer.begin_object()
            .key("family")
            .string(*family)
            .key("subfamily")
            .string(subfamily)
            .key("embeddable")
            .boolean(font_is_embeddable(font))
            .end_object();
    }));
}

}  // namespace pavix::app
