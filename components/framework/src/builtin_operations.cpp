#include "builtin_operations.h"

#include "pavix/framework/app.h"

namespace pavix::framework {

bool handle_builtin_operation(App& app, std::string_view service, std::string_view operation, Invoke& call) {
    if (service == "event") {
        // Listening happens on the window's one event stream; these only
        // confirm that the window may listen.
        if (operation != "listen" && operation != "unlisten") return false;
        call.responder.resolve("null");
        return true;
    }
    if (service != "window") return false;
    Window* window = app.window(call.window);
    if (!window) {
        call.responder.reject_text("The calling window is gone.");
        return true;
    }
    if (operation == "hide") {
        window->hide();
    } else if (operation == "show") {
        window->show();
    } else if (operation == "minimize") {
        window->minimize();
    } else if (operation == "unminimize") {
        window->unminimize();
    } else if (operation == "set_focus") {
        window->set_focus();
    } else if (operation == "start_dragging") {
        window->start_dragging();
    } else {
        return false;
    }
    call.responder.resolve("null");
    return true;
}

}  // namespace pavix::framework
