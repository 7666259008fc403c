// How a window's page address, and the window token in it, reach the
// browser that opens it: through nothing another local user can read.

#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>

#include "bridge_fixture.h"

namespace pavix::framework::bridge_test {
namespace {

std::string read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

unsigned mode_of(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Whether a user other than the file's owner (in its group or not) may
// read the file: it lets them read it, and every folder above lets them in.
bool readable_by_others(const std::filesystem::path& file) {
    if ((mode_of(file) & 0044) == 0) return false;
    for (auto folder = file.parent_path();; folder = folder.parent_path()) {
        if ((mode_of(folder) & 0011) == 0) return false;
        if (folder == folder.root_path()) return true;
    }
}

TEST_F(BridgeTest, HandsAPageAddressOverInAFileOnlyThisUserMayRead) {
    auto& bridge = dynamic_cast<BridgeBackend&>(app_->backend());
    const auto address = bridge.handover_address(*app_->window("main"));
    ASSERT_TRUE(address) << address.error();
    EXPECT_EQ(address->find(token("main")), std::string::npos);
    ASSERT_TRUE(address->starts_with("file:///")) << *address;
    const std::filesystem::path file = address->substr(7);
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(file.parent_path()), 0700u);
    EXPECT_NE(read_whole(file).find(app_->window("main")->page_address()), std::string::npos) << read_whole(file);
    // The page's first call with the window's token: the file has served.
    EXPECT_EQ(call("echo", R"({"text":"hi"})").body, R"("hi")");
    EXPECT_FALSE(std::filesystem::exists(file));
}

// The bridge started with something already where its page files go.
class BridgeHandoverFolderTest : public BridgeTest {
protected:
    static std::filesystem::path handover_folder() { return data_home() / "com.zuvrak.test" / "handover"; }
    // Another folder of the user's, with a file of theirs.
    static std::filesystem::path elsewhere() { return data_home() / "elsewhere"; }
    // What is there before the bridge starts.
    virtual void lay_out() = 0;

    void SetUp() override {
        std::filesystem::create_directories(elsewhere());
        std::ofstream(elsewhere() / "main.html") << "the user's own";
        std::filesystem::create_directories(handover_folder().parent_path());
        lay_out();
        BridgeTest::SetUp();
    }
};

// The handover folder is a link to another folder.
class BridgeLinkedHandoverTest : public BridgeHandoverFolderTest {
    void lay_out() override { std::filesystem::create_directory_symlink(elsewhere(), handover_folder()); }
};

TEST_F(BridgeLinkedHandoverTest, LeavesTheLinkedFolderAloneAndHandsNothingOverThroughIt) {
    EXPECT_EQ(read_whole(elsewhere() / "main.html"), "the user's own");
    auto& bridge = dynamic_cast<BridgeBackend&>(app_->backend());
    const auto address = bridge.handover_address(*app_->window("main"));
    ASSERT_FALSE(address) << *address;
    EXPECT_EQ(address.error(), handover_folder().string() + " is a link, not a folder of this user's own");
    EXPECT_EQ(read_whole(elsewhere() / "main.html"), "the user's own");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere()), {}), 1);
}

// The handover folder is the user's own, with what an earlier run left
// among other things.
class BridgeLeftHandoverTest : public BridgeHandoverFolderTest {
    void lay_out() override {
        std::filesystem::create_directory(handover_folder());
        for (const char* name : {"main.html", "recorder-bar.html", "main.html.partial", "notes.txt", "main.htm"})
            std::ofstream(handover_folder() / name) << "left";
        std::filesystem::create_directory(handover_folder() / "folder.html");
        std::filesystem::create_symlink(elsewhere() / "main.html", handover_folder() / "link.html");
    }
};

TEST_F(BridgeLeftHandoverTest, RemovesOnlyThePageFilesAnEarlierRunLeft) {
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(handover_folder()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"folder.html", "link.html", "main.htm", "notes.txt"}));
    EXPECT_EQ(read_whole(elsewhere() / "main.html"), "the user's own");
}

// The bridge opening its windows in a stand-in browser: a shell script of
// the test's own, given what the backend gives Chromium.
class BridgeBrowserTest : public BridgeTest {
protected:
    static std::filesystem::path browser() { return data_home() / "browser"; }
    // The stand-in's commands.
    virtual std::string script() const = 0;

    BridgeOptions options() const override {
        BridgeOptions options = BridgeTest::options();
        options.open_windows = true;
        options.chromium = browser();
        return options;
    }

    void SetUp() override {
        std::filesystem::create_directories(data_home());
        std::ofstream(browser()) << "#!/bin/sh\n" << script();
        std::filesystem::permissions(browser(), std::filesystem::perms::owner_all);
        BridgeTest::SetUp();
    }
};

// The window opens in Debian's Chromium, headless, as the backend starts it
// (the stand-in only adds the headless switches and keeps Chromium's home
// folder among the test's files).
class BridgeWindowTest : public BridgeBrowserTest {
protected:
    std::string script() const override {
        const std::string home = (data_home() / "home").string();
        return fmt::format("mkdir -p '{0}'\nHOME='{0}' exec /usr/bin/chromium --headless=new --disable-gpu \"$@\"\n",
                           home);
    }
};

TEST_F(BridgeWindowTest, OpensAWindowWithItsTokenInNoProcessArgumentsEnvironmentOrFileOthersMayRead) {
    const auto start = std::filesystem::file_time_type::clock::now();
    WindowConfig config;
    config.label = "arrival";
    config.url = "arrive.html";
    config.visible = true;
    ASSERT_TRUE(app_->create_window(config));
    const std::string secret = token("arrival");
    ASSERT_TRUE(arrived_by(std::chrono::steady_clock::now() + std::chrono::seconds(60)))
        << "the window's page never called with its token";
    EXPECT_FALSE(std::filesystem::exists(data_home() / "com.zuvrak.test" / "handover" / "arrival.html"));

    for (const auto& process : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = process.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        for (const char* part : {"cmdline", "environ"})
            EXPECT_EQ(read_whole(process.path() / part).find(secret), std::string::npos) << process.path() / part;
    }
    // Every file the test's run wrote, Chromium's own among them.
    const auto options = std::filesystem::directory_options::skip_permission_denied;
    for (const std::filesystem::path& root :
         {std::filesystem::temp_directory_path(), std::filesystem::path("/dev/shm")}) {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root, options, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code ignored;
            if (!it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
            if (it->last_write_time(ignored) < start || it->file_size(ignored) > 64 * 1024 * 1024) continue;
            if (read_whole(it->path()).find(secret) == std::string::npos) continue;
            EXPECT_FALSE(readable_by_others(it->path())) << it->path() << " holds the token";
        }
    }
}

// A browser that ends only once the application has gone: it tells its
// process id, ignores the request to end and waits for the test's word.
class BridgeLingeringBrowserTest : public BridgeBrowserTest {
protected:
    static std::filesystem::path pid_file() { return data_home() / "browser.pid"; }
    static std::filesystem::path end_file() { return data_home() / "browser.end"; }

    std::string script() const override {
        return fmt::format(
            "trap '' TERM\necho $$ > '{0}.partial' && mv '{0}.partial' '{0}'\n"
            "while [ ! -e '{1}' ] && [ -e '{0}' ]; do sleep 0.05; done\n",
            pid_file().string(), end_file().string());
    }

    void SetUp() override {
        std::error_code ignored;
        for (const auto& file : {pid_file(), end_file()}) std::filesystem::remove(file, ignored);
        BridgeBrowserTest::SetUp();
    }
    // A test that stopped short leaves no browser behind.
    void TearDown() override {
        std::ofstream(end_file()).flush();
        BridgeBrowserTest::TearDown();
    }
};

TEST_F(BridgeLingeringBrowserTest, AWindowsBrowserThatEndsAfterTheApplicationTouchesNothingOfIt) {
    WindowConfig config;
    config.label = "lingering";
    config.url = "index.html";
    config.visible = true;
    ASSERT_TRUE(app_->create_window(config));
    ASSERT_TRUE(eventually([] { return std::filesystem::exists(pid_file()); }));
    const pid_t browser = std::stoi(read_whole(pid_file()));
    end_app();
    std::ofstream(end_file()).flush();
    // Its end is seen (the process is reaped) with the application gone.
    EXPECT_TRUE(eventually([browser] { return ::kill(browser, 0) != 0; }));
}

}  // namespace
}  // namespace pavix::framework::bridge_test
