#pragma once
// Command library_search_guides {libraryId, query}: the guides of a library
// that hold every word of the query, in folder listing order, each with
// where the first word its title lacks was found. The page searches while
// the user types; a newer search, in any library and even one its library
// lookup refuses, makes an older one still walking answer what it has found
// so far.

#include <expected>
#include <string>
#include <string_view>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "system/command_error.h"

namespace pavix::app {

// The hits as compact JSON: [{"guideId", "foundIn"}], "foundIn" null or
// {"stepNumber" (a number or null), "snippet"}.
[[nodiscard]] std::expected<std::string, CommandError> search_guides(LibraryService& service,
                                                                     std::string_view library_id,
                                                                     std::string_view query);

// Command body.
void library_search_guides(framework::Invoke& call);

}  // namespace pavix::app
