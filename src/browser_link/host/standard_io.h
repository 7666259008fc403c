#pragma once
// Host mode's standard input and output as blocking calls on raw bytes: no
// buffering and no text translation (Windows would otherwise turn 0A into
// 0D 0A inside frames).

#include <cstdint>
#include <span>

#include "browser_link/protocol/link_frame.h"

namespace pavix::app {

// Puts standard input and output in binary mode and keeps a browser that has
// gone away from ending the process inside a write (SIGPIPE); the write fails
// instead.
void prepare_standard_io();

// Reads at least one byte, or answers 0 at the end of the input. Blocks.
[[nodiscard]] LinkResult<std::size_t> read_standard_input(std::span<std::uint8_t> into);
// Writes some of the bytes and answers how many. Blocks.
[[nodiscard]] LinkResult<std::size_t> write_standard_output(std::span<std::uint8_t> bytes);

}  // namespace pavix::app
