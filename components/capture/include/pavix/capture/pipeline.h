#pragma once
// The capture pipeline's helpers that the key thread shares.

#include <optional>
#include <string_view>

#include "pavix/capture-win32/window.h"
#include "pavix/capture/fact_sink.h"
#include "pavix/capture/record.h"

namespace pavix::capture {

// A record with the screenshot that goes with it.
struct PipelineFact {
    CaptureRecord record;
    std::optional<ScreenshotPixels> screenshot;
};

// --- Helpers of the phases ------------------------------------------------------------

// The input window of a remote-desktop client.
[[nodiscard]] bool is_ih_window_class(std::string_view class_name) noexcept;

}  // namespace pavix::capture
