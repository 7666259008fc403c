#include "pavix/library/package/manifest.h"

#include "pavix/json/writer.h"
#include "pavix/library/schema/field_checks.h"

namespace pavix::library {

const json::Record<PackageManifest>& json_record(std::type_identity<PackageManifest>) {
    static const json::Record<PackageManifest> record(
        "PackageManifest", {
                               json::member("formatVersion", &PackageManifest::format_version),
                               json::member("kind", &PackageManifest::kind),
                               json::member("exportedAt", &PackageManifest::exported_at),
                               json::member("appVersion", &PackageManifest::app_version),
                           });
    return record;
}

std::string write_package_manifest(const PackageManifest& manifest) {
    std::string out;
    json::Writer writer(out);
    writer.begin_object();
    json::serialize_format_version_member(writer, manifest.format_version);
    writer.key("kind").string(manifest.kind);
    writer.key("exportedAt").string(manifest.exported_at);
    writer.key("appVersion").string(manifest.app_version);
    writer.end_object();
    return out;
}

std::expected<void, LibraryError> read_package_manifest(const json::Value& value) {
    const json::Object* object = value.as_object();
    const FormatVersion version = object == nullptr || object->empty()
                                      ? FormatVersion::invalid
                                      : classify_format_version(object->find("formatVersion"));
    if (version == FormatVersion::newer) return std::unexpected(LibraryError::newer_format());
    if (version != FormatVersion::current) {
        return std::unexpected(LibraryError::import_rejected(manifest_message(kNoValidFormatVersion)));
    }
    auto manifest = json::read_value<PackageManifest>(value);
    if (!manifest) return std::unexpected(LibraryError::import_rejected(manifest_message(manifest.error().message)));
    if (manifest->kind != kPackageKindGuide) {
        return std::unexpected(LibraryError::import_rejected("it holds something other than a guide"));
    }
    return {};
}

}  // namespace pavix::library
