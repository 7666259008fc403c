#include "shell/support.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "pavix/base/ascii.h"
#include "pavix/base/utf.h"
#include "pavix/framework/app.h"
#include "pavix/framework/args.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/json/parse.h"
#include "pavix/json/read.h"
#include "pavix/json/write.h"
#include "pavix/json/writer.h"
#include "pavix/library/package/zip_writer.h"
#include "pavix/library/util/library_registry.h"
#include "pavix/platform/thread.h"
#include "pavix/platform/win32.h"
#include "pavix/text/unicode.h"
#include "system/app_folder.h"
#include "system/environment.h"
#include "system/policy.h"
#include "system/registry.h"
#include "system/shell_open.h"

namespace pavix::app {
namespace {

constexpr std::string_view kSupportLog = "zuvrak_pavix_lib::support";

const CommandError kSupportFileGone{"notFound", "The support file isn't there any more."};

// A library of the settings: {"name", "path"} with nothing else, each once,
// or the array [name, path].
std::expected<LibraryName, json::Error> read_library_name(const json::Value& value) {
    if (const json::Array* pair = value.as_array()) {
        if (pair->size() != 2)
            return std::unexpected(json::invalid_length(pair->size(), "struct LibraryName with 2 elements"));
        const std::string* name = (*pair)[0].as_string();
        if (!name) return std::unexpected(json::invalid_type((*pair)[0], "a string"));
        const std::string* path = (*pair)[1].as_string();
        if (!path) return std::unexpected(json::invalid_type((*pair)[1], "a string"));
        return LibraryName{*name, *path};
    }
    const json::Object* object = value.as_object();
    if (!object) return std::unexpected(json::invalid_type(value, "struct LibraryName"));
    LibraryName library;
    bool has_name = false, has_path = false;
    for (const auto& member : *object) {
        if (member.key != "name" && member.key != "path")
            return std::unexpected(
                json::Error{fmt::format("unknown field `{}`, expected `name` or `path`", member.key)});
        const std::string* text = member.value.as_string();
        if (!text) return std::unexpected(json::invalid_type(member.value, "a string"));
        (member.key == "name" ? library.name : library.path) = *text;
        (member.key == "name" ? has_name : has_path) = true;
    }
    if (!has_name) return std::unexpected(json::missing_field("name"));
    if (!has_path) return std::unexpected(json::missing_field("path"));
    return library;
}

std::expected<std::vector<LibraryName>, std::string> read_libraries(const framework::Invoke& call) {
    auto value = framework::arg<json::Value>(call, "libraries");
    if (!value) return std::unexpected(value.error());
    const json::Array* list = value->as_array();
    if (!list)
        return std::unexpected(
            framework::detail::invalid_args_text(call.command, "libraries", json::invalid_type(*value, "a sequence")));
    std::vector<LibraryName> libraries;
    for (const auto& element : *list) {
        auto library = read_library_name(element);
        if (!library)
            return std::unexpected(framework::detail::invalid_args_text(call.command, "libraries", library.error()));
        libraries.push_back(std::move(*library));
    }
    return libraries;
}

SupportMailOutcome send_with_simple_mapi(const std::filesystem::path& bundle) {
    std::u16string subject = base::utf8_to_utf16(kSupportSubject);
    std::u16string body = base::utf8_to_utf16(kSupportMapiBody);
    std::u16string name = base::utf8_to_utf16(kSupportAddress);
    std::u16string address = u"SMTP:" + name;
    std::u16string file = base::utf8_to_utf16(library::path_text(bundle));
    std::u16string shown = base::utf8_to_utf16(library::path_text(bundle.filename()));
    win32::MapiRecipDescW to{.ulRecipClass = win32::MAPI_TO, .lpszName = name.data(), .lpszAddress = address.data()};
    win32::MapiFileDescW attached{
        .nPosition = static_cast<win32::ULONG>(-1), .lpszPathName = file.data(), .lpszFileName = shown.data()};
    win32::MapiMessageW message{.lpszSubject = subject.data(),
                                .lpszNoteText = body.data(),
                                .nRecipCount = 1,
                                .lpRecips = &to,
                                .nFileCount = 1,
                                .lpFiles = &attached};

    const bool com = win32::CoInitializeEx(nullptr, win32::COINIT_APARTMENTTHREADED) >= 0;
    SupportMailOutcome outcome = SupportMailOutcome::Unavailable;
    // Only from the System folder: a mapi32.dll planted beside the program
    // must never be loaded.
    if (const win32::HMODULE mapi =
            win32::LoadLibraryExW(u"mapi32.dll", win32::HANDLE{}, win32::LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        if (auto send = reinterpret_cast<win32::LPMAPISENDMAILW>(win32::GetProcAddress(mapi, "MAPISendMailW"))) {
            const win32::ULONG result = send(0, 0, &message, win32::MAPI_LOGON_UI | win32::MAPI_DIALOG, 0);
            outcome = result == win32::SUCCESS_SUCCESS   ? SupportMailOutcome::Opened
                      : result == win32::MAPI_USER_ABORT ? SupportMailOutcome::Cancelled
                                                         : SupportMailOutcome::Unavailable;
        }
        win32::FreeLibrary(mapi);
    }
    if (com) win32::CoUninitialize();
    return outcome;
}

// The support folder's file named by the page, or notFound.
std::expected<std::filesystem::path, CommandError> bundle_in_support_folder(framework::App& app,
                                                                            const std::string& given) {
    auto folder = support_folder(app);
    if (!folder) return std::unexpected(folder.error());
    const std::filesystem::path file(given);
    if (!is_file_directly_in(file, *folder)) return std::unexpected(kSupportFileGone);
    return file;
}

// Reads without a cap: the logger's rotation bounds the logs.
constexpr std::uint64_t kUnlimitedRead = std::numeric_limits<std::uint64_t>::max() - 1;

std::string forward_slashes(std::string_view text) {
    std::string out(text);
    std::ranges::replace(out, '\\', '/');
    return out;
}

std::size_t scalar_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) (void)base::decode_utf8(text, at);
    return count;
}

// The text after the last point is `extension` in any ASCII case, that point
// not being the first character.
bool has_extension(std::string_view name, std::string_view extension) {
    const std::size_t point = name.rfind('.');
    return point != std::string_view::npos && point > 0 &&
           base::eq_ignore_ascii_case(name.substr(point + 1), extension);
}

// An unsigned 32-bit decimal number: an optional "+", then digits only.
std::optional<std::uint32_t> parse_build_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// about.json's "system": the Windows version values, or null when their key
// does not open.
json::Value system_description() {
    auto key = open_registry_key(win32::HKEY_LOCAL_MACHINE, R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion)",
                                 win32::KEY_READ);
    if (!key) return nullptr;
    const std::string build = registry_value_as(*key, "CurrentBuild", &registry_text).value_or("");
    const std::uint32_t revision = registry_value_as(*key, "UBR", &registry_number).value_or(0);
    const auto number = parse_build_number(build);
    return json::Object{
        {"build", fmt::format("{}.{}", build, revision)},
        {"edition", registry_value_as(*key, "EditionID", &registry_text).value_or("")},
        {"version", registry_value_as(*key, "DisplayVersion", &registry_text).value_or("")},
        {"windows", number && *number >= 22000 ? "Windows 11" : "Windows 10 or older"},
    };
}

// Every readable ".log" file of the log folder, redacted, by name.
std::vector<std::pair<std::string, std::string>> redacted_logs(framework::App& app,
                                                               const std::vector<RedactionRule>& rules) {
    std::vector<std::pair<std::string, std::string>> logs;
    auto folder = app_log_folder(app);
    if (!folder) return logs;
    library::FileSystem& fs = library::default_file_system();
    auto listing = fs.list_folder(*folder);
    if (!listing) return logs;
    for (const auto& entry : *listing) {
        if (!entry || !has_extension(entry->name, "log")) continue;
        auto bytes = fs.read_file(*folder / entry->name, kUnlimitedRead);
        if (!bytes) continue;
        logs.emplace_back("logs/" + base::utf8_lossy(entry->name), redact_text(base::utf8_lossy(*bytes), rules));
    }
    std::ranges::sort(logs);
    return logs;
}

// The ZIP file, replacing one of that name; a failure part-way leaves what
// was written.
std::expected<void, CommandError> write_bundle_file(library::FileSystem& fs, const std::filesystem::path& file,
                                                    const std::vector<std::pair<std::string, std::string>>& entries) {
    (void)fs.remove_file(file);
    auto created = fs.create_new(file);
    if (!created) return std::unexpected(storage_error(created.error().text()));
    const auto zip_failure = [](const library::LibraryError& error) {
        return storage_error(error.io_error() ? error.io_error()->text() : error.message());
    };
    auto zip = library::ZipWriter::create(**created);
    if (!zip) return std::unexpected(zip_failure(zip.error()));
    for (const auto& [name, text] : entries) {
        if (auto added = zip->add(name, text, library::ZipMethod::deflate); !added)
            return std::unexpected(zip_failure(added.error()));
    }
    if (auto finished = zip->finish(); !finished) return std::unexpected(zip_failure(finished.error()));
    if (auto closed = (*created)->close(); !closed) return std::unexpected(storage_error(closed.error().text()));
    return {};
}

}  // namespace

std::string_view to_string(SupportMailOutcome outcome) {
    switch (outcome) {
        case SupportMailOutcome::Opened:
            return "Opened";
        case SupportMailOutcome::Cancelled:
            return "Cancelled";
        case SupportMailOutcome::Unavailable:
            break;
    }
    return "Unavailable";
}

std::vector<RedactionRule> support_redaction_rules(const std::vector<LibraryName>& libraries,
                                                   const std::optional<std::string>& user_profile,
                                                   std::string_view display_name) {
    std::vector<RedactionRule> rules;
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        const std::string folder = fmt::format("<library {} folder>", i + 1);
        std::string_view path = libraries[i].path;
        while (path.ends_with('\\') || path.ends_with('/')) path.remove_suffix(1);
        rules.push_back({std::string(path), folder});
        rules.push_back({forward_slashes(path), folder});
        rules.push_back({libraries[i].name, fmt::format("<library {}>", i + 1)});
    }
    if (user_profile) {
        std::string_view profile = *user_profile;
        while (profile.ends_with('\\')) profile.remove_suffix(1);
        rules.push_back({std::string(profile), "%USERPROFILE%"});
        // Also as folders are often written in logs and settings.
        rules.push_back({forward_slashes(profile), "%USERPROFILE%"});
    }
    rules.push_back({std::string(display_name), "<your name>"});

    // Inside a JSON string (settings.json) every backslash is written twice.
    const std::size_t plain = rules.size();
    for (std::size_t i = 0; i < plain; ++i) {
        if (rules[i].text.find('\\') == std::string::npos) continue;
        std::string escaped;
        for (const char c : rules[i].text) escaped += c == '\\' ? std::string_view("\\\\") : std::string_view(&c, 1);
        rules.push_back({std::move(escaped), rules[i].replacement});
    }

    std::erase_if(rules, [](const RedactionRule& rule) { return scalar_count(rule.text) < 3; });
    std::ranges::stable_sort(rules, std::ranges::greater{}, [](const RedactionRule& rule) { return rule.text.size(); });
    return rules;
}

std::string redact_text(std::string_view text, const std::vector<RedactionRule>& rules) {
    std::string result(text);
    for (const auto& rule : rules) {
        const std::string lowered = text::to_lower(result);
        const std::string lowered_rule = text::to_lower(rule.text);
        const bool same_lengths = lowered.size() == result.size() && lowered_rule.size() == rule.text.size();
        const std::string_view haystack = same_lengths ? std::string_view(lowered) : std::string_view(result);
        const std::string_view needle = same_lengths ? std::string_view(lowered_rule) : std::string_view(rule.text);
        if (needle.empty()) continue;
        std::string out;
        std::size_t copied = 0;
        for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
             at = haystack.find(needle, at + needle.size())) {
            out.append(result, copied, at - copied);
            out += rule.replacement;
            copied = at + needle.size();
        }
        out.append(result, copied);
        result = std::move(out);
    }
    return result;
}

std::string format_bundle_time(const platform::Clock& clock) {
    using namespace std::chrono;
    const auto now = std::max(floor<seconds>(clock.system_now()), sys_seconds{});
    const auto day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss time(now - day);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count());
}

void prune_support_bundles(const std::filesystem::path& folder) {
    library::FileSystem& fs = library::default_file_system();
    auto listing = fs.list_folder(folder);
    if (!listing) return;
    struct Bundle {
        std::string name;
        library::FileTime modified;
    };
    std::vector<Bundle> bundles;
    for (const auto& entry : *listing) {
        if (!entry || !has_extension(entry->name, "zip")) continue;
        if (auto meta = fs.metadata(folder / entry->name)) bundles.push_back({entry->name, meta->modified});
    }
    std::ranges::stable_sort(bundles, std::ranges::greater{}, &Bundle::modified);
    for (std::size_t i = kKeptSupportBundles; i < bundles.size(); ++i) (void)fs.remove_file(folder / bundles[i].name);
}

std::expected<SupportBundle, CommandError> write_support_bundle(framework::App& app, std::string_view settings,
                                                                const std::vector<LibraryName>& libraries,
                                                                std::string_view display_name) {
    if (settings.size() > kMaxSupportSettings)
        return std::unexpected(CommandError{"invalid", "The settings are too large."});
    auto parsed = json::parse_json_value(settings);
    if (!parsed) return std::unexpected(CommandError{"invalid", "The settings aren't valid."});
    const auto rules = support_redaction_rules(libraries, environment_text("USERPROFILE"), display_name);
    const SupportClock* own_clock = app.try_state<SupportClock>();
    const platform::Clock& clock = own_clock ? *own_clock->clock : platform::system_clock();

    std::vector<std::pair<std::string, std::string>> entries;
    const auto& policy = organisation_policy();
    json::Array locked(policy.locked.begin(), policy.locked.end());
    const json::Object about{
        {"app", app.config().package.version},
        {"createdAt", format_bundle_time(clock)},
        {"policy", json::Object{{"excludedApps", static_cast<std::uint64_t>(policy.excluded_apps.size())},
                                {"libraries", static_cast<std::uint64_t>(policy.libraries.size())},
                                {"locked", std::move(locked)}}},
        {"system", system_description()},
    };
    entries.emplace_back("about.json", json::to_json_pretty(about));
    entries.emplace_back("settings.json", redact_text(json::to_json_pretty(*parsed), rules));

    library::FileSystem& fs = library::default_file_system();
    if (auto data = app_data_folder(app)) {
        auto shortcuts = fs.read_file(*data / "shortcuts.json", kUnlimitedRead);
        if (shortcuts && base::is_valid_utf8(*shortcuts)) entries.emplace_back("shortcuts.json", std::move(*shortcuts));
    }
    std::ranges::move(redacted_logs(app, rules), std::back_inserter(entries));

    auto folder = support_folder(app);
    if (!folder) return std::unexpected(folder.error());
    if (auto made = fs.create_folder_all(*folder); !made) return std::unexpected(storage_error(made.error().text()));
    std::string stamp = format_bundle_time(clock);
    std::ranges::replace(stamp, ':', '-');
    const std::filesystem::path file = *folder / fmt::format("Pavix support {}.zip", stamp);
    if (auto written = write_bundle_file(fs, file, entries); !written) return std::unexpected(written.error());
    prune_support_bundles(*folder);

    SupportBundle bundle{.path = file, .files = {}};
    for (const auto& entry : entries) bundle.files.push_back(entry.first);
    framework::logger(kSupportLog)->info("support bundle made with {} files", bundle.files.size());
    return bundle;
}

std::expected<std::filesystem::path, CommandError> support_folder(framework::App& app) {
    auto local = app_local_data_folder(app);
    if (!local) return std::unexpected(storage_error(local.error()));
    return *local / "support";
}

bool is_file_directly_in(const std::filesystem::path& file, const std::filesystem::path& folder) {
    if (!file.has_parent_path() || file.parent_path() != folder) return false;
    auto meta = library::default_file_system().symlink_metadata(file);
    return meta && meta->kind == library::FileKind::file;
}

std::string support_mailto_address() {
    return fmt::format("mailto:{}?subject={}&body={}", kSupportAddress, percent_encode(kSupportSubject),
                       percent_encode(kSupportMailtoBody));
}

SupportMailOutcome send_support_email(const std::filesystem::path& bundle, bool folder_shown) {
    const SupportMailOutcome outcome = send_with_simple_mapi(bundle);
    auto log = framework::logger(kSupportLog);
    log->info("support email: {}", to_string(outcome));
    if (outcome != SupportMailOutcome::Unavailable) return outcome;
    if (!folder_shown) {
        if (auto shown = reveal_in_explorer(bundle); !shown)
            log->warn("support email: couldn't show the file: {}", debug_text(shown.error()));
    }
    if (auto opened = open_link(support_mailto_address()); !opened)
        log->warn("support email: couldn't open the email: {}", debug_text(opened.error()));
    return outcome;
}

void support_create_bundle(framework::Invoke& call) {
    framework::App& app = *call.app;
    auto settings = framework::arg<std::string>(call, "settings");
    if (!settings) return call.responder.reject_text(settings.error());
    auto libraries = read_libraries(call);
    if (!libraries) return call.responder.reject_text(libraries.error());
    auto display_name = framework::arg<std::string>(call, "displayName");
    if (!display_name) return call.responder.reject_text(display_name.error());
    auto bundle = write_support_bundle(app, *settings, *libraries, *display_name);
    if (!bundle) return reject(call.responder, bundle.error());
    const std::string path = bundle->path.string();
    if (!base::is_valid_utf8(path)) return call.responder.reject_text("path contains invalid UTF-8 characters");
    call.responder.resolve_json_text(json::compact_text([&](json::Writer& writer) {
        writer.begin_object().key("path").string(path).key("files").begin_array();
        for (const auto& file : bundle->files) writer.string(file);
        writer.end_array().end_object();
    }));
}

void support_show_bundle(framework::Invoke& call) {
    framework::App& app = *call.app;
    auto given = framework::arg<std::string>(call, "path");
    if (!given) return call.responder.reject_text(given.error());
    auto file = bundle_in_support_folder(app, *given);
    if (!file) return reject(call.responder, file.error());
    if (auto shown = reveal_in_explorer(*file); !shown) return reject(call.responder, shown.error());
    call.responder.resolve(nullptr);
}

void support_open_logs(framework::Invoke& call) {
    framework::App& app = *call.app;
    auto folder = app_log_folder(app);
    if (!folder) return reject(call.responder, {"notFound", folder.error()});
    if (auto made = library::default_file_system().create_folder_all(*folder); !made)
        return reject(call.responder, storage_error(made.error().text()));
    if (auto opened = open_folder_in_explorer(*folder); !opened) return reject(call.responder, opened.error());
    call.responder.resolve(nullptr);
}

void support_open_email(framework::Invoke& call) {
    framework::App& app = *call.app;
    auto given = framework::arg<std::string>(call, "path");
    if (!given) return call.responder.reject_text(given.error());
    auto folder_shown = framework::arg<bool>(call, "folderShown");
    if (!folder_shown) return call.responder.reject_text(folder_shown.error());
    auto file = bundle_in_support_folder(app, *given);
    if (!file) return reject(call.responder, file.error());
    auto thread = platform::spawn_named_thread("zuvrak-support-email", 0, [bundle = *file, shown = *folder_shown] {
        (void)send_support_email(bundle, shown);
    });
    if (!thread) return reject(call.responder, {"openFailed", thread.error().message()});
    // The mail program may stay open for as long as the user likes; nobody waits.
    thread->detach();
    call.responder.resolve(nullptr);
}

}  // namespace pavix::app
