#include "bridge/handover.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "pavix/json/value.h"
#include "pavix/json/write.h"

namespace pavix::framework {
namespace {

std::string system_text() { return std::generic_category().message(errno); }

// A window label as a file name: letters, digits, "-" and "_" as they are,
// anything else "_".
std::string file_name_of(std::string_view label) {
    std::string name;
    for (const char c : label) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        name += plain ? c : '_';
    }
    return name + ".html";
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

AddressHandover::AddressHandover(std::filesystem::path folder) : folder_(std::move(folder)) {
    // A run that ended without removing its page files leaves tokens no
    // longer known to anyone; they go all the same.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored)) {
        if (entry.is_regular_file(ignored)) std::filesystem::remove(entry.path(), ignored);
    }
}

std::expected<void, std::string> AddressHandover::prepare_folder() {
    std::error_code ec;
    std::filesystem::create_directories(folder_.parent_path(), ec);
    if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(fmt::format("{} could not be created: {}", folder_.string(), system_text()));
    struct stat status {};
    if (::lstat(folder_.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return std::unexpected(fmt::format("{} is not a folder of this user's own", folder_.string()));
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
