#pragma once
// Support: the support bundle and the ways to hand it over (show it in
// Explorer, open the log folder, e-mail it through Simple MAPI with a
// "mailto:" fall-back).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/framework/invoke.h"
#include "pavix/platform/clock.h"
#include "system/command_error.h"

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

// Where the bundle takes its time from: the system clock, unless the
// application manages one of these (tests do).
struct SupportClock {
    const platform::Clock* clock = &platform::system_clock();
};

// A text that the bundle's redacted entries must not show, and what it
// shows in its place.
struct RedactionRule {
    std::string text;
    std::string replacement;

    friend bool operator==(const RedactionRule&, const RedactionRule&) = default;
};

// The bundle's settings text may be at most this long, in bytes.
inline constexpr std::size_t kMaxSupportSettings = 65'536;
// After each new bundle, this many of the newest ZIP files stay.
inline constexpr std::size_t kKeptSupportBundles = 3;

// The rules of one bundle, longest text first (stable for equal lengths):
// each library's folder (trailing separators removed; also with "/" for
// every "\") as "<library {i} folder>" and its name as "<library {i}>"; the
// profile folder (USERPROFILE without trailing "\", also with "/" for every
// "\") as "%USERPROFILE%"; the display name as "<your name>". Every rule
// text holding a backslash comes once more with each backslash doubled, as
// it reads inside a JSON string. Texts under three characters are dropped.
[[nodiscard]] std::vector<RedactionRule> support_redaction_rules(const std::vector<LibraryName>& libraries,
                                                                 const std::optional<std::string>& user_profile,
                                                                 std::string_view display_name);

// Applies each rule in turn, matching without regard to case (full Unicode
// lower-casing) and keeping the case of everything else; when lower-casing
// changes a byte length, the rule matches only exactly.
[[nodiscard]] std::string redact_text(std::string_view text, const std::vector<RedactionRule>& rules);

// The clock's wall time in whole seconds as "2026-12-12T18:31:53Z"; a time
// before 1970 as 1970-01-01T00:00:00Z.
[[nodiscard]] std::string format_bundle_time(const platform::Clock& clock);

// Keeps the kKeptSupportBundles newest ".zip" files of the folder (any ASCII
// case, by last-write time) and deletes the others. Every failure is ignored.
void prune_support_bundles(const std::filesystem::path& folder);

// Writes "Pavix support {time}.zip" into the support folder: about.json,
// settings.json, shortcuts.json (when it reads) and every log file, the last
// two redacted. Fails with "invalid" for settings that are too large or not
// JSON, and with "storage" when the folder or the ZIP file cannot be made or
// written.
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
