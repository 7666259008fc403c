#pragma once
// Installed fonts by family: the index of every face in the font folders
// (single fonts and collections, TrueType or CFF outlines), built once per
// run by the first fonts_family and never refreshed (a font installed later
// is seen after a restart), and the lookup that
// answers a family's regular, bold, italic and bold italic faces as
// standalone fonts for the page to embed.
//
// Indexing reads only the start of each file and each face's 'name' table;
// whole files are read only for the faces of the family asked for.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/base/keyed_hash.h"
#include "pavix/framework/invoke.h"
#include "pavix/library/fs/file_system.h"

namespace pavix::app {

// Bytes read from each file's start while indexing: a collection header with
// 64 face offsets.
inline constexpr std::size_t kFontStartBytes = 268;
// Table records read per face, and the largest 'name' table read, while indexing.
inline constexpr std::size_t kMaxIndexedTables = 256;
inline constexpr std::uint32_t kMaxIndexedNameTable = 1'048'576;

struct FontFaceRef {
    library::Path file;
    bool collection = false;
    std::uint32_t index = 0;  // of the face in the collection; 0 for a single font
};

// Faces by the lower-cased family name (name id 1), in the order found.
using FontIndex = base::KeyedMap<std::string, std::vector<FontFaceRef>>;

// A folder to walk, and how many levels of subfolders below it.
struct FontFolder {
    library::Path path;
    int depth = 0;
};

struct FaceNames {
    std::string family;
    std::string subfamily;
};

// Reads a font file at chosen places, without loading it whole.
class FontFileReader {
public:
    [[nodiscard]] static std::optional<FontFileReader> open(const library::Path& file);
    // One read from the start, of up to `limit` bytes; nothing when it fails.
    [[nodiscard]] std::optional<std::string> read_start(std::size_t limit);
    // Exactly `size` bytes from `offset`; nothing when fewer are there.
    [[nodiscard]] std::optional<std::string> read_exact(std::uint64_t offset, std::size_t size);

private:
    explicit FontFileReader(std::FILE* file) : file_(file, &std::fclose) {}
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

// The .ttf, .ttc, .otf and .otc files of a folder (ASCII case ignored),
// descending into subfolders while `depth` is above 0, in listing order. An
// unlistable folder gives none.
[[nodiscard]] std::vector<library::Path> walk_font_folder(const library::Path& folder, int depth,
                                                          library::FileSystem& fs = library::default_file_system());

// Family and subfamily of the face whose offset table is at `offset`.
[[nodiscard]] std::optional<FaceNames> read_face_names(FontFileReader& file, std::uint64_t offset);

// The index of every face with names in the folders, walked in order.
[[nodiscard]] FontIndex scan_font_folders(std::span<const FontFolder> folders,
                                          library::FileSystem& fs = library::default_file_system());

// The folders this PC keeps fonts in, in the order they are walked: the
// Windows folder's "Fonts" (%WINDIR%, else C:\Windows), the user's fonts and
// cloud fonts under %LOCALAPPDATA%, then the Linux system and user folders.
[[nodiscard]] std::vector<FontFolder> system_font_folders(library::FileSystem& fs = library::default_file_system());

// The process's index, built from system_font_folders by the first call;
// concurrent first callers wait for the one build.
[[nodiscard]] const FontIndex& font_index();
// Forgets the index, so that the next call builds it again. For tests only.
void reset_font_index_for_testing();

// The four faces of a family (trimmed, matched by its lower-cased form) as
// standard base64 of standalone fonts; a slot without a face is null. Keys in
// the order regular, bold, italic, boldItalic. A face's slot comes from its
// subfamily name, where "Book", "Normal" and "Roman" are regular too, and
// "Medium" where the family has no other regular face.
[[nodiscard]] std::string font_faces_json(const FontIndex& index, std::string_view family,
                                          library::FileSystem& fs = library::default_file_system());

// Command body.
void fonts_family(framework::Invoke& call);

}  // namespace pavix::app
