#pragma once
// The manifest of a guide package, "zuvpavix.json": what the package holds
// and who wrote it when.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "pavix/json/record.h"
#include "pavix/json/value.h"
#include "pavix/library/library_error.h"

namespace pavix::library {

// The version of the program that writes packages, as their manifests name it.
inline constexpr std::string_view kPackageAppVersion = "1.0.2";
inline constexpr std::string_view kPackageKindGuide = "guide";

struct PackageManifest {
    std::uint32_t format_version = 1;
    std::string kind;
    std::string exported_at;  // the time stamp form; "" when the time could not be written
    std::string app_version;

    friend bool operator==(const PackageManifest&, const PackageManifest&) = default;
};

const json::Record<PackageManifest>& json_record(std::type_identity<PackageManifest>);

// Pretty JSON with the members formatVersion, kind, exportedAt and
// appVersion in this order, no line break after the closing brace.
[[nodiscard]] std::string write_package_manifest(const PackageManifest& manifest);

// Checks a package's manifest: a JSON object holding a current formatVersion
// (ImportRejected "zuvpavix.json: it has no valid formatVersion" when it
// has none, NewerFormat when it is newer), then every member of the
// manifest ("zuvpavix.json: {}" with the reader's message), then the kind
// ("it holds something other than a guide"). Other members are ignored.
[[nodiscard]] std::expected<void, LibraryError> read_package_manifest(const json::Value& value);

}  // namespace pavix::library
