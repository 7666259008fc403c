#pragma once
// recorder_load_image {sessionId, name}: a screenshot of a recording as a
// data URL, looked for in the session's "media" folder and then in the
// "media" folder of the library guide named by the session id (where a
// finalised recording's pictures went).

#include <string_view>

#include "pavix/framework/invoke.h"

namespace pavix::app {

// A stem of 1 to 128 of A-Z, a-z, 0-9, "-", "_", a point, and "webp" in any
// case ("click-3.webp", "A_b-9.WEBP").
[[nodiscard]] bool is_image_name(std::string_view name) noexcept;

// Command body.
void recorder_load_image(framework::Invoke& call);

}  // namespace pavix::app
