#pragma once
// Reading and writing the library's JSON files. Every file is read within a
// size limit tested before anything is read (and again while reading, so a
// file that grows meanwhile cannot slip past it), and written pretty-printed
// through the atomic or create-new writer.

#include <cstdint>
#include <expected>

#include "pavix/json/parse.h"
#include "pavix/json/value.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"

namespace pavix::library {

// Guide and step documents and every other file read by read_json_file.
inline constexpr std::uint64_t kJsonFileLimit = 16'777'216;
// Side files ("password-lock.json", "history.json").
inline constexpr std::uint64_t kSmallJsonFileLimit = 262'144;

// One JSON text: white space around the value only ("trailing characters"
// otherwise), at most 127 nested levels, errors with line and column.
using json::parse_json_value;

// The JSON value of a file of at most kJsonFileLimit bytes (links followed).
// Storage when the file cannot be queried or read or is too large ("file too
// large for a guide"); Damaged when it is not one JSON text.
[[nodiscard]] std::expected<json::Value, LibraryError> read_json_file(const Path& path,
                                                                      FileSystem& fs = default_file_system());

// read_json_file of a file whose size (links followed) was just queried: the
// size test takes `size` instead of querying the file again.
[[nodiscard]] std::expected<json::Value, LibraryError> read_json_file_of_size(const Path& path, std::uint64_t size,
                                                                              FileSystem& fs = default_file_system());

// The JSON value of a file of at most kSmallJsonFileLimit bytes; null for
// every failure (missing, too large, unreadable, not JSON), with nothing
// logged. A file holding null reads the same.
[[nodiscard]] json::Value read_small_json_file(const Path& path, FileSystem& fs = default_file_system());

// The value in its pretty text form, replacing `target` atomically
// (write_file_atomically). Storage when writing fails.
[[nodiscard]] std::expected<void, LibraryError> write_json_atomically(const Path& target, const json::Value& value,
                                                                      FileSystem& fs = default_file_system());

// write_json_atomically for a file read back within `limit` bytes: a text
// longer than that is refused with Storage "file too large for a guide" and
// the file is left as it was, since it could never be read back.
[[nodiscard]] std::expected<void, LibraryError> write_json_atomically_within(const Path& target,
                                                                             const json::Value& value,
                                                                             std::uint64_t limit,
                                                                             FileSystem& fs = default_file_system());

// The pretty text form of a guide or step document, to be written in place
// of the stored one. Storage "file too large for a guide" when it has more
// than `limit` bytes: read_json_file could never read it back.
[[nodiscard]] std::expected<std::string, LibraryError> guide_document_text(const json::Value& value,
                                                                           std::uint64_t limit = kJsonFileLimit);

// The value in its pretty text form as a new file (write_new_library_file).
// Storage when writing fails, already_exists included.
[[nodiscard]] std::expected<void, LibraryError> write_json_new_file(const Path& path, const json::Value& value,
                                                                    FileSystem& fs = default_file_system());

}  // namespace pavix::library
