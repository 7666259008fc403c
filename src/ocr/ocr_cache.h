#pragma once
// The text reading cache: what privacy_ocr read from a screenshot, kept as
// one small JSON file per picture content and focus point in the folder
// "ocr" of the app-data folder, so that the page's frequent repeated
// requests (showing a step, searching every step for text to blur, naming
// clicks, checking an export) spare the decoding and the OCR run.
//
// File names: "v2-" + the FNV-1a 64 hash of the picture's bytes (16
// lower-case hex digits) + "-" + their count, then ".json", or with a focus
// "-at-" + x + "-" + y + ".json", each coordinate with exactly one decimal.
// Content, compact: {"lines": [OcrLine…], "trimmed_by": [Area…]}: the lines
// as answered to the request whose blur areas are "trimmed_by".
//
// Every cache failure is silent: a missing app-data folder switches the
// cache off, an unreadable entry is a miss, a failed write or delete leaves
// things as they were. No lock: concurrent requests may read and write one
// entry; a half-written entry reads as a miss.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/base/keyed_hash.h"
#include "pavix/capture/ocr_close_up.h"
#include "pavix/framework/invoke.h"
#include "pavix/json/record.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/media/burn_in.h"
#include "pavix/platform/clock.h"

namespace pavix::framework {
class App;
}

namespace pavix::app {

using capture::OcrLine;
using capture::OcrWord;

// A rectangle in percent of a picture (left, top, width, height): a blur
// area sent with privacy_ocr, and an element of "trimmed_by". JSON: an
// object with the numbers "x", "y", "w", "h" (other members ignored) or an
// array of exactly these four.
struct Area {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    // Exact float equality: an area 10.000001 wide is not one 10 wide.
    friend bool operator==(const Area&, const Area&) = default;
};
const json::Record<Area>& json_record(std::type_identity<Area>);

// A point on a picture in percent, around which the close-up is taken.
struct Focus {
    float x = 0;
    float y = 0;
};
const json::Record<Focus>& json_record(std::type_identity<Focus>);

// The largest picture privacy_ocr reads; no entry exists for a larger one.
inline constexpr std::uint64_t kOcrPictureLimit = 62'914'560;

// The cache folder: "ocr" in the app-data folder, or nothing while the
// app-data folder is not known.
[[nodiscard]] std::optional<std::filesystem::path> ocr_cache_folder(framework::App& app);

// "v2-e71fa2190541574b-3" for the three bytes abc.
[[nodiscard]] std::string ocr_cache_key(std::string_view picture);
// The entry's file name: the key and ".json", or with a focus
// "-at-12.3-45.0.json" (each coordinate's exact value rounded to a tenth,
// halves to even).
[[nodiscard]] std::string ocr_cache_entry_name(std::string_view picture, const std::optional<Focus>& focus);
[[nodiscard]] std::filesystem::path ocr_cache_entry_path(const std::filesystem::path& folder, std::string_view picture,
                                                         const std::optional<Focus>& focus);

// The entry's lines when every area of its "trimmed_by" is one of `areas`
// (an entry trimmed by no area always serves); nothing for a missing or
// unreadable entry or one trimmed by other areas. A served entry's last-write
// time is set to `clock`'s wall time (a failure is ignored).
[[nodiscard]] std::optional<std::vector<OcrLine>> load_cached_lines(
    const std::filesystem::path& entry, std::span<const Area> areas, const platform::Clock& clock,
    library::FileSystem& fs = library::default_file_system());

// Writes the entry in place (no temporary file), creating the folder first.
void store_cached_lines(const std::filesystem::path& folder, const std::filesystem::path& entry,
                        std::span<const OcrLine> lines, std::span<const Area> areas,
                        library::FileSystem& fs = library::default_file_system());

// Deletes the files of the folder not written or served for more than 30
// days by `clock`'s wall time (exactly 30 days survives, a time in the future
// too), or every file when `all`; subfolders stay.
void prune_ocr_cache(const std::filesystem::path& folder, bool all, const platform::Clock& clock,
                     library::FileSystem& fs = library::default_file_system());

// Deletes every entry of the picture, with or without a focus: for pictures
// whose text must no longer be readable (blur burned in, guide in the bin).
void remove_cached_readings(const std::filesystem::path& folder, std::string_view picture,
                            library::FileSystem& fs = library::default_file_system());
// The same for a picture file; a file that cannot be read, or is larger than
// kOcrPictureLimit, has no entries to delete.
void remove_cached_readings_of_file(const std::filesystem::path& folder, const std::filesystem::path& picture_file,
                                    library::FileSystem& fs = library::default_file_system());
// The same for many files (a guide's pictures and thumbnails): each is read
// in turn, at most `limit` + 1 bytes of it (a larger file has no readings),
// and the folder is listed once, whatever the number of files.
void remove_cached_readings_of_files(const std::filesystem::path& folder,
                                     std::span<const std::filesystem::path> picture_files,
                                     library::FileSystem& fs = library::default_file_system(),
                                     std::uint64_t limit = kOcrPictureLimit);
// A picture file with its size as its folder's listing gave it.
struct SizedFile {
    std::filesystem::path file;
    std::uint64_t size = 0;
};
// remove_cached_readings_of_files for files of known sizes: the folder is
// listed first, and only a file whose size some entry's key carries is read
// (side by side with others, unless it is large).
void remove_cached_readings_of_sized_files(const std::filesystem::path& folder,
                                           std::span<const SizedFile> picture_files,
                                           library::FileSystem& fs = library::default_file_system(),
                                           std::uint64_t limit = kOcrPictureLimit);
// Deletes the entries whose names belong to one of these keys.
void remove_cached_readings_of_keys(const std::filesystem::path& folder, const base::KeyedSet<>& keys,
                                    library::FileSystem& fs = library::default_file_system());

// What the burn-in calls before it deletes an original picture or
// thumbnail: every reading of that file is forgotten, so that text the blur
// now hides does not stay readable in the cache. Does nothing while the
// app-data folder is not known.
[[nodiscard]] library::BeforeOriginalDeleted forget_cached_readings(framework::App& app);

// The compact JSON text of the lines, as privacy_ocr answers them.
[[nodiscard]] std::string ocr_lines_json(std::span<const OcrLine> lines);

// Command privacy_clear_ocr_cache: deletes every entry; always answers null.
void privacy_clear_ocr_cache(framework::Invoke& call);

}  // namespace pavix::app

namespace pavix::json {

// {"text", "x", "y", "w", "h"}, all required; numbers as 32-bit floats.
template <>
struct Codec<capture::OcrWord> {
    static Read<capture::OcrWord> read(const Value& value);
    static void write(Writer& writer, const capture::OcrWord& word);
};

// {"words": [OcrWord…]}, required.
template <>
struct Codec<capture::OcrLine> {
    static Read<capture::OcrLine> read(const Value& value);
    static void write(Writer& writer, const capture::OcrLine& line);
};

}  // namespace pavix::json
