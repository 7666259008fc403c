#pragma once
// The frame every library command shares: how a body reads its services and
// arguments, how a library id becomes the library's folder (the list of
// libraries is loaded, with the organisation policy's libraries, by the
// first command of the run), how the guide library store's errors become
// CommandErrors (and which are logged), who the author of a change is, the
// edit-lock guard run before every change to a guide, and the replies that
// several commands share.
//
// A command body reads its managed services first, then its arguments in the
// order its command lists them; a missing or mistyped one is answered with
// the framework's own plain text and nothing else runs. The body then does
// its work (as a rule starting with library_root_for_id) and answers one JSON
// value or a CommandError. No mutex of the frame is held while a command
// does its own file work.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "command_error.h"
#include "library.h"
#include "pavix/capture/record_members.h"
#include "pavix/framework/invoke.h"
#include "pavix/json/error.h"
#include "pavix/json/value.h"
#include "pavix/json/writer.h"
#include "pavix/library/edit_lock.h"
#include "pavix/library/fs/io_error.h"
#include "pavix/library/guide_summary.h"
#include "pavix/library/library_error.h"
#include "pavix/library/library_registry.h"
#include "pavix/library/lock_service.h"

namespace pavix::app {

// The log target of every line the library commands write.
inline constexpr std::string_view kLibraryLogTarget = "zuvrak_pavix_lib::library";

// Yields the value of a framework reading (framework::service or
// framework::arg), or answers the call with the framework's plain text and
// returns from the (void) command body.
#define PAVIX_READ_CALL(call, ...)                                               \
    ({                                                                           \
        auto&& pavix_read_result_ = (__VA_ARGS__);                               \
        if (!pavix_read_result_.has_value()) {                                   \
            (call).responder.reject_text(std::move(pavix_read_result_).error()); \
            return;                                                              \
        }                                                                        \
        std::move(pavix_read_result_).value();                                   \
    })

// --- The list of libraries ----------------------------------------------------

// The list of libraries, held under the registry mutex for as long as this
// lives. Take it only for the lookup or the change itself, never around a
// command's own file work.
class HeldLibraryRegistry {
public:
    HeldLibraryRegistry(std::unique_lock<std::mutex> lock, library::LibraryRegistry& registry)
        : lock_(std::move(lock)), registry_(&registry) {}
    [[nodiscard]] library::LibraryRegistry& registry() const { return *registry_; }

private:
    std::unique_lock<std::mutex> lock_;
    library::LibraryRegistry* registry_;
};

// Takes the registry mutex and, when this is the first use of the run, loads
// the list: notReady "The library folder is not initialized." until setup has
// given the User its app-data folder and the recorder its library folder;
// the store's errors of load_library_registry; then the organisation
// policy's libraries are applied. After a refusal nothing is kept, so the
// next command tries again.
[[nodiscard]] std::expected<HeldLibraryRegistry, CommandError> hold_library_registry(LibraryService& service);

// The folder of the listed library with this id (byte for byte), after the
// first load: invalidId ("library") for a malformed id, libraryNotFound.
[[nodiscard]] std::expected<std::filesystem::path, CommandError> library_root_for_id(LibraryService& service,
                                                                                     std::string_view library_id);

// Adds the organisation policy's libraries to a freshly loaded list (a folder
// that is missing now is added by the first load of a later run) and makes
// its default library the default, saving the recorder preferences with that
// folder first. Every problem is logged at Warn and the load goes on.
void apply_policy_libraries(library::LibraryRegistry& registry, LibraryService& service);

// The text two policy folders are compared by: the path as text (lossily
// decoded), trailing "\" and "/" removed, fully lower-cased.
[[nodiscard]] std::string policy_folder_key(const std::filesystem::path& folder);
[[nodiscard]] bool same_policy_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// Saves the recorder preferences with the current display name and `folder`.
[[nodiscard]] std::expected<void, CommandError> save_library_folder_preference(LibraryService& service,
                                                                               const std::filesystem::path& folder);

// Copies taken under the User's or the recorder core's mutex.
[[nodiscard]] std::optional<std::filesystem::path> library_app_folder(UserCell& user);
[[nodiscard]] std::optional<std::filesystem::path> recorder_library_folder(const RecorderService& recorder);

// --- Errors --------------------------------------------------------------------------

// By the store's error kind; ImportRejected is logged at Warn ("Import
// refused: {}"), MoveIncomplete, Storage and Damaged at Error ("Library
// operation failed: {}"), each with the error's whole text. The message is
// the payload alone for ImportRejected and Storage, the whole text otherwise.
[[nodiscard]] CommandError library_error_to_command_error(const library::LibraryError& error);
// {storageError, the error's text}; not logged.
[[nodiscard]] CommandError io_error_to_command_error(const library::IoError& error);
// {storageError, the text with " at line {} column {}" when it has a position}.
[[nodiscard]] CommandError json_error_to_command_error(const json::Error& error);

// The store's answer in a command's terms: its error through
// library_error_to_command_error.
template <class T>
[[nodiscard]] std::expected<T, CommandError> from_store(std::expected<T, library::LibraryError> done) {
    if (!done) return std::unexpected(library_error_to_command_error(done.error()));
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*done);
    }
}

// --- Authors and edit locks -------------------------------------------------------

// The display name exactly as the User holds it ("" when none is set).
[[nodiscard]] std::string current_author_name(UserCell& user);

// This run's owner of locks and notes: the author trimmed ("Someone" when
// nothing is left), COMPUTERNAME ("" when unset or not text), the session.
[[nodiscard]] library::LockOwner make_lock_owner(const library::LockService& locks, std::string_view author);

// The guard of every change to a guide: passes when the guide has no
// readable ".lock" or its lock is this run's; otherwise lockLost "{} is
// editing this guide now, so this change wasn't saved here." with the
// holder's name ("Someone else" when the lock cannot be read by then). The
// errors of an invalid or missing guide come through
// library_error_to_command_error. Writes nothing.
[[nodiscard]] std::expected<void, CommandError> require_edit_lock(const std::filesystem::path& library_root,
                                                                  std::string_view guide_id,
                                                                  const library::LockService& locks,
                                                                  library::FileSystem& fs);

// --- Replies ---------------------------------------------------------------------------

// A guide's line of the guide list (see library::write_guide_summary).
void serialize_guide_summary(json::Writer& writer, const library::GuideSummary& summary);
// {"guide", "steps"}: the documents as stored, compact.
[[nodiscard]] std::string serialize_guide_with_steps(const json::Value& guide, std::span<const json::Value> steps);

// One stored picture: {"id", "width", "height"} and, when there are any,
// "notifications" [{"x", "y", "w", "h"}] (a number that is not finite as null).
struct MediaRef {
    std::string id;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<capture::PercentBox> notifications;
};
[[nodiscard]] std::string serialize_media_ref(const MediaRef& media);

// Answers compact JSON text, or rejects with the CommandError.
void respond_json_text(const framework::Responder& responder, const std::expected<std::string, CommandError>& reply);
// Answers null, or rejects with the CommandError.
void respond_null(const framework::Responder& responder, const std::expected<void, CommandError>& reply);
// Answers the summary, or rejects with the CommandError.
void respond_guide_summary(const framework::Responder& responder,
                           const std::expected<library::GuideSummary, CommandError>& reply);

}  // namespace pavix::app
