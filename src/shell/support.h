#pragma once
// Support: the support bundle and the ways to hand it over (show it in
// Explorer, open the log folder, e-mail it through Simple MAPI with a
// "mailto:" fall-back).

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "command_error.h"
#include "pavix/framework/invoke.h"

namespace pavix::framework {
class App;
}

namespace pavix::app {

inline constexpr std::string_view kSupportAddress = "support@zuvrak.example";
inline constexpr std::string_view kSupportSubject = "Pavix: help needed";
inline constexpr std::string_view kSupportMapiBody =
    "Please describe what happened and what you expected.\r\n\r\nThe support file is attached.";
inline constexpr std::string_view kSupportMailtoBody =
    "Please describe what happened and what you expected.\r\n\r\nThe support file is in the folder Pavix just "
    "opened. Please attach it to this email.";

enum class SupportMailOutcome { Opened, Cancelled, Unavailable };
[[nodiscard]] std::string_view to_string(SupportMailOutcome outcome);

// One library of the settings, for the bundle to recognise and hide.
struct LibraryName {
    std::string name;
    std::string path;
};

struct SupportBundle {
    std::filesystem::path path;
    std::vector<std::string> files;
};

// Writes "Pavix support {}.zip" into the support folder. The support-bundle
// module fills this in; until then it answers "storage" with a sentence
// saying that this build cannot make one.
[[nodiscard]] std::expected<SupportBundle, CommandError> write_support_bundle(framework::App& app,
                                                                              std::string_view settings,
                                                                              const std::vector<LibraryName>& libraries,
                                                                              std::string_view display_name);

// The local data folder's "support" folder.
[[nodiscard]] std::expected<std::filesystem::path, CommandError> support_folder(framework::App& app);

// True when `file` lies directly in `folder` (compared component by
// component) and is a regular file, not a folder or a link.
[[nodiscard]] bool is_file_directly_in(const std::filesystem::path& file, const std::filesystem::path& folder);

// The "mailto:" address of the fall-back.
[[nodiscard]] std::string support_mailto_address();

// Opens the e-mail with the bundle attached through Simple MAPI (blocking
// until the user has sent or dismissed it); only when Simple MAPI is
// unavailable, shows the file (unless the page already showed its folder)
// and opens the "mailto:" address. Reports only through the log.
SupportMailOutcome send_support_email(const std::filesystem::path& bundle, bool folder_shown);

// Command bodies.
void support_create_bundle(framework::Invoke& call);
void support_show_bundle(framework::Invoke& call);
void support_open_logs(framework::Invoke& call);
void support_open_email(framework::Invoke& call);

}  // namespace pavix::app
