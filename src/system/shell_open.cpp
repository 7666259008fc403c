#include "system/shell_open.h"

#include <fmt/format.h>

#include <algorithm>

#include "pavix/base/utf.h"
#include "pavix/framework/args.h"
#include "pavix/library/util/library_registry.h"
#include "pavix/platform/win32.h"

namespace pavix::app {
namespace {

constexpr std::string_view kProductDownloadPage = "https://pavix.zuvrak.example/#download";
constexpr std::string_view kMakerHomePage = "https://zuvrak.example/";
constexpr std::string_view kSourcePage = "https://github.com/zuvrak/pavix";
constexpr std::string_view kNpmPackagePage = "https://www.npmjs.com/package/";
constexpr std::string_view kNativePackagePage = "https://tracker.debian.org/pkg/";

void append_argument(std::string& line, std::string_view arg, bool quote) {
    if (quote) line += '"';
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
        } else {
            // Backslashes before a quote are doubled, and the quote escaped.
            if (c == '"') line.append(backslashes + 1, '\\');
            backslashes = 0;
        }
        line += c;
    }
    if (quote) {
        // A closing quote must not be escaped by trailing backslashes.
        line.append(backslashes, '\\');
        line += '"';
    }
}

std::expected<std::string, CommandError> program_in(const win32::KNOWNFOLDERID& folder_id, std::string_view name) {
    std::u16string folder;
    const auto result = win32::SHGetKnownFolderPath(folder_id, win32::KF_FLAG_DEFAULT, win32::HANDLE{}, folder);
    if (result != win32::S_OK || folder.empty())
        return std::unexpected(CommandError{"openFailed", win32::system_message_text(result)});
    std::string path = base::utf16_to_utf8_lossy(folder);
    if (!path.ends_with('\\')) path += '\\';
    return path + std::string(name);
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool npm_characters(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    });
}

// 1 to 214 characters after an optional "@scope/".
bool is_npm_name(std::string_view name) {
    std::string_view package = name;
    if (name.starts_with('@')) {
        const auto slash = name.find('/');
        if (slash == std::string_view::npos || !npm_characters(name.substr(1, slash - 1))) return false;
        package = name.substr(slash + 1);
    }
    return package.size() <= 214 && npm_characters(package);
}

bool is_native_name(std::string_view name) {
    return !name.empty() && name.size() <= 64 && std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

}  // namespace

std::string windows_command_line(const ProcessCommand& command) {
    // The program name cannot hold a quote, so it is quoted as it is.
    std::string line = "\"" + command.program + "\"";
    for (const auto& arg : command.arguments) {
        line += ' ';
        if (arg.raw)
            line += arg.text;
        else
            append_argument(line, arg.text, arg.text.empty() || arg.text.find_first_of(" \t") != std::string::npos);
    }
    return line;
}

std::expected<void, CommandError> spawn_detached_process(const ProcessCommand& command) {
    const std::u16string program = base::utf8_to_utf16(command.program);
    std::u16string line = base::utf8_to_utf16(windows_command_line(command));
    win32::STARTUPINFOW startup;
    win32::PROCESS_INFORMATION started;
    if (!win32::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, win32::FALSE, 0, nullptr, nullptr,
                               &startup, &started))
        return std::unexpected(CommandError{"openFailed", windows_error_text(win32::GetLastError())});
    win32::CloseHandle(started.hThread);
    win32::CloseHandle(started.hProcess);
    return {};
}

std::expected<std::string, CommandError> windows_program(std::string_view name) {
    return program_in(win32::FOLDERID_Windows, name);
}

std::expected<std::string, CommandError> system_program(std::string_view name) {
    return program_in(win32::FOLDERID_System, name);
}

std::expected<void, CommandError> reveal_in_explorer(const std::filesystem::path& path) {
    auto explorer = windows_program("explorer.exe");
    if (!explorer) return std::unexpected(explorer.error());
    const std::string shown = library::path_text(path);
    return spawn_detached_process({*explorer, {{"/select,\"" + shown + "\"", true}}});
}

std::expected<void, CommandError> open_folder_in_explorer(const std::filesystem::path& folder) {
    auto explorer = windows_program("explorer.exe");
    if (!explorer) return std::unexpected(explorer.error());
    return spawn_detached_process({*explorer, {{folder.string()}}});
}

std::expected<void, CommandError> open_link(std::string_view address) {
    const CommandError refused{"openFailed", "Only email and web links can be opened."};
    const bool mail = address.size() >= 7 && starts_with_ignoring_ascii_case(address, "mailto:");
    const bool web = address.size() >= 8 && starts_with_ignoring_ascii_case(address, "https://");
    if (!mail && !web) return std::unexpected(refused);
    for (std::size_t pos = 0; pos < address.size();) {
        const auto c = base::decode_utf8(address, pos);
        if (!c || is_control(*c)) return std::unexpected(refused);
    }
    auto rundll32 = system_program("rundll32.exe");
    if (!rundll32) return std::unexpected(rundll32.error());
    return spawn_detached_process({*rundll32, {{"url.dll,FileProtocolHandler"}, {std::string(address)}}});
}

std::string percent_encode(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (kept)
            out += c;
        else
            out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
    return out;
}

std::optional<std::string> web_page_address(std::string_view page, const std::optional<std::string>& name) {
    if (page == "npm") {
        if (!name || !is_npm_name(*name)) return std::nullopt;
        return std::string(kNpmPackagePage) + *name;
    }
    if (page == kNativePackagesPage) {
        if (!name || !is_native_name(*name)) return std::nullopt;
        return std::string(kNativePackagePage) + *name;
    }
    if (name) return std::nullopt;
    if (page == "pavix") return std::string(kProductDownloadPage);
    if (page == "zuvrak") return std::string(kMakerHomePage);
    if (page == "source") return std::string(kSourcePage);
    return std::nullopt;
}

void open_web_page(framework::Invoke& call) {
    auto page = framework::arg<std::string>(call, "page");
    if (!page) return call.responder.reject_text(page.error());
    auto name = framework::arg<std::optional<std::string>>(call, "name");
    if (!name) return call.responder.reject_text(name.error());
    const auto address = web_page_address(*page, *name);
    if (!address) return reject(call.responder, {"openFailed", "That page can't be opened."});
    if (auto opened = open_link(*address); !opened) return reject(call.responder, opened.error());
    call.responder.resolve(nullptr);
}

}  // namespace pavix::app
