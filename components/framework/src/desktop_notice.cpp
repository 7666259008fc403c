#include "pavix/framework/desktop_notice.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pavix/base/spawn.h"

namespace pavix::framework {
namespace {

// How long a notification may take to be handed to the desktop; one still
// on its way then is left to arrive by itself.
constexpr int kNotifyWaitMs = 5'000;
constexpr std::size_t kWindowColumns = 72;

bool variable_set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Starts `args` (the program found on PATH) with its input from /dev/null
// and this process's output and errors; its process id, or not above 0.
pid_t start(const std::vector<std::string>& args) { return base::spawn_on_path(args, base::ChildOutput::inherited); }

// Whether the program ended well within the wait; one still running counts
// as done, and is left to end by itself.
bool ended_well(pid_t pid) {
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        pollfd ended{static_cast<int>(fd), POLLIN, 0};
        const int ready = ::poll(&ended, 1, kNotifyWaitMs);
        ::close(static_cast<int>(fd));
        if (ready == 0) return true;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The text of a notification's body, where the desktop may read markup.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// The text broken into lines of at most kWindowColumns at blanks, for a
// window that does not wrap; a longer word stays whole.
std::string wrapped(std::string_view text) {
    std::string out;
    std::size_t line = 0;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        if (line > 0 && line + 1 + word.size() > kWindowColumns) {
            out += '\n';
            line = 0;
        } else if (line > 0) {
            out += ' ';
            ++line;
        }
        out += word;
        line += word.size();
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    }
    return out;
}

}  // namespace

bool display_present() {
    if (variable_set("PAVIX_HEADLESS")) return false;
    return variable_set("DISPLAY") || variable_set("WAYLAND_DISPLAY");
}

bool show_desktop_notice(std::string_view title, std::string_view text) {
    if (!display_present()) return false;
    const pid_t notification = start({"notify-send", "--urgency=critical", std::string(title), escaped(text)});
    if (notification > 0 && ended_well(notification)) return true;
    if (!variable_set("DISPLAY")) return false;
    // Not waited for: the window stays until the user closes it.
    return start({"xmessage", "-center", "-title", std::string(title), "-buttons", "OK:0", "-default", "OK",
                  std::string(title) + "\n\n" + wrapped(text)}) > 0;
}

}  // namespace pavix::framework
