#include "host_shell.h"

#include <limits.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "pavix/base/spawn.h"
#include "pavix/base/utf.h"

extern char** environ;

namespace pavix::win32::sim::detail {
namespace {

std::u16string to_units(std::string_view bytes) {
    std::u16string out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        if (auto c = base::decode_utf8(bytes, pos)) {
            if (*c >= 0x10000) {
                const char32_t v = *c - 0x10000;
                out += static_cast<char16_t>(0xD800 + (v >> 10));
                out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
            } else {
                out += static_cast<char16_t>(*c);
            }
        } else {
            for (std::size_t i = start; i < pos; ++i)
                out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[i]));
        }
    }
    return out;
}

bool equal_ascii_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

std::optional<std::string> real_variable(std::string_view name) {
    if (const char* exact = std::getenv(std::string(name).c_str())) return exact;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view e(*entry);
        const auto eq = e.find('=');
        if (eq != std::string_view::npos && equal_ascii_folded(e.substr(0, eq), name))
            return std::string(e.substr(eq + 1));
    }
    return std::nullopt;
}

std::optional<std::string> home() {
    if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return std::nullopt;
}

std::optional<std::string> xdg_data_home() {
    if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d == '/') return d;
    if (auto h = home()) return *h + "/.local/share";
    return std::nullopt;
}

// XDG_DOCUMENTS_DIR and friends from user-dirs.dirs; nothing when the user
// has not set the folder (xdg-user-dirs then points it at the home folder).
std::optional<std::string> xdg_user_dir(std::string_view key) {
    const auto h = home();
    if (!h) return std::nullopt;
    std::string config;
    if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c == '/')
        config = c;
    else
        config = *h + "/.config";
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(file, line)) {
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
        value = value.substr(1, value.size() - 2);
        if (value.starts_with("$HOME")) value = *h + value.substr(5);
        if (value.empty() || value.front() != '/' || value == *h || value == *h + "/") return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::string file_name_folded(std::u16string_view path) {
    const auto cut = path.find_last_of(u"\\/");
    std::string name = base::utf16_to_utf8_lossy(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

std::optional<std::string> find_on_path(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (dir.empty()) continue;
        std::string candidate = std::string(dir) + "/" + std::string(program);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Runs argv with the standard handles on /dev/null; answers the pid or -errno.
pid_t spawn(const std::vector<std::string>& argv) { return base::spawn_on_path(argv, base::ChildOutput::discarded); }

DWORD windows_error(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case ENOMEM:
        case EAGAIN:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

std::string parent_folder(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    const auto cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return ".";
    return cut == 0 ? std::string("/") : path.substr(0, cut);
}

}  // namespace

Desktop::Options host_options() {
    Desktop::Options options;
    options.host_shell = true;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n > 0) options.own_exe.assign(buffer, static_cast<std::size_t>(n));
    return options;
}

std::optional<std::u16string> host_environment(std::u16string_view name) {
    const std::string key = base::utf16_to_utf8_lossy(name);
    if (auto value = real_variable(key)) return to_units(*value);
    if (equal_ascii_folded(key, "APPDATA") || equal_ascii_folded(key, "LOCALAPPDATA")) {
        if (auto d = xdg_data_home()) return to_units(*d);
    } else if (equal_ascii_folded(key, "USERPROFILE")) {
        if (auto h = home()) return to_units(*h);
    } else if (equal_ascii_folded(key, "USERNAME")) {
        if (auto user = real_variable("USER")) return to_units(*user);
        if (auto logname = real_variable("LOGNAME")) return to_units(*logname);
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return to_units(pw->pw_name);
    } else if (equal_ascii_folded(key, "COMPUTERNAME")) {
        char host[HOST_NAME_MAX + 1] = {};
        if (::gethostname(host, sizeof host - 1) == 0) return to_units(host);
    }
    return std::nullopt;
}

std::optional<std::u16string> host_known_folder(const KNOWNFOLDERID& id) {
    std::optional<std::string> path;
    if (id == FOLDERID_Documents) {
        path = xdg_user_dir("XDG_DOCUMENTS_DIR");
    } else if (id == FOLDERID_Downloads) {
        path = xdg_user_dir("XDG_DOWNLOAD_DIR");
    } else if (id == FOLDERID_Profile) {
        path = home();
    } else if (id == FOLDERID_RoamingAppData || id == FOLDERID_LocalAppData) {
        path = xdg_data_home();
    } else if (id == FOLDERID_Windows) {
        // Linux has no Windows folder; programs "under" it are mapped to
        // their stand-ins by name.
        return u"C:\\Windows";
    } else if (id == FOLDERID_System) {
        return u"C:\\Windows\\System32";
    }
    if (!path) return std::nullopt;
    return to_units(*path);
}

std::vector<std::u16string> split_command_line(std::u16string_view line) {
    std::vector<std::u16string> args;
    std::size_t i = 0;
    // The program name: up to the first blank outside quotes; quotes only
    // group, backslashes are plain.
    {
        std::u16string program;
        bool quoted = false;
        for (; i < line.size(); ++i) {
            const char16_t c = line[i];
            if (c == u'"') {
                quoted = !quoted;
                continue;
            }
            if (!quoted && (c == u' ' || c == u'\t')) break;
            program += c;
        }
        args.push_back(std::move(program));
    }
    for (;;) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
        if (i >= line.size()) break;
        std::u16string arg;
        bool quoted = false;
        while (i < line.size()) {
            const char16_t c = line[i];
            if (!quoted && (c == u' ' || c == u'\t')) break;
            if (c == u'\\') {
                std::size_t backslashes = 0;
                while (i < line.size() && line[i] == u'\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < line.size() && line[i] == u'"') {
                    arg.append(backslashes / 2, u'\\');
                    if (backslashes % 2 == 1) {
                        arg += u'"';
                        ++i;
                    }
                } else {
                    arg.append(backslashes, u'\\');
                }
                continue;
            }
            if (c == u'"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    arg += u'"';  // "" inside quotes is one quote
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::optional<std::vector<std::string>> host_stand_in(std::u16string_view application,
                                                      std::u16string_view command_line) {
    const auto args = split_command_line(command_line);
    const std::string program = file_name_folded(application.empty() ? std::u16string_view(args[0]) : application);
    auto text = [](const std::u16string& units) { return base::utf16_to_utf8_lossy(units); };
    if (program == "rundll32.exe" && args.size() == 3 &&
        equal_ascii_folded(text(args[1]), "url.dll,FileProtocolHandler"))
        return std::vector<std::string>{"xdg-open", text(args[2])};
    if (program == "explorer.exe" && args.size() == 2) {
        const std::string target = text(args[1]);
        if (target.size() >= 8 && equal_ascii_folded(target.substr(0, 8), "/select,"))
            return std::vector<std::string>{"xdg-open", parent_folder(target.substr(8))};
        return std::vector<std::string>{"xdg-open", target};
    }
    return std::nullopt;
}

DWORD host_spawn(const std::vector<std::string>& argv) {
    const pid_t pid = spawn(argv);
    if (pid < 0) return windows_error(-pid);
    // Collect the child when it ends, so it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return ERROR_SUCCESS;
}

bool host_has_mail_program() { return find_on_path("xdg-email").has_value(); }

ULONG host_send_mail(const SentMail& mail) {
    std::vector<std::string> argv = {"xdg-email", "--utf8"};
    if (!mail.subject.empty()) argv.insert(argv.end(), {"--subject", mail.subject});
    if (!mail.body.empty()) argv.insert(argv.end(), {"--body", mail.body});
    for (const auto& file : mail.attachments) argv.insert(argv.end(), {"--attach", file.path});
    for (const auto& to : mail.recipients) {
        std::string address = to.address;
        if (address.size() >= 5 && equal_ascii_folded(address.substr(0, 5), "SMTP:")) address.erase(0, 5);
        if (!address.empty()) argv.push_back(address);
    }
    const pid_t pid = spawn(argv);
    if (pid < 0) return MAPI_E_FAILURE;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return MAPI_E_FAILURE;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}

}  // namespace pavix::win32::sim::detail
