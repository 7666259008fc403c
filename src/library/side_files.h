#pragma once
// Commands library_write_guide_history and library_write_guide_lock: the two
// JSON files the page keeps in a guide's folder, "history.json" and
// "password-lock.json" (removed by a null lock). They are written whole, as
// received, whoever holds the guide's edit lock; a file larger than its
// reading limit (262,144 bytes) is refused, since it could never be read back.

#include <expected>
#include <optional>
#include <string_view>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "pavix/json/value.h"
#include "system/command_error.h"

namespace pavix::app {

[[nodiscard]] std::expected<void, CommandError> write_guide_history(LibraryService& service,
                                                                    std::string_view library_id,
                                                                    std::string_view guide_id,
                                                                    const json::Value& history);
// Nothing (or null) removes the lock.
[[nodiscard]] std::expected<void, CommandError> write_guide_password_lock(LibraryService& service,
                                                                          std::string_view library_id,
                                                                          std::string_view guide_id,
                                                                          const std::optional<json::Value>& lock);

// Command bodies.
void library_write_guide_history(framework::Invoke& call);
void library_write_guide_lock(framework::Invoke& call);

}  // namespace pavix::app
