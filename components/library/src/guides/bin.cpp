#include "pavix/library/guides/bin.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <utility>

#include "pavix/base/try.h"
#include "pavix/base/utf.h"
#include "pavix/json/value.h"
#include "pavix/library/guides/after_commit.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/guides/stale_cleanup.h"
#include "pavix/library/json_files.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/util/unique_suffix.h"

namespace pavix::library {

namespace {

using namespace std::chrono;

// A UTC instant as whole seconds and the nanoseconds within, so that the
// years -9999 to 9999 all fit (nanoseconds alone would not).
using Instant = std::pair<std::int64_t, std::int64_t>;

Instant instant_of(const DateTime& utc) {
    return {utc.local.time_since_epoch().count() - duration_cast<seconds>(utc.offset).count(), utc.nanosecond};
}

Instant instant_of(system_clock::time_point time) {
    const auto whole = floor<seconds>(time);
    return {whole.time_since_epoch().count(), duration_cast<nanoseconds>(time - whole).count()};
}

std::int64_t milliseconds_since_1970(system_clock::time_point time) {
    return floor<milliseconds>(time.time_since_epoch()).count();
}

// Reads exactly `count` decimal digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t count) {
    if (pos + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return value;
}

bool expect(std::string_view text, std::size_t& pos, std::string_view choices) {
    if (pos >= text.size() || choices.find(text[pos]) == std::string_view::npos) return false;
    ++pos;
    return true;
}

// "deletedAt" rebuilt from a trash id that ends in "-<milliseconds>".
std::string deleted_at_from_trash_id(std::string_view trash_id) {
    const std::size_t dash = trash_id.rfind('-');
    if (dash == std::string_view::npos) return {};
    std::string_view number = trash_id.substr(dash + 1);
    if (number.starts_with('+')) number.remove_prefix(1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) return {};
    std::int64_t milliseconds_value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), milliseconds_value);
    if (error != std::errc() || end != number.data() + number.size()) return {};
    const DateTime time = DateTime::from_utc(sys_seconds(seconds(milliseconds_value / 1000)),
                                             static_cast<std::uint32_t>(milliseconds_value % 1000) * 1'000'000);
    auto text = format_timestamp(time);  // fails beyond the year 9999
    return text ? std::move(*text) : std::string();
}

std::string trash_id_for(const Path& bin, std::string_view guide_id, system_clock::time_point now, FileSystem& fs) {
    std::string id = fmt::format("{}-{}", guide_id, milliseconds_since_1970(now));
    if (is_valid_id(id) && !fs.symlink_metadata(bin / id)) return id;
    return unique_temp_suffix();
}

std::string title_of(const Path& guide_json, FileSystem& fs) {
    if (auto document = read_json_file(guide_json, fs)) {
        if (const std::string* title = (*document)["title"].as_string()) return *title;
    }
    return std::string(kUntitledGuide);
}

std::expected<void, LibraryError> write_trashed_record(const Path& entry_folder, const BinEntry& entry,
                                                       FileSystem& fs) {
    const json::Value record = json::Object{
        {"deletedAt", entry.deleted_at}, {"formatVersion", 1},        {"guideId", entry.guide_id},
        {"title", entry.title},          {"trashId", entry.trash_id},
    };
    return write_json_atomically(entry_folder / std::string(kTrashedRecordFile), record, fs);
}

// The entry of that trash id, or why there is none.
std::expected<BinEntry, LibraryError> find_bin_entry(const Path& library_root, std::string_view trash_id,
                                                     FileSystem& fs) {
    if (!is_valid_id(trash_id)) return std::unexpected(LibraryError::invalid_id("bin entry"));
    auto entry = read_bin_entry(bin_folder(library_root) / std::string(trash_id), trash_id, fs);
    if (!entry) return std::unexpected(LibraryError::trash_not_found());
    return std::move(*entry);
}

}  // namespace

Path bin_folder(const Path& library_root) { return library_root / ".trash"; }

std::string timestamp_of(system_clock::time_point time) {
    const auto whole = floor<seconds>(time);
    const auto nanos = duration_cast<nanoseconds>(time - whole).count();
    auto text = format_timestamp(DateTime::from_utc(whole, static_cast<std::uint32_t>(nanos)));
    return text ? std::move(*text) : std::string();
}

std::optional<DateTime> parse_timestamp(std::string_view text) {
    std::size_t pos = 0;
    const auto year_number = digits(text, pos, 4);
    if (!year_number || !expect(text, pos, "-")) return std::nullopt;
    const auto month_number = digits(text, pos, 2);
    if (!month_number || !expect(text, pos, "-")) return std::nullopt;
    const auto day_number = digits(text, pos, 2);
    if (!day_number || !expect(text, pos, "Tt ")) return std::nullopt;
    const auto hour = digits(text, pos, 2);
    if (!hour || !expect(text, pos, ":")) return std::nullopt;
    const auto minute = digits(text, pos, 2);
    if (!minute || !expect(text, pos, ":")) return std::nullopt;
    const auto second = digits(text, pos, 2);
    if (!second) return std::nullopt;

    std::uint32_t nanosecond = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        const std::size_t first = pos;
        std::uint32_t scale = 100'000'000;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            nanosecond += static_cast<std::uint32_t>(text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == first) return std::nullopt;
    }

    int offset_minutes = 0;
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        const auto offset_hours = digits(text, pos, 2);
        if (!offset_hours || !expect(text, pos, ":")) return std::nullopt;
        const auto offset_mins = digits(text, pos, 2);
        if (!offset_mins || *offset_hours > 23 || *offset_mins > 59) return std::nullopt;
        offset_minutes = sign * (*offset_hours * 60 + *offset_mins);
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;

    const year_month_day date{year{*year_number}, month{static_cast<unsigned>(*month_number)},
                              day{static_cast<unsigned>(*day_number)}};
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    // A leap second (":60") reads as the first moment of the next minute.
    const auto local = sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second);
    const sys_seconds utc = local - minutes(offset_minutes);
    const year utc_year = year_month_day(floor<days>(utc)).year();
    if (utc_year < year{-9999} || utc_year > year{9999}) return std::nullopt;
    return DateTime::from_utc(utc, nanosecond);
}

std::optional<BinEntry> read_bin_entry(const Path& entry_folder, std::string_view trash_id, FileSystem& fs) {
    const auto trashed = read_json_file(entry_folder / kTrashedRecordFile, fs);
    const auto guide = read_json_file(entry_folder / "guide.json", fs);
    if (!guide) return std::nullopt;
    const std::string* guide_id = (*guide)["id"].as_string();
    if (!guide->is_object() || guide_id == nullptr || !is_valid_id(*guide_id)) return std::nullopt;

    BinEntry entry{.trash_id = std::string(trash_id), .guide_id = *guide_id, .title = {}, .deleted_at = {}};
    const json::Value& record = trashed ? *trashed : json::null_value();
    if (const std::string* stored = record["deletedAt"].as_string(); stored != nullptr && parse_timestamp(*stored)) {
        entry.deleted_at = *stored;
    } else {
        entry.deleted_at = deleted_at_from_trash_id(trash_id);
    }
    if (const std::string* title = record["title"].as_string()) {
        entry.title = *title;
    } else if (const std::string* guide_title = (*guide)["title"].as_string()) {
        entry.title = *guide_title;
    } else {
        entry.title = std::string(kUntitledGuide);
    }
    return entry;
}

std::expected<BinEntry, LibraryError> trash_guide(const Path& library_root, std::string_view guide_id, FileSystem& fs,
                                                  const platform::Clock& clock) {
    const Path guide_folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    std::string title = title_of(guide_folder / "guide.json", fs);
    const Path bin = bin_folder(library_root);
    PAVIX_TRY(fs.create_folder_all(bin));
    std::string trash_id = trash_id_for(bin, guide_id, clock.system_now(), fs);
    const Path entry_folder = bin / trash_id;
    PAVIX_TRY(fs.rename_no_replace(guide_folder, entry_folder));

    // The guide is in the bin from here on; what follows only tidies it up
    // (and the clean-up does it when this is cut short).
    (void)fs.remove_file(entry_folder / "password-lock.json");
    (void)fs.remove_file(entry_folder / ".lock");
    (void)fs.remove_file(entry_folder / std::string(kMoveOutFile));
    BinEntry entry{.trash_id = std::move(trash_id),
                   .guide_id = std::string(guide_id),
                   .title = std::move(title),
                   .deleted_at = timestamp_of(clock.system_now())};
    (void)write_trashed_record(entry_folder, entry, fs);
    return entry;
}

void tidy_bin_entry(const Path& entry_folder, std::string_view trash_id, FileSystem& fs, const platform::Clock& clock) {
    auto names = fs.list_folder_names(entry_folder);
    if (!names) return;
    bool recorded = false;
    for (const auto& name : *names) {
        if (!name) continue;
        if (name->name == kTrashedRecordFile) {
            recorded = true;
        } else if (name->name == "password-lock.json" || name->name == ".lock" || name->name == kAfterCommitFile ||
                   name->name == kMoveOutFile) {
            (void)fs.remove_file(entry_folder / name->name);
        }
    }
    if (recorded) return;
    auto entry = read_bin_entry(entry_folder, trash_id, fs);
    if (!entry) return;
    if (entry->deleted_at.empty()) entry->deleted_at = timestamp_of(clock.system_now());
    (void)write_trashed_record(entry_folder, *entry, fs);
}

std::expected<std::vector<BinEntry>, LibraryError> list_bin(const Path& library_root, FileSystem& fs,
                                                            const platform::Clock& clock) {
    const Path bin = bin_folder(library_root);
    auto listing = fs.list_folder(bin);
    if (!listing) {
        if (listing.error().kind() == IoErrorKind::not_found) return std::vector<BinEntry>{};
        return std::unexpected(LibraryError(listing.error()));
    }
    const Instant cutoff = instant_of(clock.system_now() - kBinKeepsFor);
    std::vector<BinEntry> entries;
    for (const auto& listed : *listing) {
        if (!listed || listed->kind != FileKind::folder || !is_valid_id(listed->name)) continue;
        const Path folder = bin / listed->name;
        auto entry = read_bin_entry(folder, listed->name, fs);
        if (!entry) continue;
        if (const auto deleted = parse_timestamp(entry->deleted_at); deleted && instant_of(*deleted) < cutoff) {
            (void)delete_folder_whole(folder, fs);  // another PC may be ageing it at the same moment
            continue;
        }
        entries.push_back(std::move(*entry));
    }
    sort_bin_entries(entries);
    return entries;
}

std::expected<void, LibraryError> delete_bin_entry(const Path& library_root, std::string_view trash_id,
                                                   FileSystem& fs) {
    const BinEntry entry = PAVIX_TRY(find_bin_entry(library_root, trash_id, fs));
    PAVIX_TRY(delete_folder_whole(bin_folder(library_root) / entry.trash_id, fs));
    return {};
}

std::expected<std::size_t, LibraryError> empty_bin(const Path& library_root, FileSystem& fs,
                                                   const platform::Clock& clock) {
    const std::vector<BinEntry> entries = PAVIX_TRY(list_bin(library_root, fs, clock));
    std::size_t deleted = 0;
    std::optional<LibraryError> first_failure;
    for (const BinEntry& entry : entries) {
        if (auto done = delete_bin_entry(library_root, entry.trash_id, fs)) {
            ++deleted;
        } else if (!first_failure) {
            first_failure = std::move(done.error());
        }
    }
    if (first_failure) return std::unexpected(std::move(*first_failure));
    return deleted;
}

std::expected<GuideSummary, LibraryError> restore_from_bin(const Path& library_root, std::string_view trash_id,
                                                           FileSystem& fs) {
    const BinEntry entry = PAVIX_TRY(find_bin_entry(library_root, trash_id, fs));
    const Path guides = guides_folder(library_root);
    const Path target = guides / entry.guide_id;
    if (fs.symlink_metadata(target)) return std::unexpected(LibraryError::guide_exists());
    PAVIX_TRY(fs.create_folder_all(guides));
    if (auto moved = fs.rename_no_replace(bin_folder(library_root) / entry.trash_id, target); !moved) {
        // A guide of that id was made between the test and the move.
        if (moved.error().kind() == IoErrorKind::already_exists) return std::unexpected(LibraryError::guide_exists());
        return std::unexpected(LibraryError(moved.error()));
    }
    (void)fs.remove_file(target / std::string(kTrashedRecordFile));  // or by the clean-up, when cut short
    return guide_summary_cached(library_root, entry.guide_id, fs);
}

}  // namespace pavix::library
