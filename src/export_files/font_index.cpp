#include "export_files/font_index.h"

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>

#include "export_files/base64.h"
#include "export_files/fonts.h"
#include "pavix/base/ascii.h"
#include "pavix/base/utf.h"
#include "pavix/framework/args.h"
#include "pavix/library/util/windows_path.h"
#include "pavix/text/unicode.h"
#include "system/environment.h"

namespace pavix::app {
namespace {

constexpr std::size_t kFaceOffsetTableSize = 12;
constexpr std::size_t kFaceTableRecordSize = 16;
constexpr std::uint64_t kWholeFontFile = std::numeric_limits<std::uint64_t>::max();

// The reply's keys, one slot each.
constexpr std::array<std::string_view, 4> kFaceSlots = {"regular", "bold", "italic", "boldItalic"};

// The subfamily names (ASCII lower-cased) that fill a slot. Makers name the
// upright regular weight in several ways; "medium" stands in for it only in
// a family that has none of the others: a face of a lower rank takes the slot
// from one of a higher rank, and among equal ranks the first found keeps it.
struct FaceStyle {
    std::string_view subfamily;
    std::size_t slot;
    int rank;
};
constexpr std::array<FaceStyle, 8> kFaceStyles = {{
    {"regular", 0, 0},
    {"book", 0, 0},
    {"normal", 0, 0},
    {"roman", 0, 0},
    {"medium", 0, 1},
    {"bold", 1, 0},
    {"italic", 2, 0},
    {"bold italic", 3, 0},
}};

const FaceStyle* face_style(std::string_view subfamily) {
    const std::string lower = base::to_ascii_lower(subfamily);
    for (const FaceStyle& style : kFaceStyles)
        if (style.subfamily == lower) return &style;
    return nullptr;
}

std::uint32_t big_endian_u32(std::string_view bytes, std::size_t pos) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[pos + i]);
    return value;
}

// Single fonts and collections, with TrueType or PostScript (CFF) outlines.
constexpr std::array<std::string_view, 4> kFontExtensions = {"ttf", "ttc", "otf", "otc"};

bool is_font_file_name(std::string_view name) {
    const auto extension = library::file_name_extension(name);
    return extension && std::ranges::any_of(kFontExtensions, [&](std::string_view font) {
               return base::eq_ignore_ascii_case(*extension, font);
           });
}

void walk_into(const library::Path& folder, int depth, library::FileSystem& fs, std::vector<library::Path>& found) {
    auto listing = fs.list_folder(folder);
    if (!listing) return;
    for (const auto& entry : *listing) {
        if (!entry) continue;
        if (entry->kind == library::FileKind::folder) {
            if (depth > 0) walk_into(folder / entry->name, depth - 1, fs, found);
        } else if (is_font_file_name(entry->name)) {
            found.push_back(folder / entry->name);
        }
    }
}

void index_file(const library::Path& file, FontIndex& index) {
    auto reader = FontFileReader::open(file);
    if (!reader) return;
    const auto start = reader->read_start(kFontStartBytes);
    if (!start) return;
    const auto add = [&](const FaceNames& names, bool collection, std::uint32_t face) {
        index[text::to_lower_in_context(names.family)].push_back({file, collection, face});
    };
    if (const auto offsets = collection_face_offsets(*start)) {
        for (std::uint32_t i = 0; i < offsets->size(); ++i) {
            if (const auto names = read_face_names(*reader, (*offsets)[i])) add(*names, true, i);
        }
        return;
    }
    if (const auto names = read_face_names(*reader, 0)) add(*names, false, 0);
}

// The face's standalone bytes, when it may be embedded and carries the
// family asked for.
std::optional<std::string> face_of_family(const FontFaceRef& ref, std::string_view family, library::FileSystem& fs) {
    auto whole = fs.read_file(ref.file, kWholeFontFile);
    if (!whole) return std::nullopt;
    std::string face;
    if (ref.collection) {
        const auto offsets = collection_face_offsets(*whole);
        if (!offsets || ref.index >= offsets->size()) return std::nullopt;
        auto extracted = extract_collection_face(*whole, (*offsets)[ref.index]);
        if (!extracted) return std::nullopt;
        face = std::move(*extracted);
    } else {
        face = std::move(*whole);
    }
    if (!font_is_embeddable(face)) return std::nullopt;
    const auto name = find_name_string(face, kFamilyNameId);
    if (!name || !base::eq_ignore_ascii_case(*name, family)) return std::nullopt;
    return face;
}

struct IndexCell {
    std::mutex mutex;
    std::unique_ptr<const FontIndex> index;
};

IndexCell& index_cell() {
    static IndexCell cell;
    return cell;
}

}  // namespace

std::optional<FontFileReader> FontFileReader::open(const library::Path& file) {
    // "e": closed on exec, as every descriptor of the back end.
    std::FILE* handle = std::fopen(file.c_str(), "rbe");
    if (!handle) return std::nullopt;
    return FontFileReader(handle);
}

std::optional<std::string> FontFileReader::read_start(std::size_t limit) {
    std::string bytes(limit, '\0');
    if (std::fseek(file_.get(), 0, SEEK_SET) != 0) return std::nullopt;
    const std::size_t got = std::fread(bytes.data(), 1, limit, file_.get());
    if (std::ferror(file_.get())) return std::nullopt;
    bytes.resize(got);
    return bytes;
}

std::optional<std::string> FontFileReader::read_exact(std::uint64_t offset, std::size_t size) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        ::fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
        return std::nullopt;
    std::string bytes(size, '\0');
    if (std::fread(bytes.data(), 1, size, file_.get()) != size) return std::nullopt;
    return bytes;
}

std::vector<library::Path> walk_font_folder(const library::Path& folder, int depth, library::FileSystem& fs) {
    std::vector<library::Path> found;
    walk_into(folder, depth, fs, found);
    return found;
}

std::optional<FaceNames> read_face_names(FontFileReader& file, std::uint64_t offset) {
    const auto header = file.read_exact(offset, kFaceOffsetTableSize);
    if (!header) return std::nullopt;
    const std::size_t tables = std::min<std::size_t>(
        (static_cast<unsigned char>((*header)[4]) << 8) | static_cast<unsigned char>((*header)[5]), kMaxIndexedTables);
    const auto records = file.read_exact(offset + kFaceOffsetTableSize, tables * kFaceTableRecordSize);
    if (!records) return std::nullopt;
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t record = i * kFaceTableRecordSize;
        if (std::string_view(*records).substr(record, 4) != "name") continue;
        const std::uint32_t length = big_endian_u32(*records, record + 12);
        if (length > kMaxIndexedNameTable) return std::nullopt;
        const auto table = file.read_exact(big_endian_u32(*records, record + 8), length);
        if (!table) return std::nullopt;
        auto family = read_name_record(*table, kFamilyNameId);
        auto subfamily = read_name_record(*table, kSubfamilyNameId);
        if (!family || !subfamily) return std::nullopt;
        return FaceNames{std::move(*family), std::move(*subfamily)};
    }
    return std::nullopt;
}

FontIndex scan_font_folders(std::span<const FontFolder> folders, library::FileSystem& fs) {
    FontIndex index;
    for (const FontFolder& folder : folders) {
        for (const library::Path& file : walk_font_folder(folder.path, folder.depth, fs)) index_file(file, index);
    }
    return index;
}

std::vector<FontFolder> system_font_folders(library::FileSystem& fs) {
    std::vector<FontFolder> folders;
    const auto windows = environment_text("WINDIR");
    folders.push_back({windows ? library::Path(*windows) / "Fonts" : library::Path(R"(C:\Windows\Fonts)"), 0});
    if (const auto local = environment_text("LOCALAPPDATA")) {
        const library::Path microsoft = library::Path(*local) / "Microsoft";
        folders.push_back({microsoft / "Windows" / "Fonts", 0});
        // Each cloud font lies in a subfolder of its own.
        if (auto cloud = fs.list_folder(microsoft / "FontCache" / "4" / "CloudFonts")) {
            for (const auto& entry : *cloud) {
                if (entry) folders.push_back({microsoft / "FontCache" / "4" / "CloudFonts" / entry->name, 0});
            }
        }
    }
    folders.push_back({"/usr/share/fonts", 3});
    folders.push_back({"/usr/local/share/fonts", 3});
    if (const auto home = environment_text("HOME")) {
        folders.push_back({library::Path(*home) / ".local" / "share" / "fonts", 3});
        folders.push_back({library::Path(*home) / ".fonts", 3});
    }
    return folders;
}

const FontIndex& font_index() {
    IndexCell& cell = index_cell();
    std::scoped_lock lock(cell.mutex);
    if (!cell.index) cell.index = std::make_unique<const FontIndex>(scan_font_folders(system_font_folders()));
    return *cell.index;
}

void reset_font_index_for_testing() {
    IndexCell& cell = index_cell();
    std::scoped_lock lock(cell.mutex);
    cell.index.reset();
}

std::string font_faces_json(const FontIndex& index, std::string_view family, library::FileSystem& fs) {
    const std::string_view trimmed = text::trim_white_space(family);
    struct Slot {
        std::string face;
        int rank = 0;
    };
    std::array<std::optional<Slot>, kFaceSlots.size()> slots;
    if (const auto found = index.find(text::to_lower_in_context(trimmed)); found != index.end()) {
        for (const FontFaceRef& ref : found->second) {
            auto face = face_of_family(ref, trimmed, fs);
            if (!face) continue;
            const auto subfamily = find_name_string(*face, kSubfamilyNameId);
            const FaceStyle* style = subfamily ? face_style(*subfamily) : nullptr;
            if (!style) continue;
            auto& slot = slots[style->slot];
            if (!slot || style->rank < slot->rank) slot = Slot{std::move(*face), style->rank};
        }
    }
    // The reply holds tens of megabytes for a CJK family. Its keys are fixed
    // and its values base64 text or null, so nothing needs escaping: each
    // face is encoded straight into the one allocation of the reply.
    std::size_t size = 64;
    for (const auto& slot : slots)
        if (slot) size += (slot->face.size() + 2) / 3 * 4 + 16;
    std::string out;
    out.reserve(size);
    out += '{';
    for (std::size_t i = 0; i < kFaceSlots.size(); ++i) {
        if (i > 0) out += ',';
        out += '"';
        out += kFaceSlots[i];
        out += "\":";
        if (!slots[i]) {
            out += "null";
            continue;
        }
        out += '"';
        append_base64(out, slots[i]->face);
        out += '"';
        slots[i].reset();
    }
    out += '}';
    return out;
}

void fonts_family(framework::Invoke& call) {
    auto family = framework::arg<std::string>(call, "family");
    if (!family) return call.responder.reject_text(family.error());
    call.responder.resolve_json_text(font_faces_json(font_index(), *family));
}

}  // namespace pavix::app
