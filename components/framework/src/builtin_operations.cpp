#include "builtin_operations.h"

#include "page_storage.h"
#include "pavix/framework/app.h"
#include "pavix/framework/args.h"
#include "pavix/json/write.h"

namespace pavix::framework {
namespace {

// The "items" of a join or a keep: an object of texts.
std::expected<std::map<std::string, std::string>, std::string> read_items(const Invoke& call) {
    const json::Value value = PAVIX_TRY(arg<json::Value>(call, "items"));
    const json::Object* object = value.as_object();
    if (!object)
        return std::unexpected(
            detail::invalid_args_text(call.command, "items", framework::invalid_type(value, "an object")));
    std::map<std::string, std::string> items;
    for (const json::Member& member : *object) {
        const auto text = member.value.as_str();
        if (!text)
            return std::unexpected(
                detail::invalid_args_text(call.command, "items", framework::invalid_type(member.value, "a string")));
        items.emplace(member.key, std::string(*text));
    }
    return items;
}

json::Value items_value(const std::map<std::string, std::string>& items) {
    json::Object object;
    for (const auto& [key, value] : items) object.insert_or_assign(key, json::Value(value));
    return json::Value(std::move(object));
}

// "kept": what an earlier run's page of the calling window kept of its own
// (App::WindowJournals), or null. "keep" {items}: the calling window's page
// keeps these items now, and nothing else. Wherever the windows' storage
// lies, a browser may end without writing it.
void handle_journal_operation(App& app, std::string_view operation, Invoke& call) {
    App::WindowJournals& journals = app.window_journals();
    if (operation == "kept") {
        const auto offered = journals.offer(call.window);
        return call.responder.resolve(offered ? items_value(*offered) : json::Value(nullptr));
    }
    auto items = read_items(call);
    if (!items) return call.responder.reject_text(items.error());
    journals.keep(app, call.window, std::move(*items));
    call.responder.resolve(nullptr);
}

// "join" {items}: a page at its start hands over its own items and takes
// the shared ones (App::PageStorage); answers them, or null where the
// windows share their storage anyway (the page then keeps to its own).
// "set" {key, value}: one item changed (a null value removes it); the other
// windows' pages hear of it as ops::kStorageEvent {key, value}.
void handle_storage_operation(App& app, std::string_view operation, Invoke& call) {
    if (!app.backend().separate_page_storage()) return call.responder.resolve(nullptr);
    App::PageStorage& storage = app.page_storage();
    if (operation == "join") {
        auto items = read_items(call);
        if (!items) return call.responder.reject_text(items.error());
        return call.responder.resolve(items_value(storage.join(app, *items)));
    }
    auto key = arg<std::string>(call, "key");
    auto value =
        key ? arg<std::optional<std::string>>(call, "value") : std::expected<std::optional<std::string>, std::string>();
    if (!key || !value) return call.responder.reject_text(!key ? key.error() : value.error());
    storage.set(app, *key, *value);
    const std::string change = json::to_json_compact(json::Value(
        json::Object{{"key", json::Value(*key)}, {"value", *value ? json::Value(**value) : json::Value(nullptr)}}));
    for (Window* window : app.windows())
        if (window->label() != call.window) window->emit(ops::kStorageEvent, change);
    call.responder.resolve(nullptr);
}

}  // namespace

bool handle_builtin_operation(App& app, std::string_view service, std::string_view operation, Invoke& call) {
    if (service == "storage") {
        if (operation == "keep" || operation == "kept") {
            handle_journal_operation(app, operation, call);
            return true;
        }
        if (operation != "join" && operation != "set") return false;
        handle_storage_operation(app, operation, call);
        return true;
    }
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
