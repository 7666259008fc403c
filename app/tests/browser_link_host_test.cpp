// Host mode as the browser starts it: the program with an extension origin as
// its first argument, frames on its standard input and output, and a test
// server on the link's socket in a private runtime folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "browser_link/host/host.h"
#include "browser_link/host/unix_link.h"
#include "browser_link/tests/support/memory_link.h"

extern char** environ;

namespace pavix::app {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using testing::frame_of;
using testing::joined_bytes;

constexpr auto kHostTimeLimit = std::chrono::seconds(10);

void set_non_blocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The program under test with its three standard streams on pipes. Every
// wait has a deadline; a program still running when the test ends is killed.
class ProgramRun {
public:
    ProgramRun(std::vector<std::string> args, std::vector<std::string> environment, const Bytes& input_before = {}) {
        int in[2], out[2], err[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
        if (!input_before.empty() && ::write(in[1], input_before.data(), input_before.size()) < 0)
            throw std::runtime_error("write");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        for (int fd : {in[1], out[0], err[0]}) posix_spawn_file_actions_addclose(&actions, fd);

        args.insert(args.begin(), PAVIX_EXECUTABLE);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (char** e = environ; *e; ++e) environment.emplace_back(*e);  // given values first win
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        input_read_end_ = in[0];  // kept, so that unread input can be checked
        input_ = in[1];
        output_ = out[0];
        errors_ = err[0];
        set_non_blocking(output_);
        set_non_blocking(errors_);
        if (spawned != 0) throw std::runtime_error("posix_spawn");
    }

    ~ProgramRun() {
        if (pid_ > 0 && !exit_code_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {input_read_end_, input_, output_, errors_})
            if (fd >= 0) ::close(fd);
    }

    void write_input(const Bytes& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(input_, bytes.data() + done, bytes.size() - done);
            ASSERT_GT(n, 0);
            done += static_cast<std::size_t>(n);
        }
    }
    void close_input() {
        ::close(input_);
        input_ = -1;
    }

    // Collects standard output and error until `done` holds; false when the
    // time limit passed first.
    bool collect_until(const std::function<bool()>& done) {
        const auto deadline = Clock::now() + kHostTimeLimit;
        while (!done()) {
            if (Clock::now() > deadline) return false;
            pollfd fds[2] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}};
            ::poll(fds, 2, 20);
            drain(output_, output);
            drain(errors_, errors);
            reap();
        }
        return true;
    }

    // Waits for the exit (collecting output meanwhile); the exit code, or
    // nothing when the program did not end in time.
    std::optional<int> wait_for_exit() {
        if (!collect_until([&] { return exit_code_.has_value(); })) return std::nullopt;
        drain(output_, output);
        drain(errors_, errors);
        return exit_code_;
    }

    // What the program left unread on its standard input.
    Bytes unread_input() {
        set_non_blocking(input_read_end_);
        Bytes left;
        drain(input_read_end_, left);
        return left;
    }

    std::string output_text() const { return {output.begin(), output.end()}; }
    std::string errors_text() const { return {errors.begin(), errors.end()}; }

    Bytes output;
    Bytes errors;

private:
    static void drain(int fd, Bytes& into) {
        std::uint8_t buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return;
            into.insert(into.end(), buffer, buffer + n);
        }
    }
    void reap() {
        int status = 0;
        if (!exit_code_ && ::waitpid(pid_, &status, WNOHANG) == pid_)
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    pid_t pid_ = -1;
    std::optional<int> exit_code_;
    int input_read_end_ = -1, input_ = -1, output_ = -1, errors_ = -1;
};

// Reads from a socket until `count` bytes arrived or it ends; within the time limit.
Bytes receive(int fd, std::size_t count) {
    Bytes got;
    const auto deadline = Clock::now() + kHostTimeLimit;
    while (got.size() < count && Clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0) continue;
        std::uint8_t buffer[65536];
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - got.size()), 0);
        if (n <= 0) break;
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

// Everything until the peer closes, within the time limit.
Bytes receive_all(int fd) { return receive(fd, std::numeric_limits<std::size_t>::max()); }

void send_all(int fd, const Bytes& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        done += static_cast<std::size_t>(n);
    }
}

UnixSocket accept_within_limit(const UnixSocket& server) {
    pollfd ready{server.fd(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kHostTimeLimit).count())) <= 0) return {};
    return UnixSocket(::accept(server.fd(), nullptr, nullptr));
}

class HostModeProcess : public ::testing::Test {
protected:
    HostModeProcess() {
        std::string pattern = (fs::temp_directory_path() / "pavix-link-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        runtime_folder_ = pattern;  // 0700, this user's
    }
    ~HostModeProcess() override {
        std::error_code ignored;
        fs::remove_all(runtime_folder_, ignored);
    }

    std::vector<std::string> environment() const { return {"XDG_RUNTIME_DIR=" + runtime_folder_.string()}; }
    std::string link() const { return *unix_link_name(runtime_folder_.c_str()); }

    std::unique_ptr<ProgramRun> start_host(const Bytes& input_before = {}) {
        return std::make_unique<ProgramRun>(std::vector<std::string>{"chrome-extension://knldjmfmopnpolahpmmgbagdohdnhkik/"},
                                            environment(), input_before);
    }

    static Bytes unavailable_reply() { return frame_of(link_bytes(kLinkUnavailableReply)); }

    fs::path runtime_folder_;
};

TEST_F(HostModeProcess, AnExtensionOriginOfExactlyItsPrefixStartsHostModeAnythingElseTheApplication) {
    ProgramRun host({"chrome-extension://"}, environment());
    EXPECT_EQ(host.wait_for_exit(), 0);
    EXPECT_EQ(host.output, unavailable_reply());

    const fs::path home = runtime_folder_ / "home";
    fs::create_directory(home);
    for (const std::string origin : {"chrome-extension:/", "moz-extension://abc/"}) {
        SCOPED_TRACE(origin);
        ProgramRun application({origin}, {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                          "XDG_CONFIG_HOME=" + (home / "config").string(), "PAVIX_HEADLESS=1",
                                          "PAVIX_TEST_CONTROL=1", "XDG_RUNTIME_DIR=" + runtime_folder_.string()});
        EXPECT_TRUE(application.collect_until(
            [&] { return application.output_text().find("Pavix serves its page") != std::string::npos; }))
            << application.output_text() << application.errors_text();
        application.close_input();  // the test control's way to quit
        EXPECT_EQ(application.wait_for_exit(), 0);
    }
}

std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

unsigned mode_of(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Without a display the application prints a command that opens its main
// window: the address in it is a page file of this user's own that hands the
// page address on, so the window token is in no browser's arguments.
TEST_F(HostModeProcess, WithoutADisplayTheApplicationPrintsAWindowCommandThatCarriesNoToken) {
    const fs::path home = runtime_folder_ / "home";
    fs::create_directory(home);
    const fs::path info = runtime_folder_ / "bridge.json";
    ProgramRun application({},
                           {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                            "XDG_CONFIG_HOME=" + (home / "config").string(), "PAVIX_HEADLESS=1", "PAVIX_TEST_CONTROL=1",
                            "XDG_RUNTIME_DIR=" + runtime_folder_.string(), "PAVIX_BRIDGE_INFO=" + info.string()});
    const std::regex command(R"(chromium --host-resolver-rules='[^']+' 'file://([^']+)'\n)");
    std::string printed;
    std::smatch found;
    ASSERT_TRUE(application.collect_until([&] {
        printed = application.output_text();
        return std::regex_search(printed, found, command);
    })) << printed
        << application.errors_text();
    const fs::path page_file = found[1].str();
    std::smatch token;
    const std::string bridge_info = read_whole(info);
    ASSERT_TRUE(std::regex_search(bridge_info, token,
                                  std::regex(R"re("main": "(http://pavix\.localhost/[^"]*#token=([0-9a-f]+))")re")))
        << bridge_info;
    EXPECT_EQ(printed.find(token[2].str()), std::string::npos) << printed;
    EXPECT_EQ(mode_of(page_file), 0600u);
    EXPECT_EQ(mode_of(page_file.parent_path()), 0700u);
    EXPECT_NE(read_whole(page_file).find(token[1].str()), std::string::npos) << read_whole(page_file);
    application.close_input();  // the test control's way to quit
    EXPECT_EQ(application.wait_for_exit(), 0);
    EXPECT_FALSE(fs::exists(page_file));
}

TEST_F(HostModeProcess, WithNobodyServingTheLinkRepliesUnavailableWithoutReadingItsInput) {
    const Bytes waiting = frame_of(link_bytes("{}"));
    auto host = start_host(waiting);
    EXPECT_EQ(host->wait_for_exit(), 0);
    ASSERT_EQ(host->output.size(), 48u);
    EXPECT_EQ(Bytes(host->output.begin(), host->output.begin() + 4), (Bytes{0x2C, 0, 0, 0}));
    EXPECT_EQ(host->output_text().substr(4), R"({"type":"unavailable","reason":"notRunning"})");
    EXPECT_EQ(host->errors_text(), "");
    EXPECT_EQ(host->unread_input(), waiting);
}

TEST_F(HostModeProcess, RelaysFramesBothWaysUntilTheServerClosesWhileTheBrowserIsSilent) {
    auto server = listen_on_unix_link(link(), 4);
    ASSERT_TRUE(server) << server.error();
    auto host = start_host();
    UnixSocket application = accept_within_limit(*server);
    ASSERT_GE(application.fd(), 0);

    const Bytes largest(kLinkFrameLimit, 'b');
    const Bytes from_browser = joined_bytes({frame_of(link_bytes(R"({"type":"hello","browser":"chrome"})")), frame_of(link_bytes("")),
                                             frame_of(largest)});
    host->write_input(from_browser);
    EXPECT_EQ(receive(application.fd(), from_browser.size()), from_browser);

    const Bytes from_application =
        joined_bytes({frame_of(link_bytes(R"({"recording":true})")), frame_of(link_bytes("")), frame_of(Bytes(kLinkFrameLimit, 'a'))});
    send_all(application.fd(), from_application);
    EXPECT_TRUE(host->collect_until([&] { return host->output.size() >= from_application.size(); }));
    EXPECT_EQ(host->output, from_application);

    application = UnixSocket();  // the application goes; the browser keeps its end open
    EXPECT_EQ(host->wait_for_exit(), 0);
    EXPECT_EQ(host->errors_text(), "");
}

TEST_F(HostModeProcess, EndsWhenTheBrowserClosesItsEndWhileTheServerIsSilent) {
    auto server = listen_on_unix_link(link(), 4);
    ASSERT_TRUE(server) << server.error();
    auto host = start_host();
    UnixSocket application = accept_within_limit(*server);
    ASSERT_GE(application.fd(), 0);
    host->close_input();
    EXPECT_EQ(host->wait_for_exit(), 0);
    EXPECT_EQ(receive_all(application.fd()), Bytes());
    EXPECT_EQ(host->output, Bytes());
}

TEST_F(HostModeProcess, AFrameOverTheLimitFromTheBrowserEndsItWithNothingPassedOn) {
    auto server = listen_on_unix_link(link(), 4);
    ASSERT_TRUE(server) << server.error();
    auto host = start_host();
    UnixSocket application = accept_within_limit(*server);
    ASSERT_GE(application.fd(), 0);
    // Only the start of the body: the host must stop at the length.
    host->write_input(frame_of(kLinkFrameLimit + 1, Bytes(16, 'x')));
    EXPECT_EQ(host->wait_for_exit(), 0);
    EXPECT_EQ(receive_all(application.fd()), Bytes());
}

// A server that gives up root for another account between binding and
// listening: the credentials its clients see are those of the listen.
TEST_F(HostModeProcess, RefusesAServerOfAnotherAccount) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the server as another account";
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const std::string name = link();
    const pid_t server = ::fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        // The server's process: nothing here may wait without a limit.
        ::close(report[0]);
        auto listening = listen_on_unix_link(name, 4, [] {
            if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
        });
        if (!listening) ::_exit(3);
        if (::write(report[1], "L", 1) != 1) ::_exit(4);
        const UnixSocket client = accept_within_limit(*listening);
        const std::size_t received = client.fd() < 0 ? 1 : receive_all(client.fd()).size();
        if (::write(report[1], received == 0 ? "0" : "1", 1) != 1) ::_exit(4);
        ::_exit(0);
    }
    ::close(report[1]);
    char listening = 0;
    ASSERT_EQ(::read(report[0], &listening, 1), 1);

    auto host = start_host(frame_of(link_bytes("{}")));
    EXPECT_EQ(host->wait_for_exit(), 0);
    EXPECT_EQ(host->errors_text(), "Pavix: the link's pipe belongs to another account\n");
    EXPECT_EQ(host->output, unavailable_reply());

    char received = 0;
    EXPECT_EQ(::read(report[0], &received, 1), 1);
    EXPECT_EQ(received, '0');  // connected, and sent nothing
    ::close(report[0]);
    int status = 0;
    ::waitpid(server, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace pavix::app
