#pragma once
// Guides for the package tests: valid guide and step documents with chosen
// members changed, written into a library with their pictures; and the
// entries of a package read back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pavix/json/parse.h"
#include "pavix/json/write.h"
#include "pavix/library/media/webp.h"
#include "pavix/library/package/package_reader.h"
#include "support/picture_files.h"
#include "support/schema_fixtures.h"
#include "support/temp_folder.h"
#include "support/zip_contents.h"

namespace pavix::library::testing {

// The members of `changes` (a JSON object) set on `document`; null removes one.
inline json::Value with_members(json::Value document, std::string_view changes) {
    const json::Value patch = parse(changes);
    for (const json::Member& member : *patch.as_object()) {
        if (member.value.is_null()) {
            document.as_object()->erase(member.key);
        } else {
            document.as_object()->insert_or_assign(member.key, member.value);
        }
    }
    return document;
}

inline json::Value package_guide(std::string_view id, std::string_view changes = "{}") {
    json::Value guide = parse(R"({
        "title": "Install the printer", "description": "", "tags": ["office"], "owner": "Ada",
        "createdAt": "2024-03-01T09:00:00.000Z", "createdBy": "Ada",
        "updatedAt": "2024-03-02T10:30:00.000Z", "updatedBy": "Grace", "formatVersion": 1})");
    guide.as_object()->insert_or_assign("id", std::string(id));
    return with_members(std::move(guide), changes);
}

// An interaction step showing picture `media_id` (none when empty).
inline json::Value package_step(std::string_view id, std::string_view sort_key, std::string_view media_id,
                                std::string_view changes = "{}") {
    json::Value step = parse(R"({
        "kind": "interaction", "action": "click", "actionText": "Click OK",
        "textParts": {"verb": "Click", "target": "OK", "kind": "button"},
        "showValue": true, "textEdited": false, "notes": null, "altText": null,
        "context": {"app": "Settings", "windowTitle": "Printers"}, "target": {"name": "OK"},
        "highlight": null, "crop": null, "redactions": [], "annotations": [], "block": null,
        "capturedAt": "2024-03-01T09:00:00.000Z", "updatedAt": "2024-03-01T09:05:00.000Z",
        "updatedBy": "Ada", "formatVersion": 1})");
    auto& object = *step.as_object();
    object.insert_or_assign("id", std::string(id));
    object.insert_or_assign("sortKey", std::string(sort_key));
    if (!media_id.empty()) {
        object.insert_or_assign("media", parse(R"({"width": 64, "height": 48, "scale": 1, "captureRect": null})"));
        object["media"].as_object()->insert_or_assign("id", std::string(media_id));
    }
    return with_members(std::move(step), changes);
}

inline std::string pretty(const json::Value& value) { return json::to_json_pretty(value); }

// A guide folder of a library with its documents and pictures (id, bytes).
inline std::filesystem::path write_library_guide(
    const std::filesystem::path& root, const json::Value& guide, const std::vector<json::Value>& steps,
    const std::vector<std::pair<std::string, std::string>>& pictures = {}) {
    const auto folder = root / "guides" / std::string(guide["id"].as_str().value());
    write_text(folder / "guide.json", pretty(guide));
    std::filesystem::create_directories(folder / "steps");
    for (const json::Value& step : steps) {
        write_text(folder / "steps" / (std::string(step["id"].as_str().value()) + ".json"), pretty(step));
    }
    std::filesystem::create_directories(folder / "media");
    for (const auto& [id, bytes] : pictures) write_text(folder / "media" / (id + ".webp"), bytes);
    return folder;
}

// A small lossy WebP whose pixels differ from pixel to pixel.
inline std::string webp_picture(std::uint32_t width = 64, std::uint32_t height = 48) {
    auto bytes = webp_encode(pattern_picture(width, height), kStoredPictureQuality);
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : std::string();
}

}  // namespace pavix::library::testing
