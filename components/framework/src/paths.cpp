#include "pavix/framework/paths.h"

#include <fmt/format.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "pavix/base/try.h"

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

class SystemUsers final : public UserDatabase {
public:
    std::optional<UserAccount> user(uid_t id) const override {
        passwd account{};
        std::vector<char> text;
        if (!look_up(account, text,
                     [id](passwd* r, char* b, std::size_t n, passwd** f) { return ::getpwuid_r(id, r, b, n, f); }))
            return std::nullopt;
        return UserAccount{account.pw_name, account.pw_gid};
    }
    std::optional<GroupRecord> group(gid_t id) const override {
        ::group entry{};
        std::vector<char> text;
        if (!look_up(entry, text,
                     [id](::group* r, char* b, std::size_t n, ::group** f) { return ::getgrgid_r(id, r, b, n, f); }))
            return std::nullopt;
        GroupRecord record{entry.gr_name, {}};
        for (char** member = entry.gr_mem; *member; ++member) record.members.emplace_back(*member);
        return record;
    }
    std::optional<bool> primary_to_others(gid_t group, uid_t user) const override {
        std::ifstream file("/etc/nsswitch.conf");
        std::ostringstream nsswitch;
        nsswitch << file.rdbuf();
        if (!lists_every_account(nsswitch.str())) return std::nullopt;
        // getpwent walks one list per process.
        static std::mutex walking;
        std::scoped_lock lock(walking);
        bool others = false;
        ::setpwent();
        while (const passwd* other = ::getpwent())
            if (other->pw_gid == group && other->pw_uid != user) others = true;
        ::endpwent();
        return others;
    }
};

// Whether `group` is certainly the private group of `user`: the user's
// primary group, named as the user, with no other user in it, as primary
// group or listed member. Its write bit then lets no one else write.
bool private_group(gid_t group, uid_t user, const UserDatabase& users) {
    const auto account = users.user(user);
    if (!account || account->group != group) return false;
    const auto record = users.group(group);
    if (!record || record->name != account->name) return false;
    for (const std::string& member : record->members)
        if (member != account->name) return false;
    const auto others = users.primary_to_others(group, user);
    return others.has_value() && !*others;
}

// One entry of a POSIX ACL as the kernel keeps it in a folder's extended
// attribute: a tag, permission bits and, for a named user or group, its id.
struct AclEntry {
    std::uint16_t tag = 0;
    std::uint16_t permissions = 0;
    std::uint32_t id = 0;
};
constexpr std::uint16_t kAclOwner = 0x01;
constexpr std::uint16_t kAclUser = 0x02;
constexpr std::uint16_t kAclOwningGroup = 0x04;
constexpr std::uint16_t kAclGroup = 0x08;
constexpr std::uint16_t kAclMask = 0x10;
constexpr std::uint16_t kAclOther = 0x20;
constexpr std::uint16_t kAclWrite = 0x02;
constexpr std::uint32_t kAclVersion = 2;
constexpr std::size_t kAclHeaderBytes = 4;
constexpr std::size_t kAclEntryBytes = 8;

std::uint32_t little_endian(const unsigned char* bytes, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

// The entries of the ACL kept in `attribute` of the folder `part` (which is
// no link); none when it has none or its file system keeps none.
std::expected<std::vector<AclEntry>, FolderFault> read_acl(const fs::path& part, const char* attribute) {
    std::vector<unsigned char> bytes;
    for (int tries = 0;; ++tries) {
        const ssize_t size = ::lgetxattr(part.c_str(), attribute, nullptr, 0);
        if (size < 0 && (errno == ENODATA || errno == ENOTSUP)) return {};
        if (size < 0) return unseen(part, errno);
        bytes.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::lgetxattr(part.c_str(), attribute, bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            break;
        }
        // Changed meanwhile: read it again.
        if ((errno != ERANGE && errno != ENODATA) || tries == 3) return unseen(part, errno);
    }
    if (bytes.empty()) return {};
    if (bytes.size() < kAclHeaderBytes || (bytes.size() - kAclHeaderBytes) % kAclEntryBytes != 0 ||
        little_endian(bytes.data(), 4) != kAclVersion)
        return fault(part, "has an ACL that could not be read",
                     fmt::format("Remove its ACL (setfacl -b {})", shell_word(part)));
    std::vector<AclEntry> entries;
    for (std::size_t at = kAclHeaderBytes; at < bytes.size(); at += kAclEntryBytes)
        entries.push_back({static_cast<std::uint16_t>(little_endian(&bytes[at], 2)),
                           static_cast<std::uint16_t>(little_endian(&bytes[at + 2], 2)),
                           little_endian(&bytes[at + 4], 4)});
    return entries;
}

// The ACL the mode alone makes: the owner, the owning group and others.
std::vector<AclEntry> acl_of_mode(mode_t mode) {
    return {{kAclOwner, static_cast<std::uint16_t>(mode >> 6 & 7), 0},
            {kAclOwningGroup, static_cast<std::uint16_t>(mode >> 3 & 7), 0},
            {kAclOther, static_cast<std::uint16_t>(mode & 7), 0}};
}

// The first entry of `acl` that lets someone other than `user` (or root)
// write, through the mask: a named user or group, the owning group
// (`owning_group`, when it is not the user's private group; nothing when
// which group that is cannot be known) or others.
std::optional<AclEntry> entry_granting_others(std::span<const AclEntry> acl, std::optional<gid_t> owning_group,
                                              uid_t user, const UserDatabase& users) {
    std::uint16_t mask = 7;
    for (const AclEntry& entry : acl)
        if (entry.tag == kAclMask) mask = entry.permissions;
    for (const AclEntry& entry : acl) {
        const bool writes = entry.permissions & kAclWrite;
        const bool masked_writes = writes && (mask & kAclWrite);
        bool others = false;
        switch (entry.tag) {
            case kAclUser:
                others = masked_writes && entry.id != user && entry.id != 0;
                break;
            case kAclGroup:
                others = masked_writes && !private_group(entry.id, user, users);
                break;
            case kAclOwningGroup:
                others = masked_writes && !(owning_group && private_group(*owning_group, user, users));
                break;
            case kAclOther:
                others = writes;
                break;
            default:
                break;
        }
        if (others) return entry;
    }
    return std::nullopt;
}

// A name setfacl takes for a named entry: the account's or group's name when
// it is one plain word, else its number.
std::string acl_qualifier(const AclEntry& entry, const UserDatabase& users) {
    std::string name;
    if (entry.tag == kAclUser) {
        if (const auto account = users.user(entry.id)) name = account->name;
    } else if (const auto record = users.group(entry.id)) {
        name = record->name;
    }
    const bool plain = !name.empty() && name.front() != '-' && std::ranges::all_of(name, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' || c == '@';
    });
    return plain ? name : std::to_string(entry.id);
}

// Which ACL of a folder is judged: its own (with its mode), or the default
// ACL that every folder made in it takes on.
enum class Acl { own, made };

// The first entry of a folder's ACL, or of its mode where it has none, that
// lets someone else than the user write in it (Acl::own), or in what is made
// in it (Acl::made). What is made there belongs to the folder's group when
// the folder is set-group-ID, else to the user's primary group.
std::expected<std::optional<AclEntry>, FolderFault> grant_to_others(const fs::path& part, const struct stat& status,
                                                                    Acl which, uid_t user, const UserDatabase& users) {
    std::vector<AclEntry> acl =
        PAVIX_TRY(read_acl(part, which == Acl::own ? "system.posix_acl_access" : "system.posix_acl_default"));
    std::optional<gid_t> group = status.st_gid;
    if (which == Acl::own && acl.empty()) acl = acl_of_mode(status.st_mode);
    if (which == Acl::made && !(status.st_mode & S_ISGID)) {
        const auto account = users.user(user);
        group = account ? std::optional(account->group) : std::nullopt;
    }
    return entry_granting_others(acl, group, user, users);
}

// The fault of a folder whose ACL has `entry`, and how the user takes the
// grant back.
FolderFault grant_fault(const fs::path& part, const AclEntry& entry, Acl which, const UserDatabase& users) {
    const std::string word = shell_word(part);
    if (entry.tag == kAclUser || entry.tag == kAclGroup) {
        const char* kind = entry.tag == kAclUser ? "user" : "group";
        const std::string who = acl_qualifier(entry, users);
        if (which == Acl::made)
            return {part, fmt::format("lets the {} {} write in what is made in it (a default ACL entry)", kind, who),
                    fmt::format("Remove the entry (setfacl -x d:{}:{} {})", kind[0], who, word)};
        return {part, fmt::format("is writable by the {} {} through an ACL entry", kind, who),
                fmt::format("Remove the entry (setfacl -x {}:{} {})", kind[0], who, word)};
    }
    if (which == Acl::made)
        return {part, "lets other users write in what is made in it (its default ACL)",
                fmt::format("Remove its default ACL (setfacl -k {})", word)};
    return {part, "is writable by other users", fmt::format("Make it writable by you alone (chmod go-w {})", word)};
}

// Whether anyone may put something in the folder `part` before the user
// does: one of root's that is open to others but sticky (which is all that
// passes judge_part while open to others).
std::expected<bool, FolderFault> others_may_add(const fs::path& part, const struct stat& status, uid_t user,
                                                const UserDatabase& users) {
    if (status.st_uid != 0 || !(status.st_mode & S_ISVTX)) return false;
    return PAVIX_TRY(grant_to_others(part, status, Acl::own, user, users)).has_value();
}

// One real part of a folder's path, as lstat shows it.
std::expected<void, FolderFault> judge_part(const fs::path& part, const struct stat& status, const fs::path& home,
                                            uid_t user, const UserDatabase& users) {
    if (!S_ISDIR(status.st_mode)) return fault(part, "is not a folder", "Move it out of the way");
    const bool roots = status.st_uid == 0;
    if (status.st_uid != user && !(roots && !below(part, home)))
        return fault(part, "belongs to another user", "Put a folder of your own in its place");
    // The system's temporary folder: anyone may write in it, no one remove
    // or rename what is the user's.
    if (roots && (status.st_mode & S_ISVTX)) return {};
    for (const Acl which : {Acl::own, Acl::made})
        if (const auto entry = PAVIX_TRY(grant_to_others(part, status, which, user, users)))
            return std::unexpected(grant_fault(part, *entry, which, users));
    return {};
}

}  // namespace

const UserDatabase& system_user_database() {
    static const SystemUsers users;
    return users;
}

bool lists_every_account(std::string_view nsswitch) {
    constexpr std::string_view kBlank = " \t\r";
    while (!nsswitch.empty()) {
        std::string_view line = nsswitch.substr(0, nsswitch.find('\n'));
        nsswitch.remove_prefix(std::min(nsswitch.size(), line.size() + 1));
        line = line.substr(0, line.find('#'));
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view database = line.substr(0, colon);
        database.remove_prefix(std::min(database.size(), database.find_first_not_of(kBlank)));
        database = database.substr(0, database.find_last_not_of(kBlank) + 1);
        if (database != "passwd" && database != "group") continue;
        std::string_view sources = line.substr(colon + 1);
        for (;;) {
            sources.remove_prefix(std::min(sources.size(), sources.find_first_not_of(kBlank)));
            if (sources.empty()) break;
            // An action ("[NOTFOUND=return]") says when to go on, not where.
            if (sources.front() == '[') {
                sources.remove_prefix(std::min(sources.size(), sources.find(']')));
                sources.remove_prefix(std::min<std::size_t>(sources.size(), 1));
                continue;
            }
            const std::string_view source = sources.substr(0, sources.find_first_of(" \t\r["));
            sources.remove_prefix(source.size());
            if (source != "files" && source != "compat" && source != "systemd") return false;
        }
    }
    return true;
}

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

std::expected<void, FolderFault> check_own_folder(const fs::path& folder, const fs::path& home, uid_t user,
                                                  const UserDatabase& users) {
    const fs::path base = real_home(home);
    // The names still to walk, in order; a link puts its target's in front.
    std::deque<fs::path> names;
    std::error_code ignored;
    // As spelled, not made normal: "a/link/.." is the link's target's parent.
    for (const auto& name : fs::absolute(folder, ignored).relative_path()) names.push_back(name);
    fs::path at = "/";  // the real path walked so far, each part judged
    struct stat status {};
    if (::stat("/", &status) != 0) return unseen(at, errno);
    if (auto judged = judge_part(at, status, base, user, users); !judged) return judged;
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
            if (!PAVIX_TRY(others_may_add(at, parent, user, users))) return {};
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
        if (auto judged = judge_part(next, status, base, user, users); !judged) return judged;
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
