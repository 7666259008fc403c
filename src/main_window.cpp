#include "main_window.h"

#include <algorithm>

#include "pavix/framework/args.h"

namespace pavix::app {

void on_second_instance(framework::App& app, const std::vector<std::string>& args) {
    if (std::ranges::find(args, "--minimized") != args.end()) return;
    if (framework::Window* main = app.window("main")) {
        main->unminimize();
        main->show();
        main->set_focus();
    }
}

void main_window_ask_before_close(framework::Invoke& call) {
    auto guard = framework::service<CloseGuard>(call, "guard");
    if (!guard) return call.responder.reject_text(guard.error());
    auto asking = framework::arg<bool>(call, "asking");
    if (!asking) return call.responder.reject_text(asking.error());
    (*guard)->asking->store(*asking, std::memory_order_seq_cst);
    call.responder.resolve(nullptr);
}

}  // namespace pavix::app
