#pragma once
// Who works at this PC, for the page: the names under which the person may
// appear on screen (its redaction looks for them in screenshots), and the
// computer and login names recorded with a guide lock.

#include <string>
#include <string_view>
#include <vector>

#include "pavix/framework/invoke.h"

namespace pavix::app {

// The login name, the OneDrive accounts' local parts, addresses and display
// names, and the Office user name, in that order; each as read (untrimmed).
// Candidates of fewer than 3 characters after trimming are dropped, and so is
// every repeat of an earlier one (trimmed and fully lower-cased).
[[nodiscard]] std::vector<std::string> identity_name_candidates();

// The variable trimmed of white space; "" when unset or not valid Unicode.
[[nodiscard]] std::string read_trimmed_env(std::string_view name);

// The first 100 characters (Unicode scalar values).
[[nodiscard]] std::string clamp_text_100(std::string_view text);

// Command bodies.
void identity_names(framework::Invoke& call);
void identity_machine(framework::Invoke& call);

}  // namespace pavix::app
