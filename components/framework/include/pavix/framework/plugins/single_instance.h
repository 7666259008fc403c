#pragma once
// Single instance: the first start listens on a Unix socket in the local data
// folder (the folder and the socket open to this user only, and every peer's
// user is checked); a later start hands its arguments and working folder to
// the first and ends with exit code 0. One that is quitting (App::quitting)
// takes no start: it says so, and the later start waits for its end and
// runs in its place.

#include <functional>
#include <string>
#include <vector>

#include "pavix/framework/plugin.h"

namespace pavix::framework {

class SingleInstancePlugin final : public Plugin {
public:
    // Called on the event-loop thread of the running instance.
    using Callback = std::function<void(App&, std::vector<std::string> args, std::string cwd)>;
    // Ends a later start; the process's own exit unless a test gives another.
    using Exit = std::function<void(int)>;

    explicit SingleInstancePlugin(Callback callback, Exit exit = nullptr);
    ~SingleInstancePlugin() override;
    [[nodiscard]] std::string_view name() const override { return "single-instance"; }
    std::expected<void, std::string> initialize(App& app) override;
    void on_exit(App& app) override;

    // True once this process is the running instance.
    [[nodiscard]] bool primary() const { return listen_fd_ >= 0; }

private:
    std::expected<void, std::string> take_over(App& app);
    void accept_next(App& app);

    Callback callback_;
    Exit exit_;
    int lock_fd_ = -1;
    int listen_fd_ = -1;
    std::string socket_path_;
    struct Acceptor;
    std::shared_ptr<Acceptor> acceptor_;
};

}  // namespace pavix::framework
