// The program started as a user who is not root (tests that run as root run
// it as uid 4242), in homes laid out as real users have them, with what
// another local user (uid 65534) planted: the user's own links to folders of
// theirs start; a folder another user owns or could change stops the start
// with a sentence naming the folder, why and what to do, on standard error
// and, with a display, through the desktop; nothing in the planted folders
// changes; and each refused home starts once mended.

#include <fcntl.h>
#include <fmt/format.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace pavix::app::own_folders {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uid_t kOtherUser = 65534;
// A bound against a program that hangs, far beyond a start's time.
constexpr auto kRunLimit = std::chrono::seconds(120);
constexpr std::string_view kStarted = "Pavix serves its page";

// The user the program runs as: one who is not root when the tests are root.
uid_t user() { return ::geteuid() == 0 ? 4242 : ::geteuid(); }
gid_t user_group() { return ::geteuid() == 0 ? 4242 : ::getegid(); }

void give(const fs::path& path, uid_t owner) {
    if (owner == ::geteuid()) return;
    ASSERT_EQ(::geteuid(), 0u) << "only root can give " << path << " to another user";
    ASSERT_EQ(::lchown(path.c_str(), owner, owner == user() ? user_group() : owner), 0) << path;
}

std::string read_whole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every path under `folder` with the text of each file, links not followed.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        found[fs::relative(it->path(), folder).string()] = it->is_regular_file() ? read_whole(it->path()) : "";
    return found;
}

// The program as user() may start it. The build's own may lie where another
// user cannot reach it (a clone in root's home, or in any folder only its
// owner may enter): run as another user, it is a copy, made once in a folder
// of its own under the system's temporary folder that everyone may enter,
// and removed as the tests end. The program needs nothing beside it.
class Program {
public:
    static const Program& get() {
        static const Program program;
        return program;
    }
    const std::string& path() const { return path_; }
    // Where it runs: a folder it may enter.
    const std::string& folder() const { return folder_; }

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

private:
    Program() {
        if (::geteuid() != 0) {
            path_ = PAVIX_EXECUTABLE;
            folder_ = fs::path(path_).parent_path().string();
            return;
        }
        std::string pattern = (fs::temp_directory_path() / "pavix-program-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        folder_ = pattern;
        copied_ = true;
        fs::permissions(folder_, fs::perms(0755));
        const fs::path copy = fs::path(folder_) / fs::path(PAVIX_EXECUTABLE).filename();
        fs::copy_file(PAVIX_EXECUTABLE, copy);
        fs::permissions(copy, fs::perms(0755));
        path_ = copy.string();
    }
    ~Program() {
        std::error_code ignored;
        if (copied_) fs::remove_all(folder_, ignored);
    }

    std::string path_;
    std::string folder_;
    bool copied_ = false;
};

// The program with only `environment`, as user(); its standard streams on
// pipes. Every wait is bounded; a program still running at the end is killed.
class ProgramRun {
public:
    explicit ProgramRun(std::vector<std::string> environment) {
        // The sanitizers' options of the test, their reports on the program's
        // standard error, which the test reads (a log file they name may be
        // one the user cannot write).
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* value = std::getenv(name))
                environment.push_back(fmt::format("{}={}:log_path=stderr", name, value));
        const Program& executable = Program::get();
        std::string program = executable.path();
        std::vector<char*> argv{program.data(), nullptr};
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        const bool drop = ::geteuid() == 0;
        pid_ = ::fork();
        if (pid_ == 0) {
            const gid_t group = user_group();
            if (drop && (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
                         ::setresuid(user(), user(), user()) != 0))
                ::_exit(126);
            // The test's working folder may be one the user cannot enter.
            if (::dup2(in[0], STDIN_FILENO) < 0 || ::dup2(out[1], STDOUT_FILENO) < 0 ||
                ::dup2(err[1], STDERR_FILENO) < 0 || ::chdir(executable.folder().c_str()) != 0)
                ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        input_ = in[1];
        output_ = out[0];
        errors_ = err[0];
        if (pid_ < 0) throw std::runtime_error("fork");
    }
    ~ProgramRun() {
        if (pid_ > 0 && !code_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {input_, output_, errors_})
            if (fd >= 0) ::close(fd);
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Reads until the program says it started, or its output ends.
    bool started() {
        read_while([&] { return output.find(kStarted) == std::string::npos; });
        return output.find(kStarted) != std::string::npos;
    }
    // Closes standard input, the test control's way to quit.
    void quit() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }
    // Quits the program if it runs, reads standard output and errors to
    // their end, when every process that holds them (the program, and a tool
    // it started) is gone, and reaps the program: its exit code, or nothing
    // past the time limit.
    std::optional<int> finish() {
        quit();
        read_while([] { return true; });
        if (output_ >= 0 || errors_ >= 0) return std::nullopt;
        int status = 0;
        if (::waitpid(pid_, &status, 0) == pid_)
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return code_;
    }

    std::string output;
    std::string errors;

private:
    void read_while(const std::function<bool()>& go_on) {
        const auto deadline = Clock::now() + kRunLimit;
        while ((output_ >= 0 || errors_ >= 0) && go_on() && Clock::now() < deadline) {
            pollfd fds[2] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}};
            if (::poll(fds, 2, 100) <= 0) continue;
            read_some(output_, output);
            read_some(errors_, errors);
        }
    }
    static void read_some(int& fd, std::string& into) {
        if (fd < 0) return;
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 0) <= 0) return;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
        } else {
            ::close(fd);
            fd = -1;
        }
    }

    pid_t pid_ = -1;
    std::optional<int> code_;
    int input_ = -1, output_ = -1, errors_ = -1;
};

// What a refusal names: the folder (the path the application would use), its
// role, the part of its real path at fault and why.
enum class Fault { another_users_link, another_users_folder, open_to_others, acl_entry_of_another_user };

struct Refusal {
    std::string folder;  // relative to the test's base folder
    std::string role;
    std::string part;
    Fault fault;
    std::string variable = "XDG_DATA_HOME";
};

// A home and what another user planted in or around it, all relative to the
// test's base folder. Everything laid out is the user's unless named here.
struct Layout {
    std::vector<std::string> others;  // another user's, with all in them
    std::vector<std::string> roots;   // root's (the folder alone)
    std::vector<std::string> environment;
};

class OwnFolders {
public:
    OwnFolders() : umask_(::umask(022)) {
        std::string pattern = (fs::temp_directory_path() / "pavix-own-folders-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        base_ = pattern;
        fs::permissions(base_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(base_ / "home");
    }
    ~OwnFolders() {
        std::error_code ignored;
        fs::remove_all(base_, ignored);
        ::umask(umask_);
    }
    OwnFolders(const OwnFolders&) = delete;
    OwnFolders& operator=(const OwnFolders&) = delete;

    const fs::path& base() const { return base_; }
    fs::path at(std::string_view relative) const { return base_ / relative; }

    void folder(std::string_view relative, fs::perms mode = fs::perms(0755)) const {
        fs::create_directories(at(relative));
        fs::permissions(at(relative), mode);
    }
    void file(std::string_view relative, std::string_view text) const {
        fs::create_directories(at(relative).parent_path());
        std::ofstream(at(relative)) << text;
    }
    void link(std::string_view relative, const fs::path& target) const {
        fs::create_directories(at(relative).parent_path());
        fs::create_directory_symlink(target, at(relative));
    }

    // Gives everything under the base to the user, save what the layout
    // gives to another user or leaves to root.
    void hand_out(const Layout& layout) const {
        std::vector<fs::path> all;
        for (auto it = fs::recursive_directory_iterator(base_); it != fs::recursive_directory_iterator(); ++it)
            all.push_back(it->path());
        for (const fs::path& path : all) {
            uid_t owner = user();
            const std::string relative = fs::relative(path, base_).string();
            for (const std::string& other : layout.others)
                if (relative == other || relative.starts_with(other + "/")) owner = kOtherUser;
            for (const std::string& root : layout.roots)
                if (relative == root) owner = 0;
            give(path, owner);
        }
    }

    // The program's environment: the home, a plain PATH, test control and
    // `more`, where an XDG folder is named relative to the base folder.
    std::vector<std::string> environment(const std::vector<std::string>& more) const {
        std::vector<std::string> all{"HOME=" + at("home").string(), "PATH=/usr/bin:/bin", "PAVIX_TEST_CONTROL=1"};
        for (const std::string& e : more) {
            const std::size_t equals = e.find('=');
            all.push_back(e.starts_with("XDG_") ? e.substr(0, equals + 1) + at(e.substr(equals + 1)).string() : e);
        }
        return all;
    }

    std::string refusal_text(const Refusal& refusal) const {
        const std::string part = at(refusal.part).string();
        std::string why;
        std::string remedy;
        switch (refusal.fault) {
            case Fault::another_users_link:
                why = "is a link of another user's";
                remedy = "Remove the link";
                break;
            case Fault::another_users_folder:
                why = "belongs to another user";
                remedy = "Put a folder of your own in its place";
                break;
            case Fault::open_to_others:
                why = "is writable by other users";
                remedy = fmt::format("Make it writable by you alone (chmod go-w '{}')", part);
                break;
            case Fault::acl_entry_of_another_user:
                why = "is writable by the user nobody through an ACL entry";
                remedy = fmt::format("Remove the entry (setfacl -x u:nobody '{}')", part);
                break;
        }
        return fmt::format("{} can't be {}: {} {}. {}, or set {} to a folder of your own.", at(refusal.folder).string(),
                           refusal.role, part, why, remedy, refusal.variable);
    }

private:
    mode_t umask_;  // put back at the end: the layout's modes are the test's own
    fs::path base_;
};

constexpr std::string_view kDataRole = "the application's data folder";
constexpr std::string_view kAppDataRole = "the application's app-data folder";
constexpr std::string_view kData = "home/.local/share/com.zuvrak.pavix";

struct Case {
    std::string name;
    std::function<Layout(const OwnFolders&)> lay_out;
    // A start that goes ahead: what the program wrote where the links lead.
    std::string written;
    // A refused start: what it names, what another user planted (which
    // stays as it was) and how the user or their administrator mends it.
    std::optional<Refusal> refusal;
    std::string planted;
    std::function<void(const OwnFolders&)> mend;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

void starts_and_quits(const OwnFolders& homes, const Layout& layout) {
    ProgramRun run(homes.environment(layout.environment));
    EXPECT_TRUE(run.started()) << run.output << run.errors;
    EXPECT_EQ(run.finish(), 0) << run.errors;
}

class OwnFoldersTest : public ::testing::TestWithParam<Case> {};

TEST_P(OwnFoldersTest, TheUsersOwnStartAnythingAnotherUserCouldChangeIsRefusedUntilMended) {
    const Case& c = GetParam();
    OwnFolders homes;
    Layout layout = c.lay_out(homes);
    layout.environment.push_back("PAVIX_HEADLESS=1");
    homes.hand_out(layout);
    if (::testing::Test::HasFatalFailure()) return;
    if (!c.refusal) {
        starts_and_quits(homes, layout);
        EXPECT_TRUE(fs::is_directory(homes.at(c.written))) << c.written;
        return;
    }
    const auto planted = contents(homes.at(c.planted));
    ProgramRun refused(homes.environment(layout.environment));
    EXPECT_EQ(refused.finish(), 1);
    EXPECT_EQ(refused.errors, "Pavix could not start: " + homes.refusal_text(*c.refusal) + "\n");
    EXPECT_EQ(refused.output, "");
    if (!c.planted.empty()) {
        EXPECT_EQ(contents(homes.at(c.planted)), planted);
    }
    c.mend(homes);
    starts_and_quits(homes, layout);
}

void remove_link(const OwnFolders& homes, std::string_view link) { fs::remove(homes.at(link)); }

// Runs setfacl with `options` on a folder of the layout, as a user would.
void setfacl(const OwnFolders& homes, std::string_view options, std::string_view folder) {
    ASSERT_EQ(std::system(fmt::format("setfacl {} '{}'", options, homes.at(folder).string()).c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Homes, OwnFoldersTest,
    ::testing::Values(
        Case{.name = "LocalIsTheUsersLink",
             .lay_out =
                 [](const OwnFolders& h) {
                     h.folder("disk/local");
                     h.link("home/.local", h.at("disk/local"));
                     return Layout{};
                 },
             .written = "disk/local/share/com.zuvrak.pavix/logs"},
        Case{.name = "ShareIsTheUsersRelativeLink",
             .lay_out =
                 [](const OwnFolders& h) {
                     h.folder("disk/share");
                     h.link("home/.local/share", "../../disk/share");
                     return Layout{};
                 },
             .written = "disk/share/Zuvrak/Pavix/recordings"},
        Case{.name = "TheDataFolderIsTheUsersLink",
             .lay_out =
                 [](const OwnFolders& h) {
                     h.folder("disk/pavix");
                     h.link(kData, h.at("disk/pavix"));
                     return Layout{};
                 },
             .written = "disk/pavix/logs"},
        Case{.name = "TheAppFolderIsTheUsersLink",
             .lay_out =
                 [](const OwnFolders& h) {
                     h.folder("disk/app");
                     h.link("home/.local/share/Zuvrak/Pavix", h.at("disk/app"));
                     return Layout{};
                 },
             .written = "disk/app/recordings"},
        Case{.name = "ShareIsAnotherUsersLink",
             .lay_out =
                 [](const OwnFolders& h) {
                     h.file("theirs/share/com.zuvrak.pavix/notes", "theirs");
                     h.link("home/.local/share", h.at("theirs/share"));
                     return Layout{.others = {"home/.local/share", "theirs"}};
                 },
             .refusal = Refusal{std::string(kData), std::string(kDataRole), "home/.local/share",
                                Fault::another_users_link},
             .planted = "theirs",
             .mend = [](const OwnFolders& h) { remove_link(h, "home/.local/share"); }},
        Case{.name = "LocalIsAnotherUsersFolder",
             .lay_out =
                 [](const OwnFolders& h) {
                     h.file("home/.local/share/notes", "theirs");
                     return Layout{.others = {"home/.local"}};
                 },
             .refusal = Refusal{std::string(kData), std::string(kDataRole), "home/.local", Fault::another_users_folder},
             .planted = "home/.local/share",
             .mend = [](const OwnFolders& h) { h.hand_out({}); }},
        Case{.name = "ShareIsRootsBelowTheHome",
             .lay_out =
                 [](const OwnFolders& h) {
                     h.folder("home/.local/share");
                     return Layout{.roots = {"home/.local/share"}};
                 },
             .refusal = Refusal{std::string(kData), std::string(kDataRole), "home/.local/share",
                                Fault::another_users_folder},
             .mend = [](const OwnFolders& h) { h.hand_out({}); }},
        Case{.name = "ShareIsOpenToAll",
             .lay_out =
                 [](const OwnFolders& h) {
                     h.folder("home/.local/share", fs::perms(0777));
                     return Layout{};
                 },
             .refusal = Refusal{std::string(kData), std::string(kDataRole), "home/.local/share", Fault::open_to_others},
             .mend = [](const OwnFolders& h) { fs::permissions(h.at("home/.local/share"), fs::perms(0755)); }},
        Case{.name = "TheHomeIsTheUsersAlone",
             .lay_out =
                 [](const OwnFolders& h) {
                     h.folder("home", fs::perms(0700));
                     h.folder("home/.local/share", fs::perms(0700));
                     return Layout{};
                 },
             .written = std::string(kData) + "/logs"},
        Case{.name = "ShareHasAnAclEntryForTheUserAlone",
             .lay_out =
                 [](const OwnFolders& h) {
                     h.folder("home/.local/share", fs::perms(0700));
                     setfacl(h, fmt::format("-m u:{}:rwx", user()), "home/.local/share");
                     return Layout{};
                 },
             .written = std::string(kData) + "/logs"},
        Case{.name = "ShareLetsAnotherUserWriteThroughAnAclEntry",
             .lay_out =
                 [](const OwnFolders& h) {
                     h.folder("home/.local/share", fs::perms(0700));
                     setfacl(h, "-m u:nobody:rwx", "home/.local/share");
                     return Layout{};
                 },
             .refusal = Refusal{std::string(kData), std::string(kDataRole), "home/.local/share",
                                Fault::acl_entry_of_another_user},
             .mend = [](const OwnFolders& h) { setfacl(h, "-x u:nobody", "home/.local/share"); }},
        Case{.name = "TheDataFolderLetsAnotherUserWriteThroughAnAclEntry",
             .lay_out =
                 [](const OwnFolders& h) {
                     h.folder(kData, fs::perms(0700));
                     h.file(std::string(kData) + "/settings.json", "{}");
                     setfacl(h, "-m u:nobody:rwx", kData);
                     return Layout{};
                 },
             .refusal = Refusal{std::string(kData), std::string(kDataRole), std::string(kData),
                                Fault::acl_entry_of_another_user},
             .planted = std::string(kData),
             .mend = [](const OwnFolders& h) { setfacl(h, "-x u:nobody", kData); }},
        Case{.name = "TheDataHomeLiesInRootsFolderOpenToAllWithoutTheStickyBit",
             .lay_out =
                 [](const OwnFolders& h) {
                     h.folder("shared", fs::perms(0777));
                     return Layout{.roots = {"shared"}, .environment = {"XDG_DATA_HOME=shared/ann"}};
                 },
             .refusal = Refusal{"shared/ann/com.zuvrak.pavix", std::string(kDataRole), "shared", Fault::open_to_others},
             .mend = [](const OwnFolders& h) { fs::permissions(h.at("shared"), fs::perms(01777)); }},
        Case{.name = "AnotherUserPlantedTheAutostartFolderInAConfigFolderOpenToAll",
             .lay_out =
                 [](const OwnFolders& h) {
                     h.folder("home/.config", fs::perms(0777));
                     h.file("theirs/autostart/theirs.desktop", "[Desktop Entry]\nExec=theirs\n");
                     h.link("home/.config/autostart", h.at("theirs/autostart"));
                     return Layout{.others = {"home/.config/autostart", "theirs"}};
                 },
             .refusal = Refusal{"home/.config/autostart", "the autostart folder", "home/.config", Fault::open_to_others,
                                "XDG_CONFIG_HOME"},
             .planted = "theirs",
             .mend =
                 [](const OwnFolders& h) {
                     remove_link(h, "home/.config/autostart");
                     fs::permissions(h.at("home/.config"), fs::perms(0755));
                 }},
        Case{.name = "TheAppFoldersParentIsAnotherUsersLink",
             .lay_out =
                 [](const OwnFolders& h) {
                     h.file("theirs/Pavix/libraries.json", "[]");
                     h.link("home/.local/share/Zuvrak", h.at("theirs"));
                     return Layout{.others = {"home/.local/share/Zuvrak", "theirs"}};
                 },
             .refusal = Refusal{"home/.local/share/Zuvrak/Pavix", std::string(kAppDataRole), "home/.local/share/Zuvrak",
                                Fault::another_users_link},
             .planted = "theirs",
             .mend = [](const OwnFolders& h) { remove_link(h, "home/.local/share/Zuvrak"); }},
        Case{.name = "TheLegacyAppFolderIsAnotherUsersLink",
             .lay_out =
                 [](const OwnFolders& h) {
                     h.file("theirs/libraries.json", "[]");
                     h.link("home/.local/share/Zuvrak Pavix", h.at("theirs"));
                     return Layout{.others = {"home/.local/share/Zuvrak Pavix", "theirs"}};
                 },
             .refusal = Refusal{"home/.local/share/Zuvrak Pavix", std::string(kAppDataRole),
                                "home/.local/share/Zuvrak Pavix", Fault::another_users_link},
             .planted = "theirs",
             .mend = [](const OwnFolders& h) { remove_link(h, "home/.local/share/Zuvrak Pavix"); }}),
    [](const auto& info) { return info.param.name; });

// The same refusal started from a desktop: the user sees it through the
// desktop's notification, or a message window where that fails; without a
// display only standard error has it. The tools are stand-ins on PATH that
// note their arguments.
struct NoticeCase {
    std::string name;
    std::vector<std::string> display;
    int notify_exit;
    bool notified;
    bool window;
};

void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.name; }

class DesktopNoticeTest : public ::testing::TestWithParam<NoticeCase> {};

std::vector<std::string> noted_arguments(const fs::path& file) {
    std::vector<std::string> args;
    std::istringstream in(read_whole(file));
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    return args;
}

TEST_P(DesktopNoticeTest, TheRefusalIsShownWhereTheUserSeesIt) {
    const NoticeCase& c = GetParam();
    OwnFolders homes;
    homes.folder("home/.local/share", fs::perms(0777));
    homes.folder("notes");
    for (const auto& [tool, code] : {std::pair{"notify-send", c.notify_exit}, std::pair{"xmessage", 0}}) {
        homes.file(fmt::format("tools/{}", tool),
                   fmt::format("#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$PAVIX_NOTES/{}\"\nexit {}\n", tool, code));
        fs::permissions(homes.at(fmt::format("tools/{}", tool)), fs::perms(0755));
    }
    homes.hand_out({});
    if (::testing::Test::HasFatalFailure()) return;
    std::vector<std::string> environment = homes.environment(c.display);
    environment.push_back("PATH=" + homes.at("tools").string() + ":/usr/bin:/bin");
    std::erase(environment, "PATH=/usr/bin:/bin");
    environment.push_back("PAVIX_NOTES=" + homes.at("notes").string());

    ProgramRun refused(environment);
    EXPECT_EQ(refused.finish(), 1);
    const std::string why =
        homes.refusal_text({std::string(kData), std::string(kDataRole), "home/.local/share", Fault::open_to_others});
    EXPECT_EQ(refused.errors, "Pavix could not start: " + why + "\n");

    const auto notified = noted_arguments(homes.at("notes/notify-send"));
    if (c.notified) {
        EXPECT_EQ(notified, (std::vector<std::string>{"--urgency=critical", "Pavix could not start", why}));
    } else {
        EXPECT_FALSE(fs::exists(homes.at("notes/notify-send")));
    }
    const auto shown = noted_arguments(homes.at("notes/xmessage"));
    if (!c.window) {
        EXPECT_FALSE(fs::exists(homes.at("notes/xmessage")));
        return;
    }
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(
        std::vector<std::string>(shown.begin(), shown.end() - 1),
        (std::vector<std::string>{"-center", "-title", "Pavix could not start", "-buttons", "OK:0", "-default", "OK"}));
    // The text in lines a window without wrapping shows whole.
    std::string text = shown.back();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.size() <= 72 || line.find(' ') == std::string::npos) << line;
    std::ranges::replace(text, '\n', ' ');
    EXPECT_EQ(text, "Pavix could not start  " + why);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, DesktopNoticeTest,
    ::testing::Values(NoticeCase{"ANotificationTakesIt", {"DISPLAY=:4242"}, 0, true, false},
                      NoticeCase{"AWindowShowsItWhenTheNotificationFails", {"DISPLAY=:4242"}, 1, true, true},
                      NoticeCase{"WaylandHasTheNotificationAlone", {"WAYLAND_DISPLAY=wayland-4242"}, 1, true, false},
                      NoticeCase{"NoDisplayNothingButStandardError", {}, 0, false, false},
                      NoticeCase{"NoneForAHeadlessStart", {"DISPLAY=:4242", "PAVIX_HEADLESS=1"}, 0, false, false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace pavix::app::own_folders
