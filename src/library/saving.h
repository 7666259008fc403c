#pragma once
// Commands library_save_guide, library_save_step and library_delete_step:
// the page saves a guide's document and each changed step on its own, and
// deletes steps one by one. Each runs the edit-lock guard before it writes;
// a deleted step leaves a note {by, session, at} in the guide's "deleted"
// folder, which this run removes again when it saves the step anew.

#include <expected>
#include <string_view>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "pavix/json/value.h"
#include "pavix/library/locks/lock_service.h"
#include "system/command_error.h"

namespace pavix::app {

[[nodiscard]] std::expected<void, CommandError> save_guide_work(LibraryService& service,
                                                                const library::LockService& locks,
                                                                std::string_view library_id, std::string_view guide_id,
                                                                const json::Value& guide);
[[nodiscard]] std::expected<void, CommandError> save_step_work(LibraryService& service,
                                                               const library::LockService& locks,
                                                               std::string_view library_id, std::string_view guide_id,
                                                               const json::Value& step);
[[nodiscard]] std::expected<void, CommandError> delete_step_work(LibraryService& service, UserCell& user,
                                                                 const library::LockService& locks,
                                                                 std::string_view library_id, std::string_view guide_id,
                                                                 std::string_view step_id);

// Command bodies.
void library_save_guide(framework::Invoke& call);
void library_save_step(framework::Invoke& call);
void library_delete_step(framework::Invoke& call);

}  // namespace pavix::app
