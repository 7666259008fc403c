#pragma once
// A framework plugin: set up when the application is built, asked for the
// page operations named "plugin:<name>|<operation>", told when the
// application exits.

#include <expected>
#include <string>
#include <string_view>

#include "pavix/framework/invoke.h"

namespace pavix::framework {

class App;

class Plugin {
public:
    virtual ~Plugin() = default;
    [[nodiscard]] virtual std::string_view name() const = 0;
    // Runs during App building, in registration order. A failure stops the
    // build with its text.
    virtual std::expected<void, std::string> initialize(App&) { return {}; }
    // A page operation of this plugin. Answers false when the operation is
    // unknown (the framework then answers "Command {} not found").
    virtual bool handle(std::string_view /*operation*/, Invoke& /*call*/) { return false; }
    virtual void on_exit(App&) {}
};

}  // namespace pavix::framework
