#pragma once
// How the recorder captures, set by the page before a recording and from the
// recording bar: the screenshot mode (the window clicked in or the whole
// monitor), the programs kept out of the recording, and where mouse input
// comes from (Raw Input or a low-level hook). The values live in the
// recorder core for the rest of the run and are not stored on disk.
//
// Commands: recorder_set_capture_mode {mode} (null), recorder_exclude_app and
// recorder_include_app {exeName}, recorder_set_input_source {source} (each
// answers and publishes the status).

#include <string_view>

#include "pavix/framework/invoke.h"

namespace pavix::app {

// 1 to 128 bytes of ASCII letters, digits, "+", "-", "." and "_", ending in
// ".exe" in any letter case: a program's file name, never a path.
[[nodiscard]] bool valid_executable_name(std::string_view name);

// Command bodies.
void recorder_set_capture_mode(framework::Invoke& call);
void recorder_exclude_app(framework::Invoke& call);
void recorder_include_app(framework::Invoke& call);
void recorder_set_input_source(framework::Invoke& call);

}  // namespace pavix::app
