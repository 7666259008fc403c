#include "builtin_operations.h"

#include "pavix/framework/app.h"
#include "pavix/framework/args.h"

namespace pavix::framework {

bool handle_builtin_operation(App& app, std::string_view service, std::string_view operation, Invoke& call) {
    if (service == "event") {
        // Listening happens on the window's one event stream; these only
        // confirm that the window may listen.
        if (operation != "listen" && operation != "unlisten") return false;
        call.responder.resolve(nullptr);
        return true;
    }
    if (service != "window") return false;
    Window* window = app.window(call.window);
    if (!window) {
        call.responder.reject_text("The calling window is gone.");
        return true;
    }
    // Show, hide and focus may be refused by the system: the page gets its text.
    std::expected<void, std::string> done;
    if (operation == "hide") {
        done = window->hide();
    } else if (operation == "show") {
        done = window->show();
    } else if (operation == "minimize") {
        window->minimize();
    } else if (operation == "unminimize") {
        window->unminimize();
    } else if (operation == "set_focus") {
        done = window->set_focus();
    } else if (operation == "start_dragging") {
        window->start_dragging();
    } else if (operation == "set_size") {
        auto width = arg<double>(call, "width");
        auto height = width ? arg<double>(call, "height") : std::expected<double, std::string>();
        if (!width || !height) {
            call.responder.reject_text(!width ? width.error() : height.error());
            return true;
        }
        window->set_size({*width, *height});
    } else if (operation == "set_theme") {
        auto theme = arg<std::optional<std::string>>(call, "theme");
        if (!theme || (*theme && **theme != "light" && **theme != "dark")) {
            call.responder.reject_text(theme ? "The theme is \"light\", \"dark\" or null." : theme.error());
            return true;
        }
        window->set_theme(!*theme ? std::nullopt : std::optional(**theme == "dark" ? Theme::dark : Theme::light));
    } else {
        return false;
    }
    if (!done) {
        call.responder.reject_text(done.error());
        return true;
    }
    call.responder.resolve(nullptr);
    return true;
}

}  // namespace pavix::framework
