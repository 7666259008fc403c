#pragma once
// The command dispatcher: the one handler through which the framework hands
// the application every page call that passed the permission check.
//
// Adding a command body: write `void my_command(framework::Invoke&)` in its
// module, declare it in that module's header, and put its address into the
// command's row of the table in commands.cpp. A row without a body answers
// "Command {} not found", as a name that is no command does.

#include <span>
#include <string_view>

#include "pavix/framework/invoke.h"

namespace pavix::app {

enum class CommandKind {
    sync,   // runs on the event-loop thread and answers before the dispatcher returns
    async,  // runs detached on the asynchronous runtime's workers
};

using CommandBody = void (*)(framework::Invoke& call);

struct CommandEntry {
    std::string_view name;
    CommandKind kind;
    CommandBody body;  // null while the command is not built
};

// The application's 133 commands, sorted by name.
[[nodiscard]] std::span<const CommandEntry> command_table();

// The command of that exact name (bytes, no folding, trimming or prefixes),
// or null. Allocates nothing.
[[nodiscard]] const CommandEntry* find_command(std::string_view name);

// Answers true when the call was handed to a command (which answers it);
// false when no command of that name is built (the call is released
// unanswered).
bool dispatch_command(framework::Invoke call);

}  // namespace pavix::app
