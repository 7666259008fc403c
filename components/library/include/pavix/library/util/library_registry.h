#pragma once
// The list of the user's libraries, "libraries.json" in the app-data folder,
// and the marker that gives each library folder its id.
//
// "libraries.json" is one object: {"formatVersion": 1, "defaultId": …,
// "libraries": [{"id", "name", "path"}, …]}, members in this order,
// libraries in the order they were added. Every change is made on a copy of
// the registry, written atomically, and only then replaces the caller's
// registry: a failed write leaves both the file and the registry in memory as
// they were (folders and markers made on the way stay).
//
// Not thread-safe: the application runs every registry operation under the
// LibraryService mutex, file writes included.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"
#include "pavix/platform/clock.h"

namespace pavix::library {

inline constexpr std::string_view kLibraryRegistryFileName = "libraries.json";
// The name of the library a first run (or a repair) creates.
inline constexpr std::string_view kFirstLibraryName = "My guides";
inline constexpr std::size_t kMaxLibraryNameCharacters = 120;

struct LibraryEntry {
    std::string id;    // "id": normally the 32 hex digits of the folder's marker
    std::string name;  // "name": trimmed, 1 to 120 characters
    Path path;         // "path": the folder exactly as it was registered

    friend bool operator==(const LibraryEntry&, const LibraryEntry&) = default;
};

struct LibraryRegistry {
    Path file;  // the "libraries.json" it was loaded from and is written to
    std::string default_id;
    std::vector<LibraryEntry> entries;

    friend bool operator==(const LibraryRegistry&, const LibraryRegistry&) = default;
};

// Loads "libraries.json" from the app-data folder (created when missing).
// A missing file starts the list afresh: one library "My guides" at the
// default library folder, which gets its "guides" folder and marker. A file
// that is no valid registry, or whose default is not listed, is renamed
// "libraries.json.damaged-<milliseconds since 1970>" (logged as a warning)
// and replaced the same way; nothing of it is carried over. NewerFormat for a
// "formatVersion" of 2 or more (the file stays untouched); Storage when a
// folder cannot be made or the file cannot be read, set aside or written.
[[nodiscard]] std::expected<LibraryRegistry, LibraryError> load_library_registry(
    const Path& app_data_folder, const Path& default_library_folder, FileSystem& fs = default_file_system(),
    const platform::Clock& clock = platform::system_clock());

// The registry with the one library "My guides" at the default folder, its
// default; written to `registry_file` before it is answered.
[[nodiscard]] std::expected<LibraryRegistry, LibraryError> create_first_registry(
    const Path& registry_file, const Path& default_library_folder, FileSystem& fs = default_file_system());

// Replaces the registry's file atomically ("formatVersion" 1). Storage on failure.
[[nodiscard]] std::expected<void, LibraryError> write_library_registry(const LibraryRegistry& registry,
                                                                       FileSystem& fs = default_file_system());

// The file's text: pretty JSON, members in the order above.
[[nodiscard]] std::string library_registry_json(const LibraryRegistry& registry);

// InvalidId ("library") for a malformed id; LibraryNotFound when no entry has it.
[[nodiscard]] std::expected<LibraryEntry, LibraryError> find_library_entry(const LibraryRegistry& registry,
                                                                           std::string_view id);

// Registers a folder under a trimmed name: Invalid for a bad name or for a
// folder that is not an absolute path on this PC; LibraryExists when a listed
// library is the same folder. The folder, its "guides" and a marker are made
// when missing; the library takes the marker's id, or a fresh one when a
// listed library already has that id. Answers the new entry (its path as
// passed in); the default is unchanged.
[[nodiscard]] std::expected<LibraryEntry, LibraryError> add_library(LibraryRegistry& registry, std::string_view name,
                                                                    const Path& folder,
                                                                    FileSystem& fs = default_file_system());

// Takes a library off the list; its folder stays untouched. InvalidId,
// LibraryNotFound, or DefaultLibrary for the default.
[[nodiscard]] std::expected<void, LibraryError> remove_library(LibraryRegistry& registry, std::string_view id,
                                                               FileSystem& fs = default_file_system());

// Gives a library a new (trimmed) name; the marker keeps the old one. The
// name is checked before the id.
[[nodiscard]] std::expected<LibraryEntry, LibraryError> rename_library(LibraryRegistry& registry, std::string_view id,
                                                                       std::string_view name,
                                                                       FileSystem& fs = default_file_system());

// Makes a library the default, after making sure its folder, "guides" and
// marker exist (a folder deleted meanwhile is made again); when that fails
// the default stays as it was.
[[nodiscard]] std::expected<LibraryEntry, LibraryError> set_default_library(LibraryRegistry& registry,
                                                                            std::string_view id,
                                                                            FileSystem& fs = default_file_system());

// The name trimmed of Unicode White_Space; Invalid "Enter a library name of 1
// to 120 characters." unless 1 to 120 code points remain.
[[nodiscard]] std::expected<std::string, LibraryError> validate_library_name(std::string_view name);

// The text two folder paths are compared by when one of them does not exist:
// decoded lossily, trailing "\" and "/" removed, "/" made "\", lower-cased
// (full Unicode mapping). "C:\Guides\" and "c:/guides" both give "c:\guides".
[[nodiscard]] std::string library_path_key(const Path& folder);

// The library id of a folder: makes "guides" in it (with missing parents),
// then answers the "id" of its ".zuvrak-library.json" when that is a valid
// id. Otherwise it creates the marker {formatVersion 1, id, name} with a
// fresh id, never replacing a file: when one appears meanwhile (another PC
// registering the same folder), its id is answered if valid, else the fresh
// one. A marker that is there but unusable is left as it is. Storage when a
// folder or the marker cannot be made.
[[nodiscard]] std::expected<std::string, LibraryError> ensure_library_marker(const Path& folder, std::string_view name,
                                                                             FileSystem& fs = default_file_system());

// The path as text, with what is not UTF-8 replaced by U+FFFD.
[[nodiscard]] std::string path_text(const Path& path);

}  // namespace pavix::library
