#include "bridge/handover.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "pavix/framework/paths.h"
#include "pavix/json/value.h"
#include "pavix/json/write.h"

namespace pavix::framework {
namespace {

std::string system_text() { return std::generic_category().message(errno); }

bool plain_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// A window label as a file name: letters, digits, "-" and "_" as they are,
// anything else "_".
std::string file_name_of(std::string_view label) {
    std::string name;
    for (const char c : label) name += plain_name_char(c) ? c : '_';
    return name + ".html";
}

// Whether a file of this name is one the handover writes: a window's page
// file (file_name_of), or one being written beside it.
bool is_page_file_name(std::string_view name) {
    if (name.ends_with(".partial")) name.remove_suffix(std::string_view(".partial").size());
    if (!name.ends_with(".html")) return false;
    name.remove_suffix(std::string_view(".html").size());
    return !name.empty() && std::ranges::all_of(name, plain_name_char);
}

// Why the folder, as `status` (links not followed) shows it, is not one to
// hand a window's address over through, if it is not.
std::expected<void, std::string> check_folder(const std::filesystem::path& folder, const struct stat& status,
                                              uid_t user) {
    if (S_ISLNK(status.st_mode))
        return std::unexpected(fmt::format("{} is a link, not a folder of this user's own", folder.string()));
    if (!S_ISDIR(status.st_mode) || status.st_uid != user)
        return std::unexpected(fmt::format("{} is not a folder of this user's own", folder.string()));
    return {};
}

// Removes the page files a run that ended without removing them left in
// the folder: their tokens are no longer known to anyone. Only the folder's
// own regular files named as page files go; links are not followed, and a
// folder that is a link or not this user's own is left alone.
void remove_left_page_files(const std::filesystem::path& folder, uid_t user) {
    // Opened without following a link: the folder checked is the one listed.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return;
    const std::string why = system_text();
    struct stat status {};
    std::expected<void, std::string> usable;
    if (fd < 0) {
        // A link or no folder at all, else what kept it from opening.
        if (::lstat(folder.c_str(), &status) == 0) usable = check_folder(folder, status, user);
        if (usable) usable = std::unexpected(fmt::format("{} could not be opened: {}", folder.string(), why));
    } else {
        usable = ::fstat(fd, &status) == 0
                     ? check_folder(folder, status, user)
                     : std::unexpected(fmt::format("{} could not be looked at: {}", folder.string(), system_text()));
    }
    if (!usable) {
        spdlog::warn("{}; nothing in it is removed", usable.error());
        if (fd >= 0) ::close(fd);
        return;
    }
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        struct stat file {};
        if (is_page_file_name(entry->d_name) && ::fstatat(fd, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(file.st_mode))
            names.emplace_back(entry->d_name);
    }
    for (const std::string& name : names) ::unlinkat(fd, name.c_str(), 0);
    ::closedir(listing);
}

// The file:// address of an absolute path, each byte other than an
// unreserved character or "/" percent-encoded.
std::string file_address(const std::filesystem::path& path) {
    std::string address = "file://";
    for (const char c : path.string()) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        address += plain ? std::string(1, c) : fmt::format("%{:02X}", byte);
    }
    return address;
}

// The page that replaces itself with the page address, leaving nothing of
// itself in the window's history. The address is a script string that
// cannot end the script element.
std::string handover_page(std::string_view address) {
    std::string literal;
    for (const char c : json::to_json_compact(json::Value(std::string(address)))) {
        if (c == '<')
            literal += "\\u003c";
        else
            literal += c;
    }
    return fmt::format(
        "<!doctype html><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"no-referrer\">"
        "<script>location.replace({})</script>\n",
        literal);
}

}  // namespace

AddressHandover::AddressHandover(std::filesystem::path folder, uid_t user) : folder_(std::move(folder)), user_(user) {
    remove_left_page_files(folder_, user_);
}

std::expected<void, std::string> AddressHandover::prepare_folder() {
    // The folders it lies in are judged by the rule for every folder the
    // application writes into; the folder itself must be a real one, closed
    // to others.
    if (auto own = check_own_folder(folder_.parent_path(), home_folder(), user_); !own)
        return std::unexpected(
            refusal_text({folder_, "the folder of the windows' page files", "XDG_DATA_HOME"}, own.error()));
    std::error_code ec;
    std::filesystem::create_directories(folder_.parent_path(), ec);
    if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(fmt::format("{} could not be created: {}", folder_.string(), system_text()));
    struct stat status {};
    if (::lstat(folder_.c_str(), &status) != 0)
        return std::unexpected(fmt::format("{} could not be looked at: {}", folder_.string(), system_text()));
    if (auto checked = check_folder(folder_, status, user_); !checked) return checked;
    // A folder made by an earlier version or by hand may be open to others.
    if ((status.st_mode & 077) != 0 && ::chmod(folder_.c_str(), 0700) != 0)
        return std::unexpected(fmt::format("{} could not be closed to others: {}", folder_.string(), system_text()));
    return {};
}

std::expected<std::string, std::string> AddressHandover::write(const std::string& label, std::string_view address) {
    std::scoped_lock lock(mutex_);
    if (auto ready = prepare_folder(); !ready) return std::unexpected(ready.error());
    const std::filesystem::path target = folder_ / file_name_of(label);
    // Written beside and renamed into place, so a browser reading the file
    // never reads it half written.
    const std::filesystem::path partial = target.string() + ".partial";
    ::unlink(partial.c_str());
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(fmt::format("{} could not be created: {}", partial.string(), system_text()));
    const std::string page = handover_page(address);
    const bool written = ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(partial.c_str(), target.c_str()) != 0) {
        const std::string why = system_text();
        ::unlink(partial.c_str());
        return std::unexpected(fmt::format("{} could not be written: {}", target.string(), why));
    }
    files_[label] = target;
    return file_address(target);
}

void AddressHandover::remove(const std::string& label) {
    std::scoped_lock lock(mutex_);
    const auto found = files_.find(label);
    if (found == files_.end()) return;
    std::error_code ignored;
    std::filesystem::remove(found->second, ignored);
    files_.erase(found);
}

void AddressHandover::remove_all() {
    std::scoped_lock lock(mutex_);
    std::error_code ignored;
    for (const auto& [label, path] : files_) std::filesystem::remove(path, ignored);
    files_.clear();
}

}  // namespace pavix::framework
