#include "pavix/framework/paths.h"

#include <fmt/format.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>

namespace pavix::framework {
namespace {

namespace fs = std::filesystem;

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

fs::path env_folder(const char* name, const char* fallback_under_home) {
    if (const char* value = std::getenv(name); value && *value == '/') return value;
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / fallback_under_home;
}

fs::path absolute_normal(const fs::path& path) {
    std::error_code ignored;
    return fs::absolute(path, ignored).lexically_normal();
}

// The home as the system finds it, links followed; its spelling when it
// cannot be found.
fs::path real_home(const fs::path& home) {
    if (home.empty()) return home;
    char real[PATH_MAX];
    if (::realpath(home.c_str(), real)) return real;
    return absolute_normal(home);
}

// Whether `part` lies strictly below `home` (both absolute and normal).
bool below(const fs::path& part, const fs::path& home) {
    if (home.empty()) return false;
    auto at = part.begin();
    for (const auto& name : home) {
        if (name.empty()) continue;  // the trailing "" of a path ending in "/"
        if (at == part.end() || *at != name) return false;
        ++at;
    }
    return at != part.end();
}

// A path as one shell word, to be copied into a terminal.
std::string shell_word(const fs::path& path) {
    std::string word = "'";
    for (const char c : path.string()) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

std::unexpected<FolderFault> fault(const fs::path& part, std::string why, std::string remedy) {
    return std::unexpected(FolderFault{part, std::move(why), std::move(remedy)});
}

std::unexpected<FolderFault> unseen(const fs::path& part, int error) {
    return fault(part, fmt::format("could not be looked at ({})", std::generic_category().message(error)),
                 "Make sure you can open it");
}

// A record of the user database read with the reentrant calls, grown until
// the record fits.
template <class Record, class Lookup>
bool look_up(Record& record, std::vector<char>& buffer, Lookup lookup) {
    buffer.resize(16 * 1024);
    for (;;) {
        Record* found = nullptr;
        const int error = lookup(&record, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < 1024 * 1024) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return error == 0 && found;
    }
}

// Whether `group` is the private group of `user`: the user's primary group,
// with no other user in it, as primary group or listed member. Its write
// bit then lets no one else write.
bool private_group(gid_t group, uid_t user) {
    // getpwent walks one list per process.
    static std::mutex walking;
    std::scoped_lock lock(walking);
    passwd account{};
    std::vector<char> account_text;
    if (!look_up(account, account_text,
                 [user](passwd* r, char* b, std::size_t n, passwd** f) { return ::getpwuid_r(user, r, b, n, f); }) ||
        account.pw_gid != group)
        return false;
    ::group entry{};
    std::vector<char> entry_text;
    if (look_up(entry, entry_text,
                [group](::group* r, char* b, std::size_t n, ::group** f) { return ::getgrgid_r(group, r, b, n, f); }))
        for (char** member = entry.gr_mem; *member; ++member)
            if (std::string_view(*member) != account.pw_name) return false;
    bool alone = true;
    ::setpwent();
    while (const passwd* other = ::getpwent())
        if (other->pw_gid == group && other->pw_uid != user) alone = false;
    ::endpwent();
    return alone;
}

// Whether others than the owner may add to or remove from the folder.
bool open_to_others(const struct stat& status, uid_t user) {
    if (status.st_mode & S_IWOTH) return true;
    return (status.st_mode & S_IWGRP) && !private_group(status.st_gid, user);
}

// Whether anyone may put something in the folder before the user does:
// one of root's that is open to others but sticky (which is all that passes
// judge_part while open to others).
bool others_may_add(const struct stat& status) {
    return status.st_uid == 0 && (status.st_mode & S_ISVTX) && (status.st_mode & (S_IWGRP | S_IWOTH));
}

// One real part of a folder's path, as lstat shows it.
std::expected<void, FolderFault> judge_part(const fs::path& part, const struct stat& status, const fs::path& home,
                                            uid_t user) {
    if (!S_ISDIR(status.st_mode)) return fault(part, "is not a folder", "Move it out of the way");
    const bool roots = status.st_uid == 0;
    if (status.st_uid != user && !(roots && !below(part, home)))
        return fault(part, "belongs to another user", "Put a folder of your own in its place");
    if (open_to_others(status, user) && !(roots && (status.st_mode & S_ISVTX)))
        return fault(part, "is writable by other users",
                     fmt::format("Make it writable by you alone (chmod go-w {})", shell_word(part)));
    return {};
}

}  // namespace

Paths resolve_paths(std::string_view identifier) {
    const auto data_home = env_folder("XDG_DATA_HOME", ".local/share");
    const auto config_home = env_folder("XDG_CONFIG_HOME", ".config");
    Paths paths;
    paths.data = data_home / identifier;
    paths.local_data = data_home / identifier;
    paths.config = config_home / identifier;
    paths.log = paths.local_data / "logs";
    paths.autostart = config_home / "autostart";
    return paths;
}

std::expected<void, FolderFault> check_own_folder(const fs::path& folder, const fs::path& home, uid_t user) {
    const fs::path base = real_home(home);
    // The names still to walk, in order; a link puts its target's in front.
    std::deque<fs::path> names;
    std::error_code ignored;
    // As spelled, not made normal: "a/link/.." is the link's target's parent.
    for (const auto& name : fs::absolute(folder, ignored).relative_path()) names.push_back(name);
    fs::path at = "/";  // the real path walked so far, each part judged
    struct stat status {};
    if (::stat("/", &status) != 0) return unseen(at, errno);
    if (auto judged = judge_part(at, status, base, user); !judged) return judged;
    int links = 0;
    while (!names.empty()) {
        const fs::path name = std::move(names.front());
        names.pop_front();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            at = at.parent_path();
            continue;
        }
        const fs::path next = at / name;
        if (::lstat(next.c_str(), &status) != 0) {
            if (errno != ENOENT) return unseen(next, errno);
            struct stat parent {};
            if (::stat(at.c_str(), &parent) != 0) return unseen(at, errno);
            // Only the user or root can make what is missing here; no one
            // else can put a folder of theirs in its place first.
            if (!others_may_add(parent)) return {};
            if (::mkdir(next.c_str(), 0700) != 0 && errno != EEXIST)
                return fault(next, fmt::format("could not be made ({})", std::generic_category().message(errno)),
                             "Make it yourself");
            if (::lstat(next.c_str(), &status) != 0) return unseen(next, errno);
        }
        if (S_ISLNK(status.st_mode)) {
            if (status.st_uid != user && status.st_uid != 0)
                return fault(next, "is a link of another user's", "Remove the link");
            if (++links > kMaxLinks)
                return fault(next, fmt::format("leads through more than {} links", kMaxLinks),
                             "Link straight to the folder");
            std::error_code ec;
            const fs::path target = fs::read_symlink(next, ec);
            if (ec) return unseen(next, ec.value());
            if (target.is_absolute()) at = "/";
            const fs::path relative = target.relative_path();
            names.insert(names.begin(), relative.begin(), relative.end());
            continue;
        }
        if (auto judged = judge_part(next, status, base, user); !judged) return judged;
        at = next;
    }
    return {};
}

std::string refusal_text(const OwnFolder& folder, const FolderFault& fault) {
    std::string text = fmt::format("{} can't be {}: {} {}. {}", folder.path.string(), folder.role, fault.part.string(),
                                   fault.why, fault.remedy);
    if (!folder.variable.empty()) text += fmt::format(", or set {} to a folder of your own", folder.variable);
    return text + '.';
}

std::expected<void, std::string> make_own_folder(const OwnFolder& folder) {
    std::error_code ec;
    fs::create_directories(folder.path, ec);
    if (!ec) return {};
    // The first part that is not a folder already: the one at fault.
    fs::path part = absolute_normal(folder.path);
    for (fs::path parent = part.parent_path(); parent != part; parent = parent.parent_path()) {
        std::error_code looked;
        if (fs::exists(parent, looked)) {
            if (!fs::is_directory(parent, looked))
                return std::unexpected(refusal_text(folder, {parent, "is not a folder", "Move it out of the way"}));
            break;
        }
        part = parent;
    }
    return std::unexpected(
        refusal_text(folder, {part, fmt::format("could not be made ({})", ec.message()), "Make it yourself"}));
}

std::string unopened_file_text(const OwnFolder& folder, const fs::path& file, std::string_view error) {
    return refusal_text(folder,
                        {file, fmt::format("could not be opened ({})", error),
                         fmt::format("Make the folder writable by you (chmod u+w {})", shell_word(folder.path))});
}

OwnFolder own_folder_at(const Paths& paths, const fs::path& path) {
    for (OwnFolder& folder : own_folders(paths))
        if (folder.path == path) return folder;
    return {path, "the application's folder", ""};
}

fs::path home_folder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "";
}

std::expected<void, std::string> check_own_folders(std::span<const OwnFolder> folders) {
    const fs::path home = home_folder();
    for (const OwnFolder& folder : folders)
        if (auto own = check_own_folder(folder.path, home, ::geteuid()); !own)
            return std::unexpected(refusal_text(folder, own.error()));
    return {};
}

std::vector<OwnFolder> own_folders(const Paths& paths) {
    std::vector<OwnFolder> folders{{paths.data, "the application's data folder", "XDG_DATA_HOME"}};
    if (paths.local_data != paths.data)
        folders.push_back({paths.local_data, "the application's local data folder", "XDG_DATA_HOME"});
    folders.push_back({paths.log, "the application's log folder", "XDG_DATA_HOME"});
    folders.push_back({paths.autostart, "the autostart folder", "XDG_CONFIG_HOME"});
    folders.push_back({paths.config, "the application's config folder", "XDG_CONFIG_HOME"});
    return folders;
}

}  // namespace pavix::framework
