#pragma once
// The write path for an existing guide's document and its step files.
//
// The store checks the documents' id and "formatVersion" (only 1 is written),
// then the typed document checks that a guide passes when it is read to be
// copied or packaged, so nothing is stored that cannot be read back. Before
// replacing a stored file it carries over the members of that file that this
// version of the program does not know, so that saving a guide written by a
// newer version loses nothing the newer version added. The edit lock is the
// caller's business.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "pavix/json/value.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"

namespace pavix::library {

// The members of guide.json and of a step file that this version knows.
[[nodiscard]] std::span<const std::string_view> known_guide_members();
[[nodiscard]] std::span<const std::string_view> known_step_members();

// At most this many unknown members are carried over, within this many bytes
// of compact JSON (the braces included).
inline constexpr std::size_t kMaxCarriedMembers = 32;
inline constexpr std::size_t kMaxCarriedBytes = 1'048'576;

// Replaces guide.json of an existing guide. Fails with the errors of
// resolve_guide_folder; Invalid "The guide's id doesn't match the guide being
// saved." when the value is no object or its "id" is not `guide_id`; then the
// formatVersion check (NewerFormat, or Invalid "The guide has no valid
// formatVersion."); then check_guide_document; Storage "file too large for a
// guide" when the document
// written would exceed kJsonFileLimit bytes; Storage when writing fails.
[[nodiscard]] std::expected<void, LibraryError> save_guide_json(const Path& library_root, std::string_view guide_id,
                                                                const json::Value& guide,
                                                                FileSystem& fs = default_file_system());

// Creates or replaces "<step id>.json" in the guide's "steps" folder (made
// when missing). Fails with the errors of resolve_guide_folder; InvalidId
// ("step") when the value is no object or its "id" breaks the id rule; then
// the formatVersion check with "step"; then check_step_document; Storage
// "file too large for a guide"
// for a document over kJsonFileLimit bytes (nothing written, no folder made);
// Storage when the folder cannot be made or writing fails.
[[nodiscard]] std::expected<void, LibraryError> save_step_json(const Path& library_root, std::string_view guide_id,
                                                               const json::Value& step,
                                                               FileSystem& fs = default_file_system());

// The value to write over `stored_file`: `value` plus every member of the
// stored object that is neither known nor set by `value`, as stored — unless
// there are more than kMaxCarriedMembers of them or they exceed
// kMaxCarriedBytes, in which case none is carried. Any problem with the stored
// file (missing, too large, not JSON, not an object) gives `value` unchanged.
[[nodiscard]] json::Value carry_over_unknown_fields(const Path& stored_file, const json::Value& value,
                                                    std::span<const std::string_view> known_members,
                                                    FileSystem& fs = default_file_system());
// The same for a stored document already in memory: `value` unchanged when
// `stored` is no object.
[[nodiscard]] json::Value carry_over_unknown_members(const json::Value& stored, const json::Value& value,
                                                     std::span<const std::string_view> known_members);

// Whether a guide's or step's document may be written by this version:
// NewerFormat for a "formatVersion" of 2 or more, Invalid "The {} has no
// valid formatVersion." (with `what`, "guide" or "step") unless it is the
// integer 1.
[[nodiscard]] std::expected<void, LibraryError> check_format_version(const json::Value& document,
                                                                     std::string_view what);

// A stored document this version may use: read_json_file's value, then
// check_format_version with `what` ("guide", "version").
[[nodiscard]] std::expected<json::Value, LibraryError> read_checked_document(const Path& file, std::string_view what,
                                                                             FileSystem& fs = default_file_system());

// The typed document checks of a guide's or a step's document, for a
// document about to be stored: Invalid "This change can't be saved because
// {}." with the check's message, which names the field and its limit
// ("guide.json: the title is longer than 300 characters", "step s1 has more
// than 200 annotations").
[[nodiscard]] std::expected<void, LibraryError> check_guide_document(const json::Value& guide);
[[nodiscard]] std::expected<void, LibraryError> check_step_document(const json::Value& step);
// A stored step file, named `file_name`, that is to become part of a guide
// as it stands: its parsed document once it has passed check_step_document
// and is named by its step's id. Otherwise Invalid "This change can't be
// saved because the step file {} …." with the file's name and why: "isn't
// named by a valid step id", "isn't valid JSON ({})" with the parser's
// message, "can't be used: {}" with the check's message; and for a step of
// another id the message of check_step_file_id.
[[nodiscard]] std::expected<json::Value, LibraryError> check_step_file(std::string_view file_name,
                                                                       std::string_view text);

// The title to store: trimmed of Unicode White_Space, "Untitled guide" when
// nothing is left; Invalid "Enter a title of up to 300 characters." when more
// than 300 UTF-16 units remain, counted as the guide document check counts
// them, so a guide made under an accepted title can always be saved.
[[nodiscard]] std::expected<std::string, LibraryError> validate_guide_title(std::string_view title);

}  // namespace pavix::library
