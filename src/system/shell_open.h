#pragma once
// Handing something over to Windows: starting a prepared program without
// waiting for it, showing a file in Explorer, opening an e-mail or web
// address with the user's default handler, and the fixed web pages the page
// may open.
//
// Programs are always started by their full path under the Windows folder,
// never by bare name: Windows looks for a bare name in the program's own
// folder first, where a file of that name could have been planted.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/framework/invoke.h"
#include "system/command_error.h"

namespace pavix::app {

struct ProcessArgument {
    std::string text;
    bool raw = false;  // appended to the command line unchanged, not quoted
};

struct ProcessCommand {
    std::string program;  // the full path
    std::vector<ProcessArgument> arguments;
};

// The command line Windows gets: the program in double quotes, then each
// argument after a blank; a regular argument is quoted when it is empty or
// holds a blank or a tab, with backslashes and double quotes escaped so that
// the program reads it back as given.
[[nodiscard]] std::string windows_command_line(const ProcessCommand& command);

// Starts the program and closes its handles at once, never waiting for it.
// Fails with "openFailed" and the system's error text.
[[nodiscard]] std::expected<void, CommandError> spawn_detached_process(const ProcessCommand& command);

// The full path of a program in the Windows folder ("explorer.exe") or the
// System folder ("rundll32.exe"); "openFailed" when Windows does not tell
// where that folder is.
[[nodiscard]] std::expected<std::string, CommandError> windows_program(std::string_view name);
[[nodiscard]] std::expected<std::string, CommandError> system_program(std::string_view name);

// Explorer with the one raw argument /select,"<path>".
[[nodiscard]] std::expected<void, CommandError> reveal_in_explorer(const std::filesystem::path& path);
// Explorer showing the folder.
[[nodiscard]] std::expected<void, CommandError> open_folder_in_explorer(const std::filesystem::path& folder);

// Opens a "mailto:" or "https://" address (the scheme in any letter case)
// with the default handler. Anything else, and any address holding a control
// character, answers {"openFailed", "Only email and web links can be opened."}.
[[nodiscard]] std::expected<void, CommandError> open_link(std::string_view address);

// Every byte but ASCII letters, digits, "-", ".", "_" and "~" as "%XX".
[[nodiscard]] std::string percent_encode(std::string_view text);

// The address of a fixed page, or nothing when the page and name do not
// select one.
[[nodiscard]] std::optional<std::string> web_page_address(std::string_view page,
                                                          const std::optional<std::string>& name);

// The page key of the native component registry in the page's credits.
inline constexpr std::string_view kNativePackagesPage = "native";

// Command body.
void open_web_page(framework::Invoke& call);

}  // namespace pavix::app
