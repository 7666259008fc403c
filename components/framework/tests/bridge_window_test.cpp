// How a window's page address, and the window token in it, reach the
// browser that opens it: through nothing another local user can read.

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "bridge/handover.h"
#include "bridge_fixture.h"
#include "pavix/framework/plugins/log.h"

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

TEST_F(BridgeTest, HandsAPageAddressOverInAFileOnlyThisUserMayReadUntilTheBridgeStops) {
    auto& bridge = dynamic_cast<BridgeBackend&>(app_->backend());
    const auto address = bridge.handover_address(*app_->window("main"));
    ASSERT_TRUE(address) << address.error();
    EXPECT_EQ(address->find(token("main")), std::string::npos);
    ASSERT_TRUE(address->starts_with("file:///")) << *address;
    const std::filesystem::path file = address->substr(7);
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(file.parent_path()), 0700u);
    EXPECT_NE(read_whole(file).find(app_->window("main")->page_address()), std::string::npos) << read_whole(file);
    // The page's calls with the window's token leave the file: the command
    // printed with it opens the page again, as often as it is run.
    EXPECT_EQ(call("echo", R"({"text":"hi"})").body, R"("hi")");
    EXPECT_EQ(call("echo", R"({"text":"again"})").body, R"("again")");
    EXPECT_NE(read_whole(file).find(app_->window("main")->page_address()), std::string::npos);
    EXPECT_EQ(bridge.handover_address(*app_->window("main")), address) << "asked again, the same file";
    end_app();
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

// The handover folder belongs to another user (its owner is not the user
// the handover works for): what is in it stays, and no page file goes there.
TEST(AddressHandoverTest, LeavesAnotherUsersFolderAloneAndHandsNothingOverThroughIt) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pavix-handover-" + std::to_string(::getpid())) / "handover";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "main.html") << "left";
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    const uid_t other = status.st_uid == 65534 ? 65533 : 65534;

    AddressHandover handover(folder, other);
    const auto address = handover.write("main", "http://pavix.localhost/#token=secret");
    ASSERT_FALSE(address) << *address;
    EXPECT_EQ(address.error(), folder.string() + " is not a folder of this user's own");
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"main.html"});
    EXPECT_EQ(read_whole(folder / "main.html"), "left");
    std::filesystem::remove_all(folder.parent_path());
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
        // The stand-ins hear no request to close: they end by the signal.
        options.browser_close_grace = std::chrono::milliseconds(500);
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

// Where each descriptor of a process leads ("socket:[1234]", a file's
// path), by descriptor number; the listing's own is left out.
std::map<int, std::string> descriptors_of(const std::string& pid) {
    const std::filesystem::path folder = "/proc/" + (pid == "self" ? std::to_string(::getpid()) : pid) + "/fd";
    std::map<int, std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code gone;
        const auto target = std::filesystem::read_symlink(entry.path(), gone);
        if (!gone && target != folder) found[std::stoi(entry.path().filename().string())] = target.string();
    }
    return found;
}

// Whether the descriptor of this process is closed on exec.
bool closed_on_exec(int fd) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    for (std::string line; std::getline(info, line);)
        if (line.starts_with("flags:")) return (std::stoul(line.substr(6), nullptr, 8) & O_CLOEXEC) != 0;
    return false;
}

// A browser that notes its process id as it was started, then waits to be
// ended.
class BridgeBrowserDescriptorsTest : public BridgeBrowserTest {
protected:
    static std::filesystem::path pid_file() { return data_home() / "browser.pid"; }

    std::string script() const override {
        return fmt::format("echo $$ > '{0}.partial' && mv '{0}.partial' '{0}'\nexec sleep 600\n", pid_file().string());
    }
    void configure(Builder& builder) override {
        builder.plugin(std::make_unique<LogPlugin>(LogSettings{.folder = data_home() / "logs"}));
    }
    void SetUp() override {
        before_ = descriptors_of("self");
        BridgeBrowserTest::SetUp();
    }
    void TearDown() override {
        BridgeBrowserTest::TearDown();
        stop_file_log();
    }

    std::map<int, std::string> before_;  // this process's descriptors before the application
};

TEST_F(BridgeBrowserDescriptorsTest, ABrowserStartedWithConnectionsOpenHoldsNoneOfTheBackEndsDescriptors) {
    // A page's event stream and a caller that has said nothing yet.
    std::string rest;
    LoopbackSocket stream(port_);
    stream.write("GET /events?token=" + token("main") +
                 " HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\n\r\n");
    stream.read_until(rest, ": open\n\n");
    LoopbackSocket quiet(port_);
    quiet.write("G");
    ASSERT_TRUE(eventually([this] { return open_connections() == 2; }));

    WindowConfig config;
    config.label = "browser";
    config.url = "index.html";
    config.visible = true;
    ASSERT_TRUE(app_->create_window(config));
    // The browser as it runs: the program it became, with what it was given.
    ASSERT_TRUE(eventually([] {
        return std::filesystem::exists(pid_file()) && read_whole(pid_file()).ends_with("\n") &&
               read_whole("/proc/" + read_whole(pid_file()).substr(0, read_whole(pid_file()).size() - 1) + "/comm") ==
                   "sleep\n";
    }));
    const std::string browser = read_whole(pid_file()).substr(0, read_whole(pid_file()).size() - 1);

    // Every descriptor the back end opened is closed on exec: its sockets,
    // the connections and the log among them.
    const std::map<int, std::string> own = descriptors_of("self");
    std::set<std::string> opened;
    for (const auto& [fd, target] : own) {
        if (const auto was = before_.find(fd); was != before_.end() && was->second == target) continue;
        opened.insert(target);
        EXPECT_TRUE(closed_on_exec(fd)) << "descriptor " << fd << " (" << target << ")";
    }
    EXPECT_TRUE(opened.contains((data_home() / "logs" / "app.log").string()));
    EXPECT_GE(std::ranges::count_if(opened, [](const std::string& t) { return t.starts_with("socket:"); }), 3);

    // The browser has its own pipe ends (3 and 4) and /dev/null for its
    // standard ones; nothing it holds is the back end's.
    std::set<std::string> back_end;
    for (const auto& [fd, target] : own) back_end.insert(target);
    const std::map<int, std::string> held = descriptors_of(browser);
    for (const auto& [fd, target] : held) {
        if (fd <= 2) {
            EXPECT_EQ(target, "/dev/null") << "descriptor " << fd;
        } else if (fd > 4) {
            EXPECT_FALSE(back_end.contains(target)) << "the browser holds the back end's " << target;
        }
    }
    EXPECT_TRUE(held.contains(3) && held.contains(4)) << "its pipe to the back end";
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

// The bridge driving its windows' browsers: a stand-in of the test's own
// that speaks the DevTools protocol on its pipe as Chromium does, notes its
// arguments and every message it gets in "<label>.log" (the label is its
// user data folder's name), and closes its window as the user would once
// "<label>.close" appears (the page's target goes, noted "page gone", then
// the browser, which lingers first while "<label>.linger" is there). Once "<label>.ask"
// appears, the user closes it while its page asks before it goes: it asks
// the back end's session the browser's question before the page goes; once
// "<label>.reload" appears, the user reloads the page, which asks it so
// too, and the page stays (the user answered "stay"). Its
// window is in the state last given to it, or in the one "<label>.state"
// names once that appears (the user changed it through the desktop). Its
// page loads once opened, and sees a screen of 1600 x 1000 whose work area
// starts 30 pixels down; its window stands where it was launched or last
// placed, though, launched with "<label>.frame" there, never higher than
// that many pixels below the work area's top (a window manager keeping a
// new window's frame inside the screen). Asked to close (Browser.close),
// also while it lingers, it ends, once "<label>.deaf" is not there. Ended
// by SIGTERM, it notes "terminated". While
// "<label>.undo" is there, a state given to its window is undone at once
// (the user put it back before anyone looked). Once "<label>.hangup3" or
// "<label>.hangup4" appears, it closes that end of its pipe (3: it reads no
// more; 4: it writes no more) and lingers without a word, as a browser on
// its way out.
class BridgeDrivenWindowTest : public BridgeBrowserTest {
protected:
    static std::filesystem::path notes() { return data_home() / "notes"; }

    std::string script() const override {
        return fmt::format(R"py(exec python3 -u -c '
import json, os, select, signal, sys, time
args = sys.argv[1:]
label = os.path.basename(next(a[16:] for a in args if a.startswith("--user-data-dir=")))
notes = "{0}"
log = open(os.path.join(notes, label + ".log"), "a", buffering=1)
log.write(json.dumps({{"pid": os.getpid(), "args": args}}) + "\n")
def terminated(*_):
    log.write("terminated\n")
    os._exit(0)
signal.signal(signal.SIGTERM, terminated)
def send(message):
    os.write(4, json.dumps(message).encode() + b"\0")
page = {{"targetId": "page-" + label, "type": "page"}}
state = "normal"
place = next(([int(n) for n in a[18:].split(",")] for a in args if a.startswith("--window-position=")), None)
frame = os.path.join(notes, label + ".frame")
if place and os.path.exists(frame):
    place[1] = max(place[1], 30 + int(open(frame).read()))
pending = b""
asked_to_close = False
while True:
    if asked_to_close and not os.path.exists(os.path.join(notes, label + ".deaf")):
        sys.exit(0)
    for end in (3, 4):
        if os.path.exists(os.path.join(notes, "%s.hangup%d" % (label, end))):
            os.remove(os.path.join(notes, "%s.hangup%d" % (label, end)))
            os.close(end)
            log.write("hung up %d\n" % end)
            while True:
                time.sleep(0.05)
    if os.path.exists(os.path.join(notes, label + ".close")):
        os.remove(os.path.join(notes, label + ".close"))
        send({{"method": "Target.targetDestroyed", "params": {{"targetId": page["targetId"]}}}})
        log.write("page gone\n")
        while os.path.exists(os.path.join(notes, label + ".linger")):
            if select.select([3], [], [], 0.02)[0] and b"Browser.close" in os.read(3, 65536):
                log.write(json.dumps({{"method": "Browser.close"}}) + "\n")
                break
        sys.exit(0)
    for going in ["ask", "reload"]:
        if not os.path.exists(os.path.join(notes, label + "." + going)):
            continue
        os.remove(os.path.join(notes, label + "." + going))
        if going == "reload":
            send({{"method": "Page.frameStartedNavigating", "sessionId": "session-" + label,
                   "params": {{"frameId": "frame", "url": "http://pavix.localhost/index.html", "navigationType": "reload"}}}})
        send({{"method": "Page.javascriptDialogOpening", "sessionId": "session-" + label,
               "params": {{"url": "http://pavix.localhost/index.html", "frameId": "frame", "message": "",
                          "type": "beforeunload", "hasBrowserHandler": True}}}})
        if going == "reload":
            send({{"method": "Page.frameStoppedLoading", "sessionId": "session-" + label, "params": {{"frameId": "frame"}}}})
    if not select.select([3], [], [], 0.02)[0]:
        continue
    chunk = os.read(3, 65536)
    if not chunk:
        sys.exit(0)
    pending += chunk
    while b"\0" in pending:
        text, pending = pending.split(b"\0", 1)
        message = json.loads(text)
        log.write(json.dumps({{"method": message["method"], "params": message["params"], "sessionId": message.get("sessionId")}}) + "\n")
        result = {{"windowId": 7}} if message["method"] == "Browser.getWindowForTarget" else {{}}
        if message["method"] == "Target.attachToTarget":
            result = {{"sessionId": "session-" + label}}
        if message["method"] == "Browser.setWindowBounds" and not os.path.exists(os.path.join(notes, label + ".undo")):
            state = message["params"]["bounds"].get("windowState", state)
            if "left" in message["params"]["bounds"]:
                place = [message["params"]["bounds"]["left"], message["params"]["bounds"]["top"]]
        if message["method"] == "Browser.getWindowBounds":
            users = os.path.join(notes, label + ".state")
            if os.path.exists(users):
                state = open(users).read()
                os.remove(users)
            result = {{"bounds": {{"windowState": state}}}}
            if place:
                result["bounds"].update(left=place[0], top=place[1])
        if message["method"] == "Runtime.evaluate":
            result = {{"result": {{"type": "object", "value": [0, 30, 1600, 1000]}}}}
        answer = {{"id": message["id"], "result": result}}
        if "sessionId" in message:
            answer["sessionId"] = message["sessionId"]
        send(answer)
        if message["method"] == "Target.setDiscoverTargets":
            send({{"method": "Target.targetCreated", "params": {{"targetInfo": page}}}})
        if message["method"] == "Browser.close":
            asked_to_close = True
        if message["method"] == "Page.navigate":
            url = message["params"]["url"]
            send({{"method": "Page.frameNavigated", "sessionId": message["sessionId"],
                   "params": {{"frame": {{"id": "frame", "url": url}}}}}})
            send({{"method": "Page.loadEventFired", "sessionId": message["sessionId"], "params": {{}}}})
' "$@"
)py",
                           notes().string());
    }

    void SetUp() override {
        std::filesystem::create_directories(notes());
        BridgeBrowserTest::SetUp();
    }
    // This one ends when asked to close, in the time a busy machine may take.
    BridgeOptions options() const override {
        BridgeOptions options = BridgeBrowserTest::options();
        options.browser_close_grace = std::chrono::seconds(60);
        return options;
    }

    void configure(Builder& builder) override {
        builder.on_window_event([this](WindowEvent& event) {
            if (event.kind == WindowEventKind::moved) moves_.push_back(event.window.label());
            if (event.kind != WindowEventKind::close_requested || event.window.label() != "keeper") return;
            ++close_requests_;
            event.prevent_close = true;
            (void)event.window.hide();
        });
    }

    Window& open(std::string label, bool in_taskbar, double width, double height) {
        WindowConfig config;
        config.label = std::move(label);
        config.url = "index.html";
        config.width = width;
        config.height = height;
        config.skip_taskbar = !in_taskbar;
        config.visible = false;
        Window* window = nullptr;
        app_->run_on_main_and_wait([&] { window = *app_->create_window(config); });
        return *window;
    }
    // Runs a change of the window on the event loop, as the application's handlers do.
    void on_loop(const std::function<void()>& change) { app_->run_on_main_and_wait(change); }
    // Shows the windows and waits until each one's browser has its window.
    void show_in_browsers(std::initializer_list<Window*> windows) {
        on_loop([&] {
            for (Window* window : windows) (void)window->show();
        });
        for (Window* window : windows) ASSERT_TRUE(told(window->label(), R"("method": "Browser.getWindowForTarget")"));
    }

    static std::string log_of(std::string_view label) { return read_whole(notes() / (std::string(label) + ".log")); }
    // Whether the window's browser got a message holding `text` (a compact
    // JSON piece), after the first `skip` bytes of its log.
    static bool told(std::string_view label, std::string_view text, std::size_t skip = 0) {
        return eventually([&] {
            const std::string log = log_of(label);
            return log.size() > skip && log.find(text, skip) != std::string::npos;
        });
    }
    // The process ids of the window's browsers so far, in the order started.
    static std::vector<pid_t> browsers_of(std::string_view label) {
        std::vector<pid_t> pids;
        std::istringstream lines(log_of(label));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with(R"({"pid": )")) pids.push_back(std::stoi(line.substr(8)));
        return pids;
    }
    // Makes the file for the window's browser and waits until the back end
    // has read what the browser did about it: the browser takes the file,
    // and the back end asks for the window's state twice after (the first
    // answer follows what the browser sent).
    static void went_through(const std::filesystem::path& file, std::string_view label) {
        std::ofstream(file).flush();
        ASSERT_TRUE(eventually([&] { return !std::filesystem::exists(file); }));
        ASSERT_TRUE(looked_twice_since(label, log_of(label).size()));
    }
    // Whether the back end asked for the window's state twice after the
    // log's first `from` bytes (the second look is asked once the first is
    // answered: what the browser sent before that answer has been read).
    static bool looked_twice_since(std::string_view label, std::size_t from) {
        return eventually([&] {
            const std::string log = log_of(label);
            const std::size_t first = log.find("Browser.getWindowBounds", from);
            return first != std::string::npos && log.find("Browser.getWindowBounds", first + 1) != std::string::npos;
        });
    }
    static bool ended(pid_t pid) {
        return eventually([pid] { return ::kill(pid, 0) != 0; });
    }

    int close_requests_ = 0;          // on the event loop
    std::vector<std::string> moves_;  // the windows the back end moved, on the event loop
};

TEST_F(BridgeDrivenWindowTest, EachWindowIsABrowserOfItsOwnThatAHiddenPageOutlivesWhereTheTaskbarKeepsIt) {
    Window& keeper = open("keeper", /*in_taskbar=*/true, 1040, 680);
    Window& bar = open("bar", /*in_taskbar=*/false, 440, 64);
    on_loop([&] { (void)keeper.show(); });
    on_loop([&] { (void)bar.show(); });
    ASSERT_TRUE(told("keeper", R"("method": "Browser.getWindowForTarget")"));
    ASSERT_TRUE(told("bar", R"("method": "Browser.getWindowForTarget")"));
    const std::string webview = (data_home() / "com.zuvrak.test" / "webview").string();
    EXPECT_NE(log_of("keeper").find("--user-data-dir=" + webview + "/keeper\""), std::string::npos) << log_of("keeper");
    EXPECT_NE(log_of("bar").find("--user-data-dir=" + webview + "/bar\""), std::string::npos) << log_of("bar");
    EXPECT_NE(log_of("keeper").find(R"("--remote-debugging-pipe")"), std::string::npos);
    EXPECT_NE(log_of("bar").find(R"("--window-size=440,64")"), std::string::npos);
    // Each opens blank and is given its page over a session of its own: the
    // token first, in the page's session storage, then the address without it.
    ASSERT_TRUE(told("keeper", R"("method": "Page.navigate", "params": {"url": "http://pavix.localhost/index.html"}, )"
                               R"("sessionId": "session-keeper"})"));
    const std::string keeper_log = log_of("keeper");
    const std::size_t first_script =
        keeper_log.find(R"(sessionStorage.setItem(\"pavix-window-token\", \")" + token("keeper") + R"(\")");
    EXPECT_LT(first_script, keeper_log.find("Page.navigate")) << keeper_log;
    std::size_t tokens = 0;
    for (auto at = keeper_log.find(token("keeper")); at != std::string::npos;
         at = keeper_log.find(token("keeper"), at + 1))
        ++tokens;
    EXPECT_EQ(tokens, 1u) << "the token went elsewhere too";
    EXPECT_NE(
        keeper_log.find(R"("--app=data:text/html;charset=utf-8,%3C%21doctype%20html%3E%3Ctitle%3E%3C%2Ftitle%3E")"),
        std::string::npos);
    const pid_t keeper_pid = browsers_of("keeper").at(0);
    const pid_t bar_pid = browsers_of("bar").at(0);
    EXPECT_NE(keeper_pid, bar_pid);

    // Hidden, the window in the taskbar is minimised and its page lives on;
    // shown and focused, it is restored and raised.
    std::size_t seen = log_of("keeper").size();
    on_loop([&] { (void)keeper.hide(); });
    ASSERT_TRUE(told("keeper", R"("bounds": {"windowState": "minimized"})", seen));
    seen = log_of("keeper").size();
    on_loop([&] {
        (void)keeper.show();
        (void)keeper.set_focus();
    });
    ASSERT_TRUE(told("keeper", R"("method": "Target.activateTarget", "params": {"targetId": "page-keeper"})", seen));
    EXPECT_NE(log_of("keeper").find(R"("bounds": {"windowState": "normal"})", seen), std::string::npos);
    // Its size follows the window's.
    on_loop([&] { keeper.set_size({900, 600}); });
    EXPECT_TRUE(told("keeper", R"("bounds": {"height": 600, "width": 900})"));
    EXPECT_EQ(::kill(keeper_pid, 0), 0) << "the hidden window's browser was ended";

    // The window kept out of the taskbar ends with its page when hidden; shown
    // at once again, its new browser starts once the old one has ended, so
    // that the new launcher never hands the window to the one ending.
    on_loop([&] { (void)bar.hide(); });
    on_loop([&] { (void)bar.show(); });
    ASSERT_TRUE(eventually([] { return browsers_of("bar").size() == 2; })) << log_of("bar");
    EXPECT_NE(::kill(bar_pid, 0), 0);
    EXPECT_EQ(browsers_of("keeper").size(), 1u);
    // It was asked to close, as a user quits it, and ended by itself.
    EXPECT_NE(log_of("bar").find(R"("method": "Browser.close")"), std::string::npos) << log_of("bar");
    EXPECT_EQ(log_of("bar").find("terminated"), std::string::npos);

    // Where the desktop put a window is not known; where the application
    // puts it, it goes.
    EXPECT_FALSE(bar.outer_position().has_value());
    on_loop([&] { (void)bar.set_outer_position({30, 40}); });
    EXPECT_TRUE(told("bar", R"("bounds": {"left": 30, "top": 40})"));
    EXPECT_EQ(bar.outer_position(), (PhysicalPosition{30, 40}));
}

TEST_F(BridgeDrivenWindowTest, AWindowTheUserClosesIsAskedToCloseAndOpensAnewWhenShownAgain) {
    Window& keeper = open("keeper", /*in_taskbar=*/true, 800, 600);
    on_loop([&] { (void)keeper.show(); });
    ASSERT_TRUE(told("keeper", R"("method": "Browser.getWindowForTarget")"));
    const pid_t first = browsers_of("keeper").at(0);
    std::ofstream(notes() / "keeper.close").flush();
    ASSERT_TRUE(eventually([&] { return !keeper.is_visible(); }));
    EXPECT_FALSE(keeper.is_closed()) << "the application kept it";
    int requests = 0;
    on_loop([&] { requests = close_requests_; });
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(keeper.emit("n")) << "its page is gone";
    ASSERT_TRUE(ended(first));

    on_loop([&] { (void)keeper.show(); });
    ASSERT_TRUE(eventually([] { return browsers_of("keeper").size() == 2; }));
    on_loop([&] { requests = close_requests_; });
    EXPECT_EQ(requests, 1) << "the bridge's own end of a browser is no user's close";

    // A window nothing keeps goes with its page.
    Window& other = open("other", /*in_taskbar=*/true, 800, 600);
    on_loop([&] { (void)other.show(); });
    ASSERT_TRUE(told("other", R"("method": "Browser.getWindowForTarget")"));
    std::ofstream(notes() / "other.close").flush();
    EXPECT_TRUE(eventually([&] { return other.is_closed(); }));
}

// The user minimises, restores or maximises the real window through the
// desktop, behind the application's back.
TEST_F(BridgeDrivenWindowTest, TheWindowTakesOnWhatTheUserMadeOfTheRealWindowAndIsHiddenAgainFromThere) {
    Window& keeper = open("keeper", /*in_taskbar=*/true, 800, 600);
    on_loop([&] { (void)keeper.show(); });
    ASSERT_TRUE(told("keeper", R"("method": "Browser.getWindowBounds")"));
    const auto users_change = [](std::string_view state) {
        std::ofstream(notes() / "keeper.state.partial") << state;
        std::filesystem::rename(notes() / "keeper.state.partial", notes() / "keeper.state");
    };
    // Whether the real window was given the state after the log's first
    // `seen` bytes, and the back end has looked at it there since (a look
    // asked for before does not count).
    const auto given = [](std::string_view state, std::size_t seen) {
        const std::string text = fmt::format(R"("bounds": {{"windowState": "{}"}})", state);
        return told("keeper", text, seen) && looked_twice_since("keeper", log_of("keeper").find(text, seen));
    };

    // Hidden (minimised), then restored by the user: shown, and hidden again
    // by the application, minimised again.
    std::size_t seen = log_of("keeper").size();
    on_loop([&] { (void)keeper.hide(); });
    ASSERT_TRUE(given("minimized", seen));
    users_change("normal");
    ASSERT_TRUE(eventually([&] { return keeper.is_visible(); }));
    seen = log_of("keeper").size();
    on_loop([&] { (void)keeper.hide(); });
    ASSERT_TRUE(given("minimized", seen));
    EXPECT_FALSE(keeper.is_visible());

    // Shown, then maximised and minimised by the user: the window is so,
    // and the real window is given nothing back.
    on_loop([&] { (void)keeper.show(); });
    ASSERT_TRUE(given("normal", seen));
    seen = log_of("keeper").size();
    users_change("maximized");
    ASSERT_TRUE(eventually([&] { return keeper.is_maximized(); }));
    users_change("minimized");
    ASSERT_TRUE(eventually([&] { return keeper.is_minimized(); }));
    EXPECT_TRUE(keeper.is_visible());
    // Looked at twice more since: nothing was given meanwhile.
    ASSERT_TRUE(looked_twice_since("keeper", log_of("keeper").size()));
    EXPECT_EQ(log_of("keeper").find("Browser.setWindowBounds", seen), std::string::npos) << log_of("keeper");
}

// A restore the back end has yet to see, which came as the application
// hid the window, does not keep the next hide from hiding it.
TEST_F(BridgeDrivenWindowTest, AUsersRestoreNoLookHasSeenDoesNotSwallowTheNextHide) {
    Window& keeper = open("keeper", /*in_taskbar=*/true, 800, 600);
    on_loop([&] { (void)keeper.show(); });
    ASSERT_TRUE(told("keeper", R"("method": "Browser.getWindowBounds")"));
    std::ofstream(notes() / "keeper.undo").flush();
    std::size_t seen = log_of("keeper").size();
    on_loop([&] { (void)keeper.hide(); });
    ASSERT_TRUE(told("keeper", R"("bounds": {"windowState": "minimized"})", seen));
    std::filesystem::remove(notes() / "keeper.undo");
    seen = log_of("keeper").size();
    on_loop([&] { (void)keeper.hide(); });
    EXPECT_TRUE(told("keeper", R"("bounds": {"windowState": "minimized"})", seen)) << log_of("keeper");
}

// The user closes the real window (its close button, Alt+F4, Ctrl+W) while
// its page asks before it goes: where the page lives on when hidden, the
// back end answers the browser's question itself and the application
// decides; elsewhere the question is the user's.
TEST_F(BridgeDrivenWindowTest, AUsersCloseWhileThePageAsksBeforeItGoesKeepsThePageWhereItLivesOnHidden) {
    Window& keeper = open("keeper", /*in_taskbar=*/true, 800, 600);
    Window& bar = open("bar", /*in_taskbar=*/false, 440, 64);
    on_loop([&] {
        (void)keeper.show();
        (void)bar.show();
    });
    ASSERT_TRUE(told("keeper", R"("method": "Page.navigate")"));
    ASSERT_TRUE(told("bar", R"("method": "Page.disable")")) << "the bar's page has loaded";
    // The back end's answers "stay" to the keeper's questions.
    const auto answers = [] {
        const std::string log = log_of("keeper");
        const std::string answer =
            R"("method": "Page.handleJavaScriptDialog", "params": {"accept": false}, "sessionId": "session-keeper"})";
        std::size_t count = 0;
        for (auto at = log.find(answer); at != std::string::npos; at = log.find(answer, at + 1)) ++count;
        return count;
    };
    for (int close = 1; close <= 2; ++close) {
        std::ofstream(notes() / "keeper.ask").flush();
        ASSERT_TRUE(eventually([&] {
            int requests = 0;
            on_loop([&] { requests = close_requests_; });
            return requests == close;
        }));
        // The answer is on its way to the browser as the application decides.
        EXPECT_TRUE(eventually([&] { return answers() == static_cast<std::size_t>(close); })) << log_of("keeper");
        on_loop([&] { (void)keeper.show(); });
    }
    // A reload's question is the user's.
    went_through(notes() / "keeper.reload", "keeper");
    int requests = 0;
    on_loop([&] { requests = close_requests_; });
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(answers(), 2u) << log_of("keeper");
    std::ofstream(notes() / "keeper.ask").flush();
    ASSERT_TRUE(eventually([&] {
        on_loop([&] { requests = close_requests_; });
        return requests == 3;
    }));
    EXPECT_TRUE(eventually([&] { return answers() == 3u; })) << log_of("keeper");
    // Its page stays: its events are still watched, its browser lives.
    EXPECT_EQ(log_of("keeper").find("Page.disable"), std::string::npos) << log_of("keeper");
    EXPECT_FALSE(keeper.is_closed());
    EXPECT_EQ(browsers_of("keeper").size(), 1u);
    EXPECT_EQ(::kill(browsers_of("keeper").at(0), 0), 0);

    // The bar's page asks the user through the browser.
    went_through(notes() / "bar.ask", "bar");
    EXPECT_EQ(log_of("bar").find("Page.handleJavaScriptDialog"), std::string::npos) << log_of("bar");
    EXPECT_TRUE(bar.is_visible());
}

// The user closed the window while its page asks before it goes, then
// opened it again (the tray's Open) before the back end heard of the close:
// the close, older than the show, closes nothing.
TEST_F(BridgeDrivenWindowTest, AUsersCloseTheBrowserAskedAboutBeforeALaterShowLeavesTheWindowShown) {
    Window& keeper = open("keeper", /*in_taskbar=*/true, 800, 600);
    on_loop([&] { (void)keeper.show(); });
    ASSERT_TRUE(told("keeper", R"("method": "Page.navigate")"));
    const std::size_t seen = log_of("keeper").size();
    on_loop([&] {
        std::ofstream(notes() / "keeper.ask").flush();
        EXPECT_TRUE(eventually([] { return !std::filesystem::exists(notes() / "keeper.ask"); }));
        keeper.unminimize();
        (void)keeper.show();
        (void)keeper.set_focus();
    });
    // The browser's question was answered "stay", and the show carried out.
    ASSERT_TRUE(told("keeper", R"("method": "Page.handleJavaScriptDialog")", seen));
    ASSERT_TRUE(told("keeper", R"("method": "Target.activateTarget")", seen));
    // The back end has read all the browser sent before.
    ASSERT_TRUE(looked_twice_since("keeper", log_of("keeper").size()));
    int requests = 0;
    on_loop([&] { requests = close_requests_; });
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(keeper.is_visible());
}

// The screen is the one the windows' pages see; a window the application
// has not placed stands in its middle, from its launch once the screen is
// known, else as soon as it is.
TEST_F(BridgeDrivenWindowTest, TheMonitorIsTheScreenThePagesSeeAndAWindowNotPlacedStandsInItsMiddle) {
    Window& keeper = open("keeper", /*in_taskbar=*/true, 1040, 680);
    Window& bar = open("bar", /*in_taskbar=*/false, 440, 64);
    EXPECT_EQ(keeper.current_monitor(), std::nullopt);
    EXPECT_EQ(keeper.primary_monitor(), std::nullopt);
    on_loop([&] { (void)keeper.show(); });
    ASSERT_TRUE(told("keeper", R"("bounds": {"left": 280, "top": 190})"));
    EXPECT_EQ(log_of("keeper").find("--window-position"), std::string::npos);
    // The application hears it moved: a place it could not give it before
    // the screen was known is its to give now.
    std::vector<std::string> moves;
    on_loop([&] { moves = moves_; });
    EXPECT_EQ(moves, std::vector<std::string>{"keeper"});
    const MonitorInfo screen{.work_position = {0, 30}, .work_size = {1600, 1000}, .scale_factor = 1.0};
    EXPECT_EQ(bar.current_monitor(), screen);
    EXPECT_EQ(bar.primary_monitor(), screen);

    on_loop([&] { (void)bar.show(); });
    ASSERT_TRUE(told("bar", R"("method": "Browser.getWindowForTarget")"));
    EXPECT_NE(log_of("bar").find(R"("--window-position=580,498")"), std::string::npos) << log_of("bar");
    // Where the application put it, it stays.
    on_loop([&] { (void)bar.set_outer_position({30, 40}); });
    ASSERT_TRUE(told("bar", R"("bounds": {"left": 30, "top": 40})"));
    EXPECT_EQ(log_of("bar").find(R"("left": 580)"), std::string::npos) << log_of("bar");
    on_loop([&] { moves = moves_; });
    EXPECT_EQ(moves, std::vector<std::string>{"keeper"});
}

// A window manager that keeps a new window's frame inside the screen put a
// window launched too near the top straight down, to give its title bar
// room: the window is placed no higher after. One the desktop left where
// it was launched goes where it is asked.
TEST_F(BridgeDrivenWindowTest, AWindowTheDesktopPutLowerToFitItsFrameIsPlacedNoHigherAfter) {
    std::ofstream(notes() / "bar.frame") << 20;
    Window& bar = open("bar", /*in_taskbar=*/false, 440, 64);
    Window& keeper = open("keeper", /*in_taskbar=*/true, 800, 600);
    on_loop([&] {
        (void)bar.set_outer_position({580, 46});
        (void)bar.show();
        (void)keeper.set_outer_position({100, 40});
        (void)keeper.show();
    });
    const auto placed = [&](Window& window, PhysicalPosition asked, std::string_view given) {
        const std::string label = window.label();
        const std::size_t seen = log_of(label).size();
        on_loop([&] { (void)window.set_outer_position(asked); });
        EXPECT_TRUE(told(label, given, seen)) << log_of(label);
    };
    // Along the top (fitted, and centred again), at its top, lower down.
    placed(bar, {600, 46}, R"("bounds": {"left": 600, "top": 50})");
    placed(bar, {16, 40}, R"("bounds": {"left": 16, "top": 50})");
    placed(bar, {16, 300}, R"("bounds": {"left": 16, "top": 300})");
    placed(keeper, {100, 35}, R"("bounds": {"left": 100, "top": 35})");
}

// The grace a browser whose page went by itself has to end by itself.
template <int GraceMs>
class BridgeGraceTest : public BridgeDrivenWindowTest {
protected:
    BridgeOptions options() const override {
        BridgeOptions options = BridgeDrivenWindowTest::options();
        options.page_gone_grace = std::chrono::milliseconds(GraceMs);
        return options;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove(notes() / "keeper.linger", ignored);
        BridgeDrivenWindowTest::TearDown();
    }
};
using BridgeLongGraceTest = BridgeGraceTest<600'000>;
using BridgeNoGraceTest = BridgeGraceTest<0>;

// What its page sent as it went still goes out: the browser ends by itself
// once its window has closed. A window shown again meanwhile waits for that
// end; the application's own end ends the browser at once.
TEST_F(BridgeLongGraceTest, ABrowserWhosePageWentIsLeftToEndByItselfAndEndedWhenTheApplicationEnds) {
    Window& keeper = open("keeper", /*in_taskbar=*/true, 800, 600);
    on_loop([&] { (void)keeper.show(); });
    ASSERT_TRUE(told("keeper", R"("method": "Browser.getWindowForTarget")"));
    const pid_t first = browsers_of("keeper").at(0);
    std::ofstream(notes() / "keeper.linger").flush();
    std::ofstream(notes() / "keeper.close").flush();
    ASSERT_TRUE(eventually([&] { return !keeper.is_visible(); }));
    on_loop([&] { (void)keeper.show(); });
    std::filesystem::remove(notes() / "keeper.linger");
    ASSERT_TRUE(ended(first));
    ASSERT_TRUE(eventually([] { return browsers_of("keeper").size() == 2; })) << log_of("keeper");
    EXPECT_EQ(log_of("keeper").find("terminated"), std::string::npos) << "ended before the grace";

    const pid_t second = browsers_of("keeper").at(1);
    ASSERT_TRUE(told("keeper", R"("method": "Browser.getWindowForTarget")",
                     log_of("keeper").find("\"pid\": " + std::to_string(second))));
    std::ofstream(notes() / "keeper.linger").flush();
    std::ofstream(notes() / "keeper.close").flush();
    ASSERT_TRUE(eventually([&] { return !keeper.is_visible(); }));
    const std::size_t before_end = log_of("keeper").size();
    end_app();
    EXPECT_TRUE(ended(second));
    EXPECT_NE(log_of("keeper").find(R"("method": "Browser.close")", before_end), std::string::npos)
        << "the application's end waited for the grace";
}

// One that does not end by itself is ended once the grace is over, and a
// window shown again meanwhile then opens anew.
TEST_F(BridgeNoGraceTest, ABrowserWhosePageWentIsEndedAfterTheGraceAndAWindowShownAgainOpensAnew) {
    Window& keeper = open("keeper", /*in_taskbar=*/true, 800, 600);
    on_loop([&] { (void)keeper.show(); });
    ASSERT_TRUE(told("keeper", R"("method": "Browser.getWindowForTarget")"));
    std::ofstream(notes() / "keeper.linger").flush();
    std::ofstream(notes() / "keeper.close").flush();
    ASSERT_TRUE(eventually([&] { return !keeper.is_visible(); }));
    on_loop([&] { (void)keeper.show(); });
    ASSERT_TRUE(ended(browsers_of("keeper").at(0)));
    EXPECT_NE(log_of("keeper").find(R"("method": "Browser.close")"), std::string::npos);
    EXPECT_TRUE(eventually([] { return browsers_of("keeper").size() == 2; })) << log_of("keeper");
}

// A window's browser may end at any moment, its pipe with it. Whichever end
// of the pipe goes first, the back end takes it for the window's end, as a
// close by the user, writes nothing more into it and lives on; shown again,
// the window opens anew.
TEST_F(BridgeNoGraceTest, ABrowserWhosePipeEndsIsAWindowTheUserClosedAndTheBackEndLivesOn) {
    Window& keeper = open("keeper", /*in_taskbar=*/true, 800, 600);
    int round = 0;
    for (const int end : {3, 4}) {
        SCOPED_TRACE(end == 3 ? "the browser reads no more" : "the browser writes no more");
        ++round;
        on_loop([&] { (void)keeper.show(); });
        ASSERT_TRUE(eventually([&] { return browsers_of("keeper").size() == static_cast<std::size_t>(round); }));
        const pid_t browser = browsers_of("keeper").back();
        ASSERT_TRUE(told("keeper", R"("method": "Browser.getWindowBounds")",
                         log_of("keeper").find("\"pid\": " + std::to_string(browser))));
        std::ofstream(notes() / fmt::format("keeper.hangup{}", end)).flush();
        ASSERT_TRUE(eventually([&] { return !keeper.is_visible(); }));
        int requests = 0;
        on_loop([&] { requests = close_requests_; });
        EXPECT_EQ(requests, round);
        EXPECT_FALSE(keeper.emit("n")) << "its page is gone";
        EXPECT_EQ(call("echo", R"({"text":"alive"})").body, R"("alive")");
        // Ended once its (here no) grace is over.
        EXPECT_TRUE(ended(browser));
    }
}

// The quit asks every window's browser to close, as a user quits it, so
// that each writes what its page stored; the application's end waits for
// each to end (within the quit window) before any signal, and no window
// opens once the quit has begun.
TEST_F(BridgeDrivenWindowTest, TheQuitAsksEveryBrowserToCloseWaitsForItsEndAndOpensNoWindowMore) {
    Window& keeper = open("keeper", /*in_taskbar=*/true, 800, 600);
    Window& bar = open("bar", /*in_taskbar=*/false, 440, 64);
    Window& other = open("other", /*in_taskbar=*/true, 800, 600);
    show_in_browsers({&keeper, &bar});
    const pid_t keeper_pid = browsers_of("keeper").at(0);
    const pid_t bar_pid = browsers_of("bar").at(0);
    // The bar's browser takes its time to end once asked.
    std::ofstream(notes() / "bar.deaf").flush();
    app_->begin_quit();
    ASSERT_TRUE(told("keeper", R"("method": "Browser.close")"));
    ASSERT_TRUE(told("bar", R"("method": "Browser.close")"));
    ASSERT_TRUE(ended(keeper_pid));
    on_loop([&] { (void)other.show(); });
    // The application's end waits for the bar's browser; calls that come
    // meanwhile are refused.
    app_->exit(0);
    EXPECT_EQ(call("echo", R"({"text":"late"})").status, 503u);
    EXPECT_EQ(::kill(bar_pid, 0), 0);
    std::filesystem::remove(notes() / "bar.deaf");
    end_app();
    EXPECT_TRUE(ended(bar_pid));
    for (const char* label : {"keeper", "bar"}) EXPECT_EQ(log_of(label).find("terminated"), std::string::npos) << label;
    EXPECT_TRUE(browsers_of("other").empty()) << log_of("other");
}

// A browser that does not end when asked to close gets a signal after its
// grace: a hidden bar's, and one still there as the application ends.
class BridgeDeafBrowserTest : public BridgeDrivenWindowTest {
protected:
    BridgeOptions options() const override {
        BridgeOptions options = BridgeDrivenWindowTest::options();
        options.browser_close_grace = std::chrono::milliseconds(300);
        return options;
    }
};

TEST_F(BridgeDeafBrowserTest, ABrowserThatDoesNotEndWhenAskedToCloseIsSignalledAfterItsGrace) {
    Window& bar = open("bar", /*in_taskbar=*/false, 440, 64);
    Window& keeper = open("keeper", /*in_taskbar=*/true, 800, 600);
    show_in_browsers({&bar, &keeper});
    for (const char* label : {"bar", "keeper"}) std::ofstream(notes() / (std::string(label) + ".deaf")).flush();
    on_loop([&] { (void)bar.hide(); });
    ASSERT_TRUE(ended(browsers_of("bar").at(0)));
    end_app();
    ASSERT_TRUE(ended(browsers_of("keeper").at(0)));
    for (const char* label : {"bar", "keeper"}) {
        const std::string log = log_of(label);
        const std::size_t asked = log.find(R"("method": "Browser.close")");
        EXPECT_NE(asked, std::string::npos) << log;
        EXPECT_NE(log.find("terminated", asked), std::string::npos) << log;
    }
}

// The user opens the window again, as the tray's Open does, at any moment
// around its browser's end by itself (the user closed it): before the back
// end can have heard of that end, the browser gone or lingering without its
// page; once the window was hidden for it; once the browser was reaped. A
// window comes each time, and stays.
TEST_F(BridgeDrivenWindowTest, AWindowOpenedAgainAtAnyMomentAroundItsBrowsersEndComes) {
    Window& keeper = open("keeper", /*in_taskbar=*/true, 800, 600);
    const auto open_again = [&] {
        keeper.unminimize();
        (void)keeper.show();
        (void)keeper.set_focus();
    };
    // The user closes the real window: its page goes, then its browser.
    const auto user_closes = [] { std::ofstream(notes() / "keeper.close").flush(); };
    // The same with the event loop held until the page has gone (the
    // browser lingering) or the browser has ended, and the window opened
    // again before the loop goes on: the back end has heard of none of it.
    const auto opened_unheard = [&](pid_t browser, bool linger) {
        on_loop([&] {
            const std::size_t seen = log_of("keeper").size();
            if (linger) std::ofstream(notes() / "keeper.linger").flush();
            user_closes();
            EXPECT_TRUE(linger ? told("keeper", "page gone", seen) : ended(browser));
            open_again();
        });
    };
    struct Moment {
        const char* name;
        std::function<void(pid_t)> close_and_open;
    };
    const Moment moments[] = {
        {"the browser gone, unheard of", [&](pid_t browser) { opened_unheard(browser, false); }},
        {"its page gone, the browser lingering, unheard of", [&](pid_t browser) { opened_unheard(browser, true); }},
        {"once the window was hidden",
         [&](pid_t) {
             user_closes();
             ASSERT_TRUE(eventually([&] { return !keeper.is_visible(); }));
             on_loop(open_again);
         }},
        {"once the browser was reaped",
         [&](pid_t browser) {
             user_closes();
             ASSERT_TRUE(eventually([&] { return !keeper.is_visible(); }));
             ASSERT_TRUE(ended(browser));
             on_loop([] {});
             on_loop(open_again);
         }},
    };
    on_loop(open_again);
    std::size_t count = 0;
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        ASSERT_TRUE(eventually([&] { return browsers_of("keeper").size() == count + 1; }));
        const pid_t browser = browsers_of("keeper").back();
        ++count;
        ASSERT_TRUE(told("keeper", R"("method": "Browser.getWindowBounds")",
                         log_of("keeper").find("\"pid\": " + std::to_string(browser))));
        moment.close_and_open(browser);
        std::filesystem::remove(notes() / "keeper.linger");
        ASSERT_TRUE(ended(browser));
        ASSERT_TRUE(eventually([&] { return browsers_of("keeper").size() == count + 1; })) << log_of("keeper");
        const pid_t next = browsers_of("keeper").back();
        EXPECT_TRUE(
            told("keeper", R"("method": "Page.navigate")", log_of("keeper").find("\"pid\": " + std::to_string(next))));
        on_loop([] {});
        EXPECT_TRUE(keeper.is_visible());
    }
}

// Events for pages that are opening, held within small bounds.
class BridgeHeldEventsTest : public BridgeDrivenWindowTest {
protected:
    BridgeOptions options() const override {
        BridgeOptions options = BridgeDrivenWindowTest::options();
        options.held_events = 4;
        options.held_bytes = 256;
        return options;
    }

    // The window's page connecting its event stream, as the page in its
    // browser does; `rest` gets what comes after ": open" once it holds
    // `expected` (which it must begin with).
    std::unique_ptr<LoopbackSocket> page_connects(std::string_view label, std::string_view expected,
                                                  std::string& rest) {
        auto socket = std::make_unique<LoopbackSocket>(port_);
        socket->write("GET /events?token=" + token(label) +
                      " HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\n\r\n");
        rest.clear();
        rest.erase(0, socket->read_until(rest, ": open\n\n"));
        while (rest.size() < expected.size()) socket->read_some(rest);
        EXPECT_EQ(rest.substr(0, expected.size()), expected);
        rest.erase(0, expected.size());
        return socket;
    }
};

TEST_F(BridgeHeldEventsTest, EventsForAnOpeningPageAreHeldInOrderWithinBoundsAndComeFirstWhenItConnects) {
    Window& popup = open("bar", /*in_taskbar=*/false, 440, 250);
    EXPECT_FALSE(popup.emit("n", "0")) << "a hidden window has no page opening";
    on_loop([&] { (void)popup.show(); });
    // Held, and so taken by no page: each emit answers false.
    for (int i = 1; i <= 5; ++i) EXPECT_FALSE(popup.emit("n", std::to_string(i)));
    // The framework's own events concern the page that is there now.
    EXPECT_FALSE(popup.emit("pavix://close-asked"));
    // Past the count (4) and then the bytes (256), the oldest go.
    const std::string large = fmt::format(R"("{}")", std::string(190, 'm'));
    EXPECT_FALSE(popup.emit("m", large));

    std::string rest;
    const auto page = page_connects(
        "bar",
        "event: pavix://held\ndata: [\"n\",\"m\"]\n\nevent: n\ndata: 4\n\nevent: n\ndata: 5\n\nevent: m\ndata: " +
            large + "\n\n",
        rest);
    EXPECT_TRUE(popup.emit("n", "6"));
    page->read_until(rest, "\n\n");
    EXPECT_EQ(rest, "event: n\ndata: 6\n\n");
}

// The page may join the shared storage before its stream is open: a change
// made meanwhile reaches it all the same, after what was held before it.
TEST_F(BridgeHeldEventsTest, AChangeOfTheSharedStorageIsHeldForAnOpeningPage) {
    Window& popup = open("bar", /*in_taskbar=*/false, 440, 250);
    on_loop([&] { (void)popup.show(); });
    EXPECT_FALSE(popup.emit("n", "1"));
    EXPECT_FALSE(popup.emit(ops::kStorageEvent, R"({"key":"theme","value":"dark"})"));
    std::string rest;
    const auto page = page_connects("bar",
                                    "event: pavix://held\ndata: [\"n\",\"pavix://storage\"]\n\nevent: n\ndata: 1\n\n"
                                    "event: pavix://storage\ndata: {\"key\":\"theme\",\"value\":\"dark\"}\n\n",
                                    rest);
}

TEST_F(BridgeHeldEventsTest, WhatIsHeldGoesWhenTheWindowIsHiddenOrItsBrowserEnds) {
    // Hidden before its page came: the page of its next showing gets only
    // what came after.
    Window& popup = open("bar", /*in_taskbar=*/false, 440, 250);
    on_loop([&] { (void)popup.show(); });
    EXPECT_FALSE(popup.emit("n", R"("before the hide")"));
    on_loop([&] { (void)popup.hide(); });
    EXPECT_FALSE(popup.emit("n", R"("while hidden")"));
    on_loop([&] { (void)popup.show(); });
    EXPECT_FALSE(popup.emit("n", R"("shown again")"));

    // Its browser ended (the user closed the window before its page came):
    // the application hides it, and its next showing starts afresh.
    Window& keeper = open("keeper", /*in_taskbar=*/true, 800, 600);
    on_loop([&] { (void)keeper.show(); });
    ASSERT_TRUE(told("keeper", R"("method": "Browser.getWindowForTarget")"));
    EXPECT_FALSE(keeper.emit("n", R"("before its browser ended")"));
    std::ofstream(notes() / "keeper.close").flush();
    ASSERT_TRUE(eventually([&] { return !keeper.is_visible(); }));
    on_loop([&] { (void)keeper.show(); });
    EXPECT_FALSE(keeper.emit("n", R"("shown again")"));

    const std::string held = "event: pavix://held\ndata: [\"n\"]\n\nevent: n\ndata: \"shown again\"\n\n";
    std::string rest;
    const auto popup_page = page_connects("bar", held, rest);
    const auto keeper_page = page_connects("keeper", held, rest);
}

// The page of a window whose browser lives but whose event stream went (it
// broke, or the page loads anew) opens a new one: the framework's questions
// wait for it and come first on it; the application's events it reads again
// itself. Once its page target has gone, nothing waits.
TEST_F(BridgeHeldEventsTest, AQuestionForALivePageWhoseStreamWentWaitsForItsNewStream) {
    Window& keeper = open("keeper", /*in_taskbar=*/true, 800, 600);
    on_loop([&] { (void)keeper.show(); });
    ASSERT_TRUE(told("keeper", R"("method": "Browser.getWindowForTarget")"));
    std::string rest;
    auto page = page_connects("keeper", "", rest);
    EXPECT_EQ(keeper.deliver("n", "1"), Delivery::taken);
    page.reset();
    ASSERT_TRUE(eventually([&] { return keeper.deliver("pavix://close-asked") == Delivery::awaited; }));
    EXPECT_EQ(keeper.deliver("n", "2"), Delivery::missed);
    EXPECT_EQ(keeper.deliver("pavix://quit-asked"), Delivery::awaited);
    page = page_connects("keeper",
                         "event: pavix://held\ndata: [\"pavix://close-asked\",\"pavix://quit-asked\"]\n\n"
                         "event: pavix://close-asked\ndata: null\n\nevent: pavix://quit-asked\ndata: null\n\n",
                         rest);
    EXPECT_EQ(keeper.deliver("n", "3"), Delivery::taken);
    page->read_until(rest, "\n\n");
    EXPECT_EQ(rest, "event: n\ndata: 3\n\n");

    // The user closed the window: its page is gone with its stream.
    std::ofstream(notes() / "keeper.close").flush();
    ASSERT_TRUE(eventually([&] { return !keeper.is_visible(); }));
    EXPECT_EQ(keeper.deliver("pavix://close-asked"), Delivery::missed);
}

}  // namespace
}  // namespace pavix::framework::bridge_test
