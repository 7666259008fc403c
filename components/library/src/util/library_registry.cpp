#include "pavix/library/util/library_registry.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "pavix/base/try.h"
#include "pavix/base/utf.h"
#include "pavix/json/record.h"
#include "pavix/json/write.h"
#include "pavix/library/fs/atomic_write.h"
#include "pavix/library/json_files.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/util/library_marker.h"
#include "pavix/library/util/unique_suffix.h"
#include "pavix/library/util/windows_path.h"
#include "pavix/platform/log.h"
#include "pavix/text/unicode.h"
#include "util/same_folder.h"

namespace pavix::library {

namespace {

constexpr std::string_view kLogTarget = "library::registry";
constexpr std::uint32_t kRegistryFormatVersion = 1;

// "libraries.json" as read: every member required, others skipped.
struct EntryRecord {
    std::string id;
    std::string name;
    std::string path;
};

struct RegistryFile {
    std::uint32_t format_version = 0;
    std::string default_id;
    std::vector<EntryRecord> libraries;
};

const json::Record<EntryRecord>& json_record(std::type_identity<EntryRecord>) {
    static const json::Record<EntryRecord> record("LibraryEntry", {
                                                                      json::member("id", &EntryRecord::id),
                                                                      json::member("name", &EntryRecord::name),
                                                                      json::member("path", &EntryRecord::path),
                                                                  });
    return record;
}

const json::Record<RegistryFile>& json_record(std::type_identity<RegistryFile>) {
    static const json::Record<RegistryFile> record("RegistryFile",
                                                   {
                                                       json::member("formatVersion", &RegistryFile::format_version),
                                                       json::member("defaultId", &RegistryFile::default_id),
                                                       json::member("libraries", &RegistryFile::libraries),
                                                   });
    return record;
}

std::string pretty(const json::Value& value) {
    std::string text;
    json::write_json_value_pretty(value, text);
    return text;
}

const LibraryEntry* entry_with_id(const LibraryRegistry& registry, std::string_view id) {
    for (const LibraryEntry& entry : registry.entries) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

// Writes the changed copy, then makes it the registry: a failed write leaves
// the caller's registry as it was.
std::expected<void, LibraryError> commit(LibraryRegistry& registry, LibraryRegistry changed, FileSystem& fs) {
    PAVIX_TRY(write_library_registry(changed, fs));
    registry = std::move(changed);
    return {};
}

std::expected<std::size_t, LibraryError> index_of_listed(const LibraryRegistry& registry, std::string_view id) {
    if (!is_valid_id(id)) return std::unexpected(LibraryError::invalid_id("library"));
    for (std::size_t i = 0; i < registry.entries.size(); ++i) {
        if (registry.entries[i].id == id) return i;
    }
    return std::unexpected(LibraryError::library_not_found());
}

bool same_library_folder(const Path& listed, const Path& added, FileSystem& fs) {
    if (const auto same = same_resolved_folder(listed, added, fs)) return *same;
    return library_path_key(listed) == library_path_key(added);
}

std::int64_t milliseconds_since_1970(const platform::Clock& clock) {
    using namespace std::chrono;
    return floor<milliseconds>(clock.system_now().time_since_epoch()).count();
}

// Renames a damaged "libraries.json" out of the way, never over an earlier
// damaged copy, and says so in the log.
std::expected<void, LibraryError> set_damaged_file_aside(const Path& file, std::string_view reason, FileSystem& fs,
                                                         const platform::Clock& clock) {
    Path aside = file;
    aside += fmt::format(".damaged-{}", milliseconds_since_1970(clock));
    PAVIX_TRY(fs.rename_no_replace(file, aside));
    platform::log(platform::LogLevel::warn, kLogTarget,
                  fmt::format("the library list was damaged ({}); it was set aside as {}", reason, path_text(aside)));
    return {};
}

// The id in the marker file, when it reads and carries a valid one.
std::optional<std::string> read_marker_id(const Path& marker, FileSystem& fs) {
    const auto value = read_json_file(marker, fs);
    if (!value) return std::nullopt;
    return library_marker_id(*value);
}

}  // namespace

std::string path_text(const Path& path) { return base::utf8_lossy(path.native()); }

std::expected<LibraryRegistry, LibraryError> load_library_registry(const Path& app_data_folder,
                                                                   const Path& default_library_folder, FileSystem& fs,
                                                                   const platform::Clock& clock) {
    PAVIX_TRY(fs.create_folder_all(app_data_folder));
    const Path file = app_data_folder / kLibraryRegistryFileName;
    auto text = fs.read_file(file, std::numeric_limits<std::uint64_t>::max());
    if (!text) {
        if (text.error().kind() == IoErrorKind::not_found) {
            return create_first_registry(file, default_library_folder, fs);
        }
        return std::unexpected(LibraryError(text.error()));
    }

    auto parsed = json_record(std::type_identity<RegistryFile>{}).read_text(*text);
    std::string damage;
    if (!parsed) {
        damage = parsed.error().to_string();
    } else if (parsed->format_version > kRegistryFormatVersion) {
        return std::unexpected(LibraryError::newer_format());
    } else {
        LibraryRegistry registry{.file = file, .default_id = std::move(parsed->default_id), .entries = {}};
        for (EntryRecord& entry : parsed->libraries) {
            registry.entries.push_back(
                {.id = std::move(entry.id), .name = std::move(entry.name), .path = Path(std::move(entry.path))});
        }
        if (entry_with_id(registry, registry.default_id) != nullptr) return registry;
        damage = "its default library is not listed";
    }
    PAVIX_TRY(set_damaged_file_aside(file, damage, fs, clock));
    return create_first_registry(file, default_library_folder, fs);
}

std::expected<LibraryRegistry, LibraryError> create_first_registry(const Path& registry_file,
                                                                   const Path& default_library_folder, FileSystem& fs) {
    std::string id = PAVIX_TRY(ensure_library_marker(default_library_folder, kFirstLibraryName, fs));
    LibraryRegistry registry{
        .file = registry_file,
        .default_id = id,
        .entries = {{.id = std::move(id), .name = std::string(kFirstLibraryName), .path = default_library_folder}},
    };
    PAVIX_TRY(write_library_registry(registry, fs));
    return registry;
}

std::string library_registry_json(const LibraryRegistry& registry) {
    std::string out;
    json::Writer w(out);
    w.begin_object();
    json::serialize_format_version_member(w, kRegistryFormatVersion);
    w.key("defaultId").string(registry.default_id);
    w.key("libraries").begin_array();
    for (const LibraryEntry& entry : registry.entries) {
        w.begin_object();
        w.key("id").string(entry.id);
        w.key("name").string(entry.name);
        w.key("path").string(path_text(entry.path));
        w.end_object();
    }
    w.end_array();
    w.end_object();
    return out;
}

std::expected<void, LibraryError> write_library_registry(const LibraryRegistry& registry, FileSystem& fs) {
    PAVIX_TRY(write_file_atomically(registry.file, bytes_of(library_registry_json(registry)), fs));
    return {};
}

std::expected<LibraryEntry, LibraryError> find_library_entry(const LibraryRegistry& registry, std::string_view id) {
    const std::size_t index = PAVIX_TRY(index_of_listed(registry, id));
    return registry.entries[index];
}

std::expected<LibraryEntry, LibraryError> add_library(LibraryRegistry& registry, std::string_view name,
                                                      const Path& folder, FileSystem& fs) {
    std::string trimmed = PAVIX_TRY(validate_library_name(name));
    if (!is_local_absolute_folder(folder)) {
        return std::unexpected(LibraryError::invalid(
            "Choose a folder on this PC (an absolute path such as C:\\Users\\you\\Documents\\Guides)."));
    }
    for (const LibraryEntry& listed : registry.entries) {
        if (same_library_folder(listed.path, folder, fs)) return std::unexpected(LibraryError::library_exists());
    }
    std::string id = PAVIX_TRY(ensure_library_marker(folder, trimmed, fs));
    // A copied folder, or two folders sharing one marker: the marker keeps
    // its id, the registry gets one of its own.
    if (entry_with_id(registry, id) != nullptr) id = unique_temp_suffix();

    LibraryEntry entry{.id = std::move(id), .name = std::move(trimmed), .path = folder};
    LibraryRegistry changed = registry;
    changed.entries.push_back(entry);
    PAVIX_TRY(commit(registry, std::move(changed), fs));
    return entry;
}

std::expected<void, LibraryError> remove_library(LibraryRegistry& registry, std::string_view id, FileSystem& fs) {
    const std::size_t index = PAVIX_TRY(index_of_listed(registry, id));
    if (registry.entries[index].id == registry.default_id) return std::unexpected(LibraryError::default_library());
    LibraryRegistry changed = registry;
    changed.entries.erase(changed.entries.begin() + static_cast<std::ptrdiff_t>(index));
    return commit(registry, std::move(changed), fs);
}

std::expected<LibraryEntry, LibraryError> rename_library(LibraryRegistry& registry, std::string_view id,
                                                         std::string_view name, FileSystem& fs) {
    std::string trimmed = PAVIX_TRY(validate_library_name(name));
    const std::size_t index = PAVIX_TRY(index_of_listed(registry, id));
    LibraryRegistry changed = registry;
    changed.entries[index].name = std::move(trimmed);
    LibraryEntry renamed = changed.entries[index];
    PAVIX_TRY(commit(registry, std::move(changed), fs));
    return renamed;
}

std::expected<LibraryEntry, LibraryError> set_default_library(LibraryRegistry& registry, std::string_view id,
                                                              FileSystem& fs) {
    const std::size_t index = PAVIX_TRY(index_of_listed(registry, id));
    const LibraryEntry entry = registry.entries[index];
    (void)PAVIX_TRY(ensure_library_marker(entry.path, entry.name, fs));
    LibraryRegistry changed = registry;
    changed.default_id = entry.id;
    PAVIX_TRY(commit(registry, std::move(changed), fs));
    return entry;
}

std::expected<std::string, LibraryError> validate_library_name(std::string_view name) {
    const std::string_view trimmed = text::trim_white_space(name);
    const std::size_t characters = base::count_scalars(trimmed);
    if (characters == 0 || characters > kMaxLibraryNameCharacters) {
        return std::unexpected(LibraryError::invalid(
            fmt::format("Enter a library name of 1 to {} characters.", kMaxLibraryNameCharacters)));
    }
    return std::string(trimmed);
}

std::string library_path_key(const Path& folder) {
    std::string text = path_text(folder);
    while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return text::to_lower(text);
}

std::expected<std::string, LibraryError> ensure_library_marker(const Path& folder, std::string_view name,
                                                               FileSystem& fs) {
    PAVIX_TRY(fs.create_folder_all(folder / "guides"));
    const Path marker = library_marker_path(folder);
    if (auto id = read_marker_id(marker, fs)) return std::move(*id);

    std::string id = unique_temp_suffix();
    auto created = write_new_library_file(marker, bytes_of(pretty(library_marker_value(id, name))), fs);
    if (created) return id;
    if (created.error().kind() != IoErrorKind::already_exists) return std::unexpected(LibraryError(created.error()));
    // Another PC or process registered the folder between the reading and
    // the writing: its marker is the folder's id, so both end up with one.
    if (auto theirs = read_marker_id(marker, fs)) return std::move(*theirs);
    return id;
}

}  // namespace pavix::library
