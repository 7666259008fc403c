// The folders the application writes into are used only when they are the
// user's own, judged on their real paths: the user's links to folders of
// theirs are followed, while a folder of another user's, or under one, stops
// the start with a sentence naming it before anything looks in it. (The
// program's own start, with the app-data folder, another user's plants and
// the desktop's notice, is checked in app/tests/own_folders_test.cpp.)

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "pavix/framework/app.h"
#include "pavix/framework/paths.h"
#include "pavix/framework/plugins/autostart.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/framework/plugins/single_instance.h"

namespace pavix::framework {
namespace {

namespace fs = std::filesystem;

// An environment variable set for the length of a test, then put back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* before = std::getenv(name)) before_ = before;
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { before_ ? ::setenv(name_, before_->c_str(), 1) : ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> before_;
};

// Every path under `folder`, links not followed.
std::set<std::string> contents(const fs::path& folder) {
    std::set<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        found.insert(fs::relative(it->path(), folder).string());
    return found;
}

std::expected<std::unique_ptr<App>, std::string> build_app() {
    Context context;
    context.config.identifier = "com.zuvrak.test";
    Builder builder;
    builder.plugin(std::make_unique<SingleInstancePlugin>(nullptr, [](int) {}));
    builder.plugin(std::make_unique<LogPlugin>(LogSettings{.file_stem = "zuvrak-pavix"}));
    builder.plugin(std::make_unique<AutostartPlugin>("Pavix", std::vector<std::string>{"--minimized"}));
    return builder.build(std::move(context));
}

// Where the application looks: a home, the data home under it or elsewhere,
// and the folder of the user's the layout puts at stake. A layout with a
// part at fault is refused; one without starts, its data where the links
// lead.
struct Layout {
    fs::path home;
    std::optional<fs::path> data_home;  // nothing: under the home
    fs::path at_stake;
    std::optional<fs::path> part;  // the part of the path at fault
    std::string why;               // what is wrong with it, and what to do
};

class DataFolderTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        fs::remove_all(base());
        fs::create_directories(home());
    }
    void TearDown() override { fs::remove_all(base()); }

    static fs::path base() { return fs::temp_directory_path() / fmt::format("pavix-data-folder-{}", ::getpid()); }
    static fs::path home() { return base() / "home"; }
    static fs::path share() { return home() / ".local" / "share"; }
    // A folder of the user's, with what an earlier run would leave in a
    // data folder: a file named as a window's page file.
    static fs::path plant(const fs::path& folder) {
        fs::create_directories(folder / "handover");
        std::ofstream(folder / "handover" / "notes.html") << "the user's own";
        return folder;
    }

    Layout lay_out(const std::string& name) {
        if (name == "the data folder is the user's link") {
            fs::create_directories(share());
            fs::create_directory_symlink(plant(base() / "elsewhere"), share() / "com.zuvrak.test");
            return {home(), {}, base() / "elsewhere"};
        }
        if (name == "a folder above it is the user's link") {
            fs::create_directories(home() / ".local");
            plant(base() / "elsewhere" / "com.zuvrak.test");
            fs::create_directory_symlink(base() / "elsewhere", share());
            return {home(), {}, base() / "elsewhere" / "com.zuvrak.test"};
        }
        if (name == "the data home is a loop of links") {
            plant(base() / "elsewhere");
            fs::create_directory_symlink(home() / "b", home() / "a");
            fs::create_directory_symlink(home() / "a", home() / "b");
            return {home(), home() / "a", base() / "elsewhere", home() / "a",
                    "leads through more than 40 links. Link straight to the folder"};
        }
        // A folder above it belongs to another user. Root gives one of the
        // test's own to nobody; any other user finds one of root's below a
        // home of root's.
        if (::geteuid() != 0)
            return {"/usr", fs::path("/usr/share"), plant(base() / "elsewhere"), fs::path("/usr/share"),
                    "belongs to another user. Put a folder of your own in its place"};
        plant(share() / "com.zuvrak.test");
        EXPECT_EQ(::chown((home() / ".local").c_str(), 65534, 65534), 0);
        return {home(),
                {},
                share() / "com.zuvrak.test",
                home() / ".local",
                "belongs to another user. Put a folder of your own in its place"};
    }
};

TEST_P(DataFolderTest, TheUsersOwnLinksStartAnythingElseStopsTheStartNamingThePathAndTouchesNothing) {
    const Layout layout = lay_out(GetParam());
    const std::set<std::string> before = contents(layout.at_stake);
    ASSERT_TRUE(before.contains("handover/notes.html"));
    const ScopedEnv home("HOME", layout.home.string());
    const ScopedEnv data_home("XDG_DATA_HOME",
                              layout.data_home ? std::optional(layout.data_home->string()) : std::nullopt);
    const ScopedEnv config_home("XDG_CONFIG_HOME", (base() / "config").string());
    const fs::path data = layout.data_home.value_or(layout.home / ".local" / "share") / "com.zuvrak.test";

    auto app = build_app();
    if (!layout.part) {
        ASSERT_TRUE(app.has_value()) << app.error();
        EXPECT_TRUE(fs::is_regular_file(layout.at_stake / "single-instance.lock"));
        // The data folder it is: what an earlier run left there is tidied.
        EXPECT_FALSE(fs::exists(layout.at_stake / "handover" / "notes.html"));
        return;
    }
    ASSERT_FALSE(app.has_value());
    EXPECT_EQ(app.error(),
              fmt::format("{} can't be the application's data folder: {} {}, or set XDG_DATA_HOME to a folder "
                          "of your own.",
                          data.string(), layout.part->string(), layout.why));
    EXPECT_EQ(contents(layout.at_stake), before);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DataFolderTest,
                         ::testing::Values("the data folder is the user's link", "a folder above it is the user's link",
                                           "the data home is a loop of links",
                                           "a folder above it belongs to another user"),
                         [](const auto& info) {
                             std::string name;
                             for (const char c : info.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

unsigned mode_of(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(DataFolderCheck, TakesTheUsersOwnFoldersAndRootsAboveTheHomeOrOutsideIt) {
    const fs::path base = fs::temp_directory_path() / fmt::format("pavix-own-folder-{}", ::getpid());
    fs::remove_all(base);
    fs::create_directories(base / "home" / ".local");
    fs::create_directory_symlink(base / "home", base / "link");
    EXPECT_TRUE(check_own_folder(base / "home" / ".local" / "share" / "app", base / "home", ::geteuid()));
    EXPECT_TRUE(check_own_folder(base / "link" / ".local", "/nowhere", ::geteuid()));
    // ".." after a link is the parent of the link's target, as the system
    // reads it, not the folder the link lies in.
    fs::create_directories(base / "deep" / "er");
    fs::create_directories(base / "deep" / "x");
    fs::create_directory_symlink(base / "deep" / "er", base / "home" / "er");
    fs::permissions(base / "deep" / "x", fs::perms(0777));
    const auto through = check_own_folder(base / "home" / "er" / ".." / "x", base / "home", ::geteuid());
    ASSERT_FALSE(through);
    EXPECT_EQ(through.error().part, base / "deep" / "x");
    EXPECT_EQ(through.error().why, "is writable by other users");
    fs::remove_all(base);
}

// A part that is missing in the system's temporary folder, where any user
// may put one first, is made at once, the user's alone.
TEST(DataFolderCheck, MakesAMissingPartInARootsStickyFolderTheUsersAlone) {
    const fs::path made = fs::temp_directory_path() / fmt::format("pavix-sticky-{}", ::getpid());
    fs::remove_all(made);
    struct stat temp {};
    ASSERT_EQ(::stat(fs::temp_directory_path().c_str(), &temp), 0);
    ASSERT_EQ(temp.st_uid, 0u);
    ASSERT_EQ(temp.st_mode & 01777, 01777u);
    EXPECT_TRUE(check_own_folder(made / "share" / "app", "", ::geteuid()));
    EXPECT_EQ(mode_of(made), 0700u);
    EXPECT_FALSE(fs::exists(made / "share"));  // in the user's own folder: the application's to make
    fs::remove_all(made);
}

// The user database of the ACL and group checks: the test's user, named
// "ann", whose primary group is the test's group (its folders' group);
// "nobody" (65534) and the group "users" (100). What the group of the
// user's folders is, and whether every account can be listed, is the case's.
class TestUsers final : public UserDatabase {
public:
    GroupRecord own_group{"ann", {}};
    std::optional<bool> primary_to_others_answer = false;

    std::optional<UserAccount> user(uid_t id) const override {
        if (id == ::geteuid()) return UserAccount{"ann", ::getegid()};
        if (id == 65534) return UserAccount{"nobody", 65534};
        return std::nullopt;
    }
    std::optional<GroupRecord> group(gid_t id) const override {
        if (id == ::getegid()) return own_group;
        if (id == 100) return GroupRecord{"users", {"nobody"}};
        return std::nullopt;
    }
    std::optional<bool> primary_to_others(gid_t, uid_t) const override { return primary_to_others_answer; }
};

// A home whose share folder (and the data folder in it) the case lays out:
// a mode, ACL entries set with setfacl, what the user database says. A case
// refused names the part and why, and its remedy, run in a shell as the
// user would run it, mends it.
struct AclCase {
    std::string name;
    std::string part;  // "share" or "app"
    mode_t mode = 0700;
    std::string setfacl;  // setfacl's options and entries, on the part
    std::function<void(TestUsers&)> users = [](TestUsers&) {};
    std::string why;  // empty: it starts
    std::string remedy;
};

void PrintTo(const AclCase& c, std::ostream* out) { *out << c.name; }

class AccessListTest : public ::testing::TestWithParam<AclCase> {};

TEST_P(AccessListTest, WhoElseMayWriteIsJudgedFromTheModeAndEveryAclEntry) {
    const AclCase& c = GetParam();
    const fs::path base = fs::temp_directory_path() / fmt::format("pavix-acl-{}", ::getpid());
    fs::remove_all(base);
    const fs::path home = base / "home";
    const fs::path app = home / ".local" / "share" / "app";
    fs::create_directories(app);
    const fs::path part = c.part == "app" ? app : app.parent_path();
    ASSERT_EQ(::chmod(part.c_str(), c.mode), 0);
    if (!c.setfacl.empty()) ASSERT_EQ(std::system(fmt::format("setfacl {} '{}'", c.setfacl, part.string()).c_str()), 0);
    TestUsers users;
    c.users(users);

    const auto judged = check_own_folder(app, home, ::geteuid(), users);
    if (c.why.empty()) {
        EXPECT_TRUE(judged) << judged.error().why;
    } else {
        ASSERT_FALSE(judged);
        EXPECT_EQ(judged.error().part, part);
        EXPECT_EQ(judged.error().why, c.why);
        EXPECT_EQ(judged.error().remedy, fmt::format(fmt::runtime(c.remedy), part.string()));
        const std::string& remedy = judged.error().remedy;
        const std::size_t open = remedy.find('(');
        ASSERT_EQ(std::system(remedy.substr(open + 1, remedy.size() - open - 2).c_str()), 0) << remedy;
        EXPECT_TRUE(check_own_folder(app, home, ::geteuid(), users));
    }
    fs::remove_all(base);
}

void not_every_account_listed(TestUsers& users) { users.primary_to_others_answer = std::nullopt; }

INSTANTIATE_TEST_SUITE_P(
    Homes, AccessListTest,
    ::testing::Values(AclCase{.name = "TheUsersAlone", .part = "share"},
                      AclCase{.name = "GroupWritableInTheUsersPrivateGroup", .part = "share", .mode = 0775},
                      // The mode's group bits are the ACL's mask here, not the group's grant.
                      AclCase{.name = "AnAclEntryForTheUserAloneInASharedGroup",
                              .part = "share",
                              .setfacl = fmt::format("-m u:{}:rwx", ::geteuid()),
                              .users =
                                  [](TestUsers& users) {
                                      users.own_group.members = {"ann", "bob"};
                                  }},
                      AclCase{.name = "AnAclEntryThatTheMaskKeepsFromWriting",
                              .part = "share",
                              .setfacl = "-n -m u:nobody:rwx,m::rx"},
                      AclCase{.name = "AnAclEntryToReadOnly", .part = "share", .setfacl = "-m u:nobody:rx,g:users:rx"},
                      AclCase{.name = "ShareLetsAnotherUserWrite",
                              .part = "share",
                              .setfacl = "-m u:nobody:rwx",
                              .why = "is writable by the user nobody through an ACL entry",
                              .remedy = "Remove the entry (setfacl -x u:nobody '{}')"},
                      AclCase{.name = "TheDataFolderLetsAnotherUserWrite",
                              .part = "app",
                              .setfacl = "-m u:nobody:rwx",
                              .why = "is writable by the user nobody through an ACL entry",
                              .remedy = "Remove the entry (setfacl -x u:nobody '{}')"},
                      AclCase{.name = "ShareLetsAnotherGroupWrite",
                              .part = "share",
                              .setfacl = "-m g:users:rwx",
                              .why = "is writable by the group users through an ACL entry",
                              .remedy = "Remove the entry (setfacl -x g:users '{}')"},
                      AclCase{.name = "AnAclGrantOfTheOwningGroupThatIsShared",
                              .part = "share",
                              .setfacl = "-m u:nobody:rx,g::rwx",
                              .users =
                                  [](TestUsers& users) {
                                      users.own_group.members = {"ann", "bob"};
                                  },
                              .why = "is writable by other users",
                              .remedy = "Make it writable by you alone (chmod go-w '{}')"},
                      AclCase{.name = "ShareLetsAnotherUserWriteInWhatIsMadeInIt",
                              .part = "share",
                              .setfacl = "-m d:u:nobody:rwx",
                              .why = "lets the user nobody write in what is made in it (a default ACL entry)",
                              .remedy = "Remove the entry (setfacl -x d:u:nobody '{}')"},
                      AclCase{.name = "TheDataFolderLetsOthersWriteInWhatIsMadeInIt",
                              .part = "app",
                              .setfacl = "-m d:o::rwx",
                              .why = "lets other users write in what is made in it (its default ACL)",
                              .remedy = "Remove its default ACL (setfacl -k '{}')"},
                      AclCase{.name = "GroupWritableInAGroupNamedOtherwise",
                              .part = "share",
                              .mode = 0775,
                              .users = [](TestUsers& users) { users.own_group.name = "staff"; },
                              .why = "is writable by other users",
                              .remedy = "Make it writable by you alone (chmod go-w '{}')"},
                      AclCase{.name = "GroupWritableInAGroupWithAnotherMember",
                              .part = "share",
                              .mode = 0775,
                              .users =
                                  [](TestUsers& users) {
                                      users.own_group.members = {"ann", "bob"};
                                  },
                              .why = "is writable by other users",
                              .remedy = "Make it writable by you alone (chmod go-w '{}')"},
                      AclCase{.name = "GroupWritableInAnotherAccountsPrimaryGroup",
                              .part = "share",
                              .mode = 0775,
                              .users = [](TestUsers& users) { users.primary_to_others_answer = true; },
                              .why = "is writable by other users",
                              .remedy = "Make it writable by you alone (chmod go-w '{}')"},
                      AclCase{.name = "GroupWritableWhereNotEveryAccountCanBeListed",
                              .part = "share",
                              .mode = 0775,
                              .users = not_every_account_listed,
                              .why = "is writable by other users",
                              .remedy = "Make it writable by you alone (chmod go-w '{}')"}),
    [](const auto& info) { return info.param.name; });

// Accounts a directory service holds are never all listed, so a group's
// other members there cannot be known.
TEST(DataFolderCheck, EveryAccountIsListedOnlyFromLocalSources) {
    const std::pair<std::string_view, bool> cases[] = {
        {"passwd: files systemd\ngroup: files systemd\nhosts: files dns\n", true},
        {"# passwd: sss\npasswd:\tcompat\ngroup: files [NOTFOUND=return] systemd # sss\n", true},
        {"hosts: files dns\n", true},  // the local files by default
        {"passwd: files sss\ngroup: files sss\n", false},
        {"passwd: files systemd\ngroup: files ldap\n", false},
        {"passwd: files winbind\n", false},
        {"passwd: files [SUCCESS=merge] nis\n", false},
    };
    for (const auto& [nsswitch, listed] : cases) EXPECT_EQ(lists_every_account(nsswitch), listed) << nsswitch;
}

// A data folder that cannot be made (its data home lies where the user
// cannot write, here where no one can) stops the start with a sentence that
// names it, the part that could not be made and what the user can do.
TEST(DataFolderCheck, ADataFolderThatCannotBeMadeStopsTheStartNamingItAndWhatToDo) {
    const fs::path base = fs::temp_directory_path() / fmt::format("pavix-unmade-{}", ::getpid());
    const fs::path nowhere = fmt::format("/proc/pavix-{}", ::getpid());
    const ScopedEnv home("HOME", base.string());
    const ScopedEnv data_home("XDG_DATA_HOME", (nowhere / "data").string());
    const ScopedEnv config_home("XDG_CONFIG_HOME", (base / "config").string());
    auto app = build_app();
    ASSERT_FALSE(app.has_value());
    EXPECT_EQ(app.error(), fmt::format("{0}/data/com.zuvrak.test can't be the application's data folder: {0} could "
                                       "not be made (No such file or directory). Make it yourself, or set "
                                       "XDG_DATA_HOME to a folder of your own.",
                                       nowhere.string()));
    fs::remove_all(base);
}

// Start at login judges its folder again when it writes: an autostart entry
// is a command the next login runs.
TEST(DataFolderCheck, StartAtLoginWritesOnlyIntoAnAutostartFolderOfTheUsersOwn) {
    const fs::path base = fs::temp_directory_path() / fmt::format("pavix-autostart-{}", ::getpid());
    fs::remove_all(base);
    fs::create_directories(base / "config");
    const ScopedEnv home("HOME", base.string());
    const ScopedEnv data_home("XDG_DATA_HOME", (base / "data").string());
    const ScopedEnv config_home("XDG_CONFIG_HOME", (base / "config").string());
    auto app = build_app();
    ASSERT_TRUE(app.has_value()) << app.error();
    auto* autostart = (*app)->plugin<AutostartPlugin>();

    fs::permissions(base / "config", fs::perms(0777));
    const auto refused = autostart->enable();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              fmt::format("{0}/config/autostart can't be the autostart folder: {0}/config is writable by other users. "
                          "Make it writable by you alone (chmod go-w '{0}/config'), or set XDG_CONFIG_HOME to a "
                          "folder of your own.",
                          base.string()));
    EXPECT_FALSE(fs::exists(base / "config" / "autostart"));

    fs::permissions(base / "config", fs::perms(0755));
    ASSERT_TRUE(autostart->enable());
    EXPECT_TRUE(autostart->is_enabled());
    app->reset();
    fs::remove_all(base);
}

}  // namespace
}  // namespace pavix::framework
