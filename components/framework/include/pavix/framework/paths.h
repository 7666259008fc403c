#pragma once
// Where the framework keeps the application's own files on this platform,
// named after the application identifier, and the one rule every folder the
// application writes into must meet.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pavix::framework {

struct Paths {
    std::filesystem::path data;        // $XDG_DATA_HOME/<identifier>
    std::filesystem::path local_data;  // $XDG_DATA_HOME/<identifier>
    std::filesystem::path config;      // $XDG_CONFIG_HOME/<identifier>
    std::filesystem::path log;         // <local data>/logs
    std::filesystem::path autostart;   // $XDG_CONFIG_HOME/autostart
};

// Reads HOME, XDG_DATA_HOME and XDG_CONFIG_HOME. With neither HOME nor the
// XDG variables set, the folders lie under the current folder.
[[nodiscard]] Paths resolve_paths(std::string_view identifier);

// What is wrong with a folder's path: the part at fault, why, and what the
// user can do about that part.
struct FolderFault {
    std::filesystem::path part;
    std::string why;     // "is writable by other users"
    std::string remedy;  // "Make it writable by you alone (chmod go-w '/home/ann/.local')"
};

// What the folder rule asks of the user database.
struct UserAccount {
    std::string name;
    gid_t group = 0;  // the primary group
};
struct GroupRecord {
    std::string name;
    std::vector<std::string> members;  // the listed members' names
};
class UserDatabase {
public:
    virtual ~UserDatabase() = default;
    [[nodiscard]] virtual std::optional<UserAccount> user(uid_t id) const = 0;
    [[nodiscard]] virtual std::optional<GroupRecord> group(gid_t id) const = 0;
    // Whether an account other than `user` has `group` as its primary
    // group; nothing when that cannot be known, because some accounts come
    // from a source that does not list them all (a directory service).
    [[nodiscard]] virtual std::optional<bool> primary_to_others(gid_t group, uid_t user) const = 0;
};

// The system's user database, through the name service. Every account can
// be listed only when its configuration names, for users and for groups,
// none but sources that list all they hold (lists_every_account).
[[nodiscard]] const UserDatabase& system_user_database();

// Whether the name service configured by `nsswitch` (the text of
// /etc/nsswitch.conf) lists every user and group: its "passwd" and "group"
// lines name only "files", "compat" or "systemd" (a database not named
// there is the local files). Directory services (LDAP, sssd, winbind, NIS
// and the like) are never asked for all they hold, or do not answer.
[[nodiscard]] bool lists_every_account(std::string_view nsswitch);

// Why `folder` cannot hold files of `user`'s, if it cannot. The folder is
// judged on its real path, part by part from the root: each part must be a
// folder of the user's, or of root's where it does not lie below the real
// path of `home`; no one else may write in it unless it is root's and
// sticky, as the system's temporary folder. Who may write is judged from
// the whole permission: the mode and every entry of the folder's access
// control list, through its mask; group write counts only when the group
// is certainly the user's own private one (`users`: the user's primary
// group, named as the user, with no other member, and no other account's
// primary group, which needs every account listed). Its default ACL is
// judged the same way, since every folder the application makes in it
// takes that on. A link the user or root owns is followed and its target
// judged the same way; one of another user's is a fault. Parts that do not
// exist yet are left for the application to make, save that a missing part
// in a root's sticky folder, where anyone may put something first, is made
// at once (mode 0700) and judged.
[[nodiscard]] std::expected<void, FolderFault> check_own_folder(const std::filesystem::path& folder,
                                                                const std::filesystem::path& home, uid_t user,
                                                                const UserDatabase& users = system_user_database());

// A folder the application writes into, as a refusal names it.
struct OwnFolder {
    std::filesystem::path path;
    std::string role;      // "the application's data folder"
    std::string variable;  // the environment variable that puts it elsewhere
};

// The sentence that refuses `folder` for `fault`: the folder, its role, the
// part at fault and why, and what the user can do.
[[nodiscard]] std::string refusal_text(const OwnFolder& folder, const FolderFault& fault);

// Makes `folder` with any missing parents. A refusal names it, the part that
// could not be made (or is no folder) and why, and what the user can do.
[[nodiscard]] std::expected<void, std::string> make_own_folder(const OwnFolder& folder);
// The refusal of a file in `folder` that could not be opened (`error`, the
// system's text): the user is to make the folder writable, or to put it
// elsewhere.
[[nodiscard]] std::string unopened_file_text(const OwnFolder& folder, const std::filesystem::path& file,
                                             std::string_view error);
// The one of own_folders(paths) at `path`, or one with a plain role.
[[nodiscard]] OwnFolder own_folder_at(const Paths& paths, const std::filesystem::path& path);

// The user's home as HOME names it; empty when HOME is not set.
[[nodiscard]] std::filesystem::path home_folder();

// Each of `folders` judged by check_own_folder for this process's user with
// the home_folder(): the refusal of the first that fails.
[[nodiscard]] std::expected<void, std::string> check_own_folders(std::span<const OwnFolder> folders);

// The folders of `paths` the application writes into: the data, local data
// and log folders, the config folder and the autostart folder.
[[nodiscard]] std::vector<OwnFolder> own_folders(const Paths& paths);

}  // namespace pavix::framework
