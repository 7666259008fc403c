#include "input/thread_state.h"

#include <memory>

namespace pavix::capture_win32 {

namespace {
thread_local std::unique_ptr<InputThreadState> t_state;
}

InputThreadState& input_thread_state() {
    if (!t_state) t_state = std::make_unique<InputThreadState>();
    return *t_state;
}

void discard_input_thread_state() { t_state.reset(); }

}  // namespace pavix::capture_win32
