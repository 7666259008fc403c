#pragma once
// The application context, fixed when the program is built: identity, the
// three windows, the content policies, the update settings, the per-window
// command permissions and the embedded page.

#include <expected>
#include <string>
#include <string_view>

#include "pavix/framework/config.h"

namespace pavix::app {

// The policy every page of the built application runs under.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; font-src 'self' data:; "
    "connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// The policy while the page comes from the development server.
inline constexpr std::string_view kDevContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost ws://localhost:1420; object-src 'none'; "
    "base-uri 'none'";

[[nodiscard]] framework::AppConfig application_config();
[[nodiscard]] framework::PermissionTable command_permissions();

// Builds the whole context. Has no failure of its own but running out of
// memory.
[[nodiscard]] std::expected<framework::Context, std::string> generate_context();

}  // namespace pavix::app
