#pragma once
// The release document the update endpoint answers, and the update settings
// of the application configuration.
//
// Release document (keys not listed are ignored):
//   "version" (or "name")  string, required: a semantic version, leading "v"s dropped
//   "notes"                string, optional
//   "pub_date"             string, optional: an RFC 3339 date-time
//   "platforms"            object, optional: {"<target key>": {"url", "signature"}}
//   "url", "signature"     strings, required when "platforms" is absent; serve every copy

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "updates/semver.h"

namespace pavix::app {

struct ReleasePlatform {
    std::string url;
    std::string signature;  // base64 of the minisign signature file of the program behind `url`
};

struct ReleaseDocument {
    SemanticVersion version;
    std::optional<std::string> notes;
    std::optional<std::int64_t> published;  // whole seconds since 1970-01-01T00:00:00Z
    // With "platforms": its entries in key order; without: the one download
    // of the top-level "url" and "signature".
    std::optional<std::vector<std::pair<std::string, ReleasePlatform>>> platforms;
    std::optional<ReleasePlatform> everywhere;
};

// Fails with the reader's text ("missing field `version`", "the `url` field
// was not set on the updater response", ...).
[[nodiscard]] std::expected<ReleaseDocument, std::string> parse_release_document(std::string_view body);

// An RFC 3339 date-time ("2024-05-01T12:00:00+02:00", fraction allowed, "T"
// and "Z" in either case) as whole seconds since 1970 in UTC, rounded down;
// nothing for any other text. A leap second (:60) is read as :59 and only
// at 23:59 UTC.
[[nodiscard]] std::optional<std::int64_t> parse_rfc3339_seconds(std::string_view text);

// The self-update service's settings (`updater` in the configuration).
struct UpdateSettings {
    std::vector<std::string> endpoints;
    std::optional<std::string> pubkey;  // absent when missing or not a string
    bool require_signed_version = false;
};

// Fails with a sentence when the settings are not a JSON object or name no
// endpoint text.
[[nodiscard]] std::expected<UpdateSettings, std::string> read_update_settings(std::string_view updater_json);

// Only the settings' `pubkey`: nothing when the settings do not read or the
// key is missing or not a string.
[[nodiscard]] std::optional<std::string> update_public_key(std::string_view updater_json);

}  // namespace pavix::app
