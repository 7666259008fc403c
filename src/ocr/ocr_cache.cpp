#include "ocr/ocr_cache.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <optional>

#include "pavix/base/hash.h"
#include "pavix/framework/app.h"
#include "pavix/json/parse.h"
#include "pavix/json/record.h"
#include "pavix/json/writer.h"
#include "pavix/library/util/side_by_side.h"
#include "system/app_folder.h"

namespace pavix::json {

Read<capture::OcrWord> Codec<capture::OcrWord>::read(const Value& value) {
    static const Record<capture::OcrWord> record("OcrWord", {
                                                                member("text", &capture::OcrWord::text),
                                                                member("x", &capture::OcrWord::x),
                                                                member("y", &capture::OcrWord::y),
                                                                member("w", &capture::OcrWord::w),
                                                                member("h", &capture::OcrWord::h),
                                                            });
    return record.read(value);
}

void Codec<capture::OcrWord>::write(Writer& writer, const capture::OcrWord& word) {
    writer.begin_object();
    writer.key("text").string(word.text);
    writer.key("x").f32(word.x).key("y").f32(word.y).key("w").f32(word.w).key("h").f32(word.h);
    writer.end_object();
}

Read<capture::OcrLine> Codec<capture::OcrLine>::read(const Value& value) {
    static const Record<capture::OcrLine> record("OcrLine", {member("words", &capture::OcrLine::words)});
    return record.read(value);
}

void Codec<capture::OcrLine>::write(Writer& writer, const capture::OcrLine& line) {
    writer.begin_object().key("words");
    write_value(writer, line.words);
    writer.end_object();
}

}  // namespace pavix::json

namespace pavix::app {

namespace {

using std::filesystem::path;

constexpr std::string_view kCacheFolderName = "ocr";
constexpr std::string_view kKeyPrefix = "v2-";
constexpr std::size_t kHashDigits = 16;
// The most threads that hash pictures for the clean-up of a binned guide,
// how many pictures each hashes together, and the size from which a picture
// is hashed alone.
constexpr std::size_t kHashingThreads = 8;
constexpr std::size_t kHashedTogether = 4;
constexpr std::uint64_t kLargePicture = 8 * 1024 * 1024;

// FNV-1a 64 of each text, the texts hashed together: each hash's chain of
// multiplications waits on itself only, so up to four chains overlap.
std::vector<std::uint64_t> fnv1a64_together(std::span<const std::string_view> texts) {
    std::vector<std::uint64_t> hashes(texts.size(), base::kFnv1a64OffsetBasis);
    for (std::size_t first = 0; first < texts.size(); first += 4) {
        const std::size_t count = std::min<std::size_t>(4, texts.size() - first);
        std::size_t common = texts[first].size();
        for (std::size_t k = 1; k < count; ++k) common = std::min(common, texts[first + k].size());
        if (count == 4) {
            const auto* a = reinterpret_cast<const unsigned char*>(texts[first].data());
            const auto* b = reinterpret_cast<const unsigned char*>(texts[first + 1].data());
            const auto* c = reinterpret_cast<const unsigned char*>(texts[first + 2].data());
            const auto* d = reinterpret_cast<const unsigned char*>(texts[first + 3].data());
            std::uint64_t ha = hashes[first], hb = ha, hc = ha, hd = ha;
            for (std::size_t i = 0; i < common; ++i) {
                ha = (ha ^ a[i]) * base::kFnv1a64Prime;
                hb = (hb ^ b[i]) * base::kFnv1a64Prime;
                hc = (hc ^ c[i]) * base::kFnv1a64Prime;
                hd = (hd ^ d[i]) * base::kFnv1a64Prime;
            }
            hashes[first] = ha, hashes[first + 1] = hb, hashes[first + 2] = hc, hashes[first + 3] = hd;
        } else {
            common = 0;
        }
        for (std::size_t k = 0; k < count; ++k) {
            hashes[first + k] = base::fnv1a64(texts[first + k].substr(common), hashes[first + k]);
        }
    }
    return hashes;
}

std::string ocr_cache_key_of_hash(std::uint64_t hash, std::size_t length) {
    char digits[16];
    return fmt::format("{}{}-{}", kKeyPrefix, base::hex16(hash, digits), length);
}

// The key an entry's file name belongs to: "<key>.json" or "<key>-at-…",
// the key being the prefix, 16 characters, "-" and the decimal length.
// Nothing for any other name.
std::optional<std::string_view> key_of_entry_name(std::string_view name) {
    if (!name.starts_with(kKeyPrefix)) return std::nullopt;
    const std::size_t dash = kKeyPrefix.size() + kHashDigits;
    if (name.size() <= dash || name[dash] != '-') return std::nullopt;
    std::size_t end = dash + 1;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
    const std::string_view rest = name.substr(end);
    if (rest != ".json" && !rest.starts_with("-at-")) return std::nullopt;
    return name.substr(0, end);
}
// An entry holds words and four numbers each; anything larger is no entry.
constexpr std::uint64_t kEntryLimit = 16'777'216;
constexpr auto kUnusedFor = std::chrono::days(30);

// One entry file.
struct Cached {
    std::vector<OcrLine> lines;
    std::vector<Area> trimmed_by;
};

const json::Record<Cached>& json_record(std::type_identity<Cached>) {
    static const json::Record<Cached> record("Cached", {
                                                           json::member("lines", &Cached::lines),
                                                           json::member("trimmed_by", &Cached::trimmed_by),
                                                       });
    return record;
}

// A focus coordinate with one decimal: the float's exact value rounded to
// the nearest tenth, halves to even. The product with 10 is exact in a double
// (24 + 4 bits), and nearbyint rounds halves to even.
std::string tenths_text(float value) {
    const double tenths = std::nearbyint(static_cast<double>(value) * 10.0);
    const auto whole = static_cast<std::uint64_t>(std::fabs(tenths));
    return fmt::format("{}{}.{}", std::signbit(value) ? "-" : "", whole / 10, whole % 10);
}

std::optional<Cached> read_entry(const path& entry, library::FileSystem& fs) {
    auto text = fs.read_file(entry, kEntryLimit);
    if (!text || text->size() > kEntryLimit) return std::nullopt;
    auto value = json::parse_json_value_unique_keys(*text);
    if (!value) return std::nullopt;
    auto cached = json::read_value<Cached>(*value);
    if (!cached) return std::nullopt;
    return std::move(*cached);
}

bool serves(const Cached& cached, std::span<const Area> areas) {
    return std::ranges::all_of(cached.trimmed_by,
                               [&](const Area& used) { return std::ranges::find(areas, used) != areas.end(); });
}

// Sets the file's last-write time, leaving its other times: the file is
// opened for writing, never created or truncated.
void touch(const path& file, std::chrono::system_clock::time_point now) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(since_epoch / 1'000'000'000), static_cast<long>(since_epoch % 1'000'000'000)}};
    (void)::futimens(fd, times);
    ::close(fd);
}

// Creates or truncates the file and writes every byte; failures dropped.
void write_in_place(const path& file, std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    ::close(fd);
}

}  // namespace

const json::Record<Area>& json_record(std::type_identity<Area>) {
    static const json::Record<Area> record("Area", {
                                                       json::member("x", &Area::x),
                                                       json::member("y", &Area::y),
                                                       json::member("w", &Area::w),
                                                       json::member("h", &Area::h),
                                                   });
    return record;
}

const json::Record<Focus>& json_record(std::type_identity<Focus>) {
    static const json::Record<Focus> record("Focus", {json::member("x", &Focus::x), json::member("y", &Focus::y)});
    return record;
}

std::optional<path> ocr_cache_folder(framework::App& app) {
    auto folder = app_data_folder(app);
    if (!folder) return std::nullopt;
    return *folder / kCacheFolderName;
}

std::string ocr_cache_key(std::string_view picture) {
    return ocr_cache_key_of_hash(base::fnv1a64(picture), picture.size());
}

std::string ocr_cache_entry_name(std::string_view picture, const std::optional<Focus>& focus) {
    std::string name = ocr_cache_key(picture);
    if (focus) name += fmt::format("-at-{}-{}", tenths_text(focus->x), tenths_text(focus->y));
    return name + ".json";
}

path ocr_cache_entry_path(const path& folder, std::string_view picture, const std::optional<Focus>& focus) {
    return folder / ocr_cache_entry_name(picture, focus);
}

std::optional<std::vector<OcrLine>> load_cached_lines(const path& entry, std::span<const Area> areas,
                                                      const platform::Clock& clock, library::FileSystem& fs) {
    auto cached = read_entry(entry, fs);
    if (!cached || !serves(*cached, areas)) return std::nullopt;
    // Serving postpones the entry's expiry.
    touch(entry, clock.system_now());
    return std::move(cached->lines);
}

void store_cached_lines(const path& folder, const path& entry, std::span<const OcrLine> lines,
                        std::span<const Area> areas, library::FileSystem& fs) {
    (void)fs.create_folder_all(folder);  // on failure the write fails as well
    write_in_place(entry, json::compact_text([&](json::Writer& writer) {
                       writer.begin_object().key("lines").begin_array();
                       for (const OcrLine& line : lines) json::write_value(writer, line);
                       writer.end_array().key("trimmed_by").begin_array();
                       for (const Area& area : areas) json::write_value(writer, area);
                       writer.end_array().end_object();
                   }));
}

void prune_ocr_cache(const path& folder, bool all, const platform::Clock& clock, library::FileSystem& fs) {
    auto listing = fs.list_folder(folder);
    if (!listing) return;
    const auto now = clock.system_now();
    for (const auto& entry : *listing) {
        if (!entry || entry->kind == library::FileKind::folder) continue;
        if (all || now - entry->modified > kUnusedFor) (void)fs.remove_file(folder / entry->name);
    }
}

void remove_cached_readings(const path& folder, std::string_view picture, library::FileSystem& fs) {
    remove_cached_readings_of_keys(folder, {ocr_cache_key(picture)}, fs);
}

void remove_cached_readings_of_file(const path& folder, const path& picture_file, library::FileSystem& fs) {
    remove_cached_readings_of_files(folder, std::span(&picture_file, 1), fs);
}

void remove_cached_readings_of_files(const path& folder, std::span<const path> picture_files, library::FileSystem& fs,
                                     std::uint64_t limit) {
    std::vector<SizedFile> sized;
    for (const path& file : picture_files) {
        // A file that cannot be queried cannot be read either.
        if (const auto metadata = fs.metadata(file)) sized.push_back({file, metadata->size});
    }
    remove_cached_readings_of_sized_files(folder, sized, fs, limit);
}

void remove_cached_readings_of_sized_files(const path& folder, std::span<const SizedFile> picture_files,
                                           library::FileSystem& fs, std::uint64_t limit) {
    if (picture_files.empty()) return;
    // The folder first: a key ends in its picture's length, so a picture
    // whose length no entry's name carries has no entries, and is not read.
    auto listing = fs.list_folder_names(folder);
    if (!listing) return;
    std::vector<std::pair<std::string_view, std::string_view>> entries;  // name, key
    base::KeyedSet<std::string_view> lengths;
    for (const auto& entry : *listing) {
        if (!entry || entry->kind == library::FileKind::folder) continue;
        const auto key = key_of_entry_name(entry->name);
        if (!key) continue;
        entries.emplace_back(entry->name, *key);
        lengths.insert(key->substr(kKeyPrefix.size() + kHashDigits + 1));
    }
    std::vector<const SizedFile*> candidates;
    for (const SizedFile& file : picture_files) {
        if (file.size <= limit && lengths.contains(std::to_string(file.size))) candidates.push_back(&file);
    }
    if (candidates.empty()) return;

    // Hashing is the cost, and FNV-1a hashes one byte after another: the
    // pictures are read and hashed four at a time on each of several
    // threads, the four hashes stepping together so that their
    // multiplications overlap. A large picture is hashed alone, so that few
    // are held at once. At most one byte past the limit is read: enough to
    // tell that a file grown meanwhile has no entries.
    std::vector<std::optional<std::string>> keys(candidates.size());
    std::vector<std::vector<std::size_t>> batches;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (candidates[i]->size > kLargePicture || batches.empty() || batches.back().size() == kHashedTogether ||
            candidates[batches.back().front()]->size > kLargePicture) {
            batches.emplace_back();
        }
        batches.back().push_back(i);
    }
    const auto key_batch = [&](std::size_t b) {
        std::vector<std::string> bytes;
        std::vector<std::size_t> read;
        for (const std::size_t i : batches[b]) {
            auto content = fs.read_file(candidates[i]->file, limit);
            if (!content || content->size() > limit) continue;
            bytes.push_back(std::move(*content));
            read.push_back(i);
        }
        const std::vector<std::string_view> texts(bytes.begin(), bytes.end());
        const std::vector<std::uint64_t> hashes = fnv1a64_together(texts);
        for (std::size_t k = 0; k < read.size(); ++k) keys[read[k]] = ocr_cache_key_of_hash(hashes[k], texts[k].size());
        return true;
    };
    library::for_each_side_by_side(batches.size(), library::threads_for(batches.size(), kHashingThreads, 1),
                                   "zuvrak-ocr-keys", key_batch);

    base::KeyedSet<std::string_view> found;
    for (const auto& key : keys) {
        if (key) found.insert(*key);
    }
    for (const auto& [name, key] : entries) {
        if (found.contains(key)) (void)fs.remove_file(folder / name);
    }
}

void remove_cached_readings_of_keys(const path& folder, const base::KeyedSet<>& keys, library::FileSystem& fs) {
    if (keys.empty()) return;
    auto listing = fs.list_folder_names(folder);
    if (!listing) return;
    for (const auto& entry : *listing) {
        if (!entry || entry->kind == library::FileKind::folder) continue;
        if (const auto key = key_of_entry_name(entry->name); key && keys.contains(*key))
            (void)fs.remove_file(folder / entry->name);
    }
}

library::BeforeOriginalDeleted forget_cached_readings(framework::App& app) {
    return [folder = ocr_cache_folder(app)](const path& file) {
        if (folder) remove_cached_readings_of_file(*folder, file);
    };
}

std::string ocr_lines_json(std::span<const OcrLine> lines) {
    return json::compact_text([&](json::Writer& writer) {
        writer.begin_array();
        for (const OcrLine& line : lines) json::write_value(writer, line);
        writer.end_array();
    });
}

void privacy_clear_ocr_cache(framework::Invoke& call) {
    if (auto folder = ocr_cache_folder(*call.app)) prune_ocr_cache(*folder, true, platform::system_clock());
    call.responder.resolve(json::Value());
}

}  // namespace pavix::app
