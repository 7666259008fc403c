#pragma once
// Command library_create_from_parts: a new guide written from parts the page
// put together (a complete record, complete steps, and pictures taken from
// other guides, possibly of other libraries, each under a new media id), as
// when it merges guides. Every part is checked before anything is written;
// the guide is built under a staging name and answered as its summary.

#include <expected>
#include <string>
#include <type_traits>
#include <vector>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "pavix/json/record.h"
#include "pavix/json/value.h"
#include "pavix/library/guides/guide_summary.h"
#include "system/command_error.h"

namespace pavix::app {

// A picture to bring along: media\<mediaId>.webp of guide fromGuideId in
// library fromLibraryId becomes media\<newMediaId>.webp (with its thumbnail
// when it has one). JSON: an object with the four texts, or an array of
// exactly four texts in this order.
struct MediaFrom {
    std::string from_library_id;
    std::string from_guide_id;
    std::string media_id;
    std::string new_media_id;
};
const json::Record<MediaFrom>& json_record(std::type_identity<MediaFrom>);

// Pictures are resolved first (their libraries looked up once each, a missing
// source picture answered before the target library is looked up), then the
// record, the steps and the new media ids are checked; a repeated newMediaId
// keeps only its last entry.
[[nodiscard]] std::expected<library::GuideSummary, CommandError> create_guide_from_parts(
    LibraryService& service, std::string_view library_id, const json::Value& guide,
    const std::vector<json::Value>& steps, const std::vector<MediaFrom>& media);

// Command body.
void library_create_from_parts(framework::Invoke& call);

}  // namespace pavix::app
