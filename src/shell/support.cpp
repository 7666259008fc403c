#include "shell/support.h"

#include <fmt/format.h>

#include <algorithm>

#include "pavix/base/utf.h"
#include "pavix/framework/app.h"
#include "pavix/framework/args.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/json/read.h"
#include "pavix/json/writer.h"
#include "pavix/library/library_registry.h"
#include "pavix/platform/thread.h"
#include "pavix/platform/win32.h"
#include "shell/app_folder.h"
#include "shell/shell_open.h"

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

std::expected<SupportBundle, CommandError> write_support_bundle(framework::App&, std::string_view,
                                                                const std::vector<LibraryName>&, std::string_view) {
    return std::unexpected(CommandError{"storage", "This build of Pavix can't make a support file yet."});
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
    std::string out;
    json::Writer writer(out, json::Layout::compact);
    writer.begin_object().key("path").string(path).key("files").begin_array();
    for (const auto& file : bundle->files) writer.string(file);
    writer.end_array().end_object();
    call.responder.resolve_json_text(std::move(out));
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
