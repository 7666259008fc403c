#pragma once
// Commands library_load_image (a stored picture, or its thumbnail made on the
// first request and kept, as a data URL; with "trashId", the picture or a
// stored thumbnail of the guide in that entry of the library's Bin, where no
// thumbnail is made) and library_import_image (a PNG,
// JPEG or WebP file sent as the raw body, stored as a new WebP picture of the
// guide named by the headers "x-library" and "x-guide"; answered as its
// MediaRef). Neither takes the edit lock: both only read or create new files.

#include <expected>
#include <string>
#include <string_view>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "system/command_error.h"

namespace pavix::app {

// "data:image/webp;base64," and the file's bytes in standard base64.
[[nodiscard]] std::string webp_data_url(std::string_view bytes);

// Command bodies.
void library_load_image(framework::Invoke& call);
void library_import_image(framework::Invoke& call);

}  // namespace pavix::app
