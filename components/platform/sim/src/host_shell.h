#pragma once
// The Linux host behind the shell calls of the host desktop: the real
// environment with Windows' variables standing in, the XDG folders, and
// programs started by argument vector (never through a shell).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/platform/sim/desktop.h"

namespace pavix::win32::sim::detail {

// The options of the desktop the program runs on when no test installed one.
[[nodiscard]] Desktop::Options host_options();

// A variable of the real environment (names without regard to ASCII case),
// else its Linux stand-in: APPDATA and LOCALAPPDATA the XDG data folder,
// USERPROFILE the home folder, USERNAME the login, COMPUTERNAME the host name.
// Bytes that are not UTF-8 become unpaired surrogates, so the value reads as
// not valid Unicode, as it would on Windows.
[[nodiscard]] std::optional<std::u16string> host_environment(std::u16string_view name);

[[nodiscard]] std::optional<std::u16string> host_known_folder(const KNOWNFOLDERID& id);

// Splits a command line the way Windows programs do (CommandLineToArgvW).
[[nodiscard]] std::vector<std::u16string> split_command_line(std::u16string_view line);

// The Linux program and arguments that stand in for a Windows program start,
// or nothing when there is no stand-in (ERROR_FILE_NOT_FOUND).
[[nodiscard]] std::optional<std::vector<std::string>> host_stand_in(std::u16string_view application,
                                                                    std::u16string_view command_line);

// Starts the program detached (its end is collected in the background);
// answers ERROR_SUCCESS or a Windows error.
[[nodiscard]] DWORD host_spawn(const std::vector<std::string>& argv);

// Whether xdg-email is there to stand in for Simple MAPI.
[[nodiscard]] bool host_has_mail_program();
// Runs xdg-email with the message and waits for it: SUCCESS_SUCCESS when it
// handed the message to the mail program, MAPI_E_FAILURE otherwise.
[[nodiscard]] ULONG host_send_mail(const SentMail& mail);

}  // namespace pavix::win32::sim::detail
