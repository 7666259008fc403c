#pragma once
// The update check: asks each endpoint of the update settings, in order, for
// the release document and keeps a release newer than the running version.
//
// The request is a GET with Accept "application/json" and the updater's
// User-Agent. In the endpoint, "{{current_version}}", "{{target}}",
// "{{arch}}" and "{{bundle_type}}" (also percent-encoded as
// "%7B%7B...%7D%7D") become the running version (percent-encoded), the
// target ("windows-x86_64-portable" for a portable copy, else "windows"),
// "x86_64" and the installer word ("unknown" without one). A 204 answer
// means nothing is new; another 2xx carries the document; any other status
// or a transfer failure passes on to the next endpoint.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updates/install_kind.h"
#include "updates/release.h"
#include "updates/semver.h"
#include "updates/update_service.h"

namespace pavix::app {

struct CheckRequest {
    std::vector<std::string> endpoints;
    SemanticVersion running;
    InstallKind kind = InstallKind::checks;
    InstallerMarker marker = InstallerMarker::none;
};

// The endpoint with its placeholders filled in.
[[nodiscard]] std::string fill_endpoint(std::string_view endpoint, const CheckRequest& request);

// The keys looked up in "platforms", in order: "windows-x86_64-portable"
// for a portable copy; else "windows-x86_64-" and the installer word (when
// the marker names a type), then "windows-x86_64".
[[nodiscard]] std::vector<std::string> platform_keys(InstallKind kind, InstallerMarker marker);

// The found update when the document names a newer release, nothing when it
// does not, or the failure's text.
[[nodiscard]] std::expected<std::optional<FoundUpdate>, std::string> found_update_in(const ReleaseDocument& release,
                                                                                     const CheckRequest& request);

// Sends the request to each endpoint in turn; the first document decides.
[[nodiscard]] std::expected<std::optional<FoundUpdate>, std::string> check_for_update(const CheckRequest& request,
                                                                                      const HttpLimits& limits);

}  // namespace pavix::app
