#include "pavix/framework/plugins/dialog.h"

#include "pavix/framework/app.h"
#include "pavix/framework/args.h"

namespace pavix::framework {

bool DialogPlugin::handle(std::string_view operation, Invoke& call) {
    if (operation != "open" && operation != "save") return false;
    auto options = arg<std::optional<json::Value>>(call, "options");
    if (!options) {
        call.responder.reject_text(options.error());
        return true;
    }
    const DialogKind kind = operation == "open" ? DialogKind::open : DialogKind::save;
    call.app->runtime().spawn_blocking(
        [chooser = chooser_, kind, options = options->value_or(json::Object{}), responder = call.responder] {
            std::optional<std::string> chosen = chooser ? chooser(kind, options) : std::nullopt;
            responder.resolve(chosen ? json::Value(*chosen) : json::Value(nullptr));
        });
    return true;
}

}  // namespace pavix::framework
