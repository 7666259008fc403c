#pragma once
// The update download: fetches the setup program of the found update,
// accepts it only when its minisign signature verifies against the update
// settings' public key and names the found version, and stores it in the
// updates folder as "setup.exe" beside a fresh pending record.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "updates/release.h"
#include "updates/update_service.h"

namespace pavix::app {

// The signature check of a downloaded release: minisign over the bytes with
// the settings' key, then the trusted comment's "version:" field (required
// when the settings say `requireSignedVersion`) against the found version,
// both read as semantic versions without leading "v"s, or compared as text
// when either is not one.
// The rule both use for the signed version: equal as semantic versions once
// any leading "v"s are dropped, or as exact text when either does not read.
[[nodiscard]] bool signed_version_matches(std::string_view signed_for, std::string_view version);

[[nodiscard]] std::expected<void, std::string> verify_download(const UpdateSettings& settings, const FoundUpdate& found,
                                                               std::span<const std::byte> bytes);

}  // namespace pavix::app
