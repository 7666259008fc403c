#pragma once
// The main window's guard and the second-start handler.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "pavix/framework/app.h"

namespace pavix::app {

// Ask the page before closing the main window or quitting. Read and written
// without a lock; false at start.
struct CloseGuard {
    std::shared_ptr<std::atomic<bool>> asking = std::make_shared<std::atomic<bool>>(false);
};

// A second start handed its arguments over: unless they hold "--minimized",
// unminimise, show and focus the main window, in this order.
void on_second_instance(framework::App& app, const std::vector<std::string>& args);

// Command bodies.
void main_window_ask_before_close(framework::Invoke& call);

}  // namespace pavix::app
