#pragma once
// The frame every library command shares: how a library id becomes the
// library's folder (in the list of libraries the service opens,
// library/library_service.h), how the guide library
// store's errors become CommandErrors (and which are logged), who the author
// of a change is, the edit-lock guard run before every change to a guide,
// and the replies that several library commands share.
//
// A command body reads its services and arguments as every command does
// (system/command_body.h), then does its work (as a rule starting with
// library_root_for_id) and answers one JSON value or a CommandError. No mutex
// of the frame is held while a command does its own file work.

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

#include "library/library_service.h"
#include "pavix/capture/record_members.h"
#include "pavix/framework/invoke.h"
#include "pavix/json/error.h"
#include "pavix/json/value.h"
#include "pavix/json/writer.h"
#include "pavix/library/fs/io_error.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/library_error.h"
#include "pavix/library/locks/edit_lock.h"
#include "pavix/library/locks/lock_service.h"
#include "pavix/library/util/library_registry.h"
#include "system/command_body.h"
#include "system/command_error.h"

namespace pavix::app {

// The log target of every line the library commands write.
inline constexpr std::string_view kLibraryLogTarget = "zuvrak_pavix_lib::library";

// --- The list of libraries ----------------------------------------------------

// The folder of the listed library with this id (byte for byte), looked up
// in the list open_library_registry opens: its refusals, then invalidId
// ("library") for a malformed id, libraryNotFound.
[[nodiscard]] std::expected<std::filesystem::path, CommandError> library_root_for_id(LibraryService& service,
                                                                                     std::string_view library_id);

// --- Errors --------------------------------------------------------------------------

// By the store's error kind; ImportRejected is logged at Warn ("Import
// refused: {}"), MoveIncomplete, Storage and Damaged at Error ("Library
// operation failed: {}"), each with the error's whole text. The message is
// the payload alone for ImportRejected and Storage, the whole text otherwise.
[[nodiscard]] CommandError library_error_to_command_error(const library::LibraryError& error);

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

// This run's owner of locks and notes: the author trimmed ("Someone" when
// nothing is left), COMPUTERNAME ("" when unset or not text), the session,
// and the OS account from USERDOMAIN and USERNAME ("" without a USERNAME).
[[nodiscard]] library::LockOwner make_lock_owner(const library::LockService& locks, std::string_view author);

// The guard of every change to a guide: passes when the guide has no
// readable ".lock" or its lock is this run's; otherwise lockLost "{} is
// editing this guide now, so this change wasn't saved here." with the
// holder's name ("Someone else" when the lock cannot be read by then). The
// errors of an invalid or missing guide come through
// library_error_to_command_error. Writes nothing, save that a restore this
// run has taken on (library::mend_restores_taken_on) is mended first: the
// storage error that stops that mend is the answer.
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

// Answers the summary, or rejects with the CommandError.
void respond_guide_summary(const framework::Responder& responder,
                           const std::expected<library::GuideSummary, CommandError>& reply);

}  // namespace pavix::app
