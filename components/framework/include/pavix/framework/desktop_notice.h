#pragma once
// Telling the user of a desktop something when the application has no window
// of its own to show it in, as when it could not start.

#include <string_view>

namespace pavix::framework {

// Whether the application has a display to show windows on: DISPLAY or
// WAYLAND_DISPLAY is set and PAVIX_HEADLESS is not.
[[nodiscard]] bool display_present();

// Shows `title` and `text` where the user sees them, with the desktop's own
// tools: a notification that stays until dismissed (notify-send), or, when
// that is missing or fails and an X display is there, a message window
// (xmessage). Nothing without a display. Waits for the notification to be
// handed over, not for the message window to be closed. Whether a tool took
// the message.
bool show_desktop_notice(std::string_view title, std::string_view text);

}  // namespace pavix::framework
