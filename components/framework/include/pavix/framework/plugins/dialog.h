#pragma once
// Native open and save dialogs. The chooser is given by the platform; without
// one (no display) every dialog answers as if the user cancelled.

#include <functional>
#include <optional>
#include <string>

#include "pavix/framework/plugin.h"
#include "pavix/json/value.h"

namespace pavix::framework {

enum class DialogKind { open, save };

class DialogPlugin final : public Plugin {
public:
    // Answers the chosen path, or nothing when the user cancelled. `options`
    // holds title, directory, multiple, defaultPath and filters as the page
    // sent them. Runs on the blocking pool, never on the event loop.
    using Chooser = std::function<std::optional<std::string>(DialogKind, const json::Value& options)>;

    explicit DialogPlugin(Chooser chooser = nullptr) : chooser_(std::move(chooser)) {}
    [[nodiscard]] std::string_view name() const override { return "dialog"; }
    bool handle(std::string_view operation, Invoke& call) override;

private:
    Chooser chooser_;
};

}  // namespace pavix::framework
