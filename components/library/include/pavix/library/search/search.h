#pragma once
// Guide search: which guides of a library hold every word of a query, and
// where the first word that the title line lacks was found.
//
// Matching is substring matching on folded text (lower-cased, then
// canonically decomposed), so "cafe" finds "Café" while "café" does not find
// "cafe". Each guide's text comes from a process-wide cache that stays valid
// while the guide's change stamp is unchanged, so a repeated search reads file
// metadata and folder listings only.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/json/writer.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/library_error.h"
#include "pavix/library/search/search_text.h"
#include "pavix/library/stamped_cache.h"

namespace pavix::library {

// At most this many words of a query are used.
inline constexpr std::size_t kMaxSearchTerms = 12;

struct FoundIn {
    std::optional<std::uint64_t> step_number;  // as in SearchField
    std::string snippet;                       // not folded

    friend bool operator==(const FoundIn&, const FoundIn&) = default;
};

struct SearchHit {
    std::string guide_id;
    std::optional<FoundIn> found_in;  // none when the title line holds every term

    friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

// Folds each character on its own: A-Z to a-z, other characters below U+00C0
// unchanged, any other character to the first character of its lower-case
// mapping (lower-casing, not case folding: "ß" stays, "ẞ" becomes "ß", "İ"
// becomes "i"); then the character's canonical decomposition.
[[nodiscard]] std::string fold_search_text(std::string_view text);

// The query split at White_Space, the first kMaxSearchTerms words folded, in
// query order, repeats kept.
[[nodiscard]] std::vector<std::string> split_search_terms(std::string_view query);

// The snippet shown for a match in a field: the field's text with its blank
// runs joined by single spaces (`joined`), cut to 90 characters around the
// match at byte `match_position` of the folded joined text, with "…" where
// it was cut off.
[[nodiscard]] std::string search_snippet(std::string_view joined, std::string_view folded_joined,
                                         std::size_t match_position);

// The process-wide cache of guide search texts (see stamped_cache.h).
using SearchTextCache = StampedCache<GuideSearchText>;

// Searches one guide for `terms` (from split_search_terms): none when some
// term is missing from the guide's text, and also when the guide id does not
// resolve or "guide.json" cannot be used (never reported). Otherwise the hit,
// with `found_in` from the first field holding the first term that the title
// line lacks.
[[nodiscard]] std::optional<SearchHit> search_guide(const Path& library_root, std::string_view guide_id,
                                                    std::span<const std::string> terms,
                                                    FileSystem& fs = default_file_system());

// Starts a search: takes the next number of a process-wide counter, which
// every older search still walking a library notices at its next guide
// folder and then stops. The page only wants the answer to its latest query.
[[nodiscard]] std::uint64_t start_library_search() noexcept;

// Searches every guide of a library for `terms` (from split_search_terms;
// none answer no hits without reading anything): each folder of "guides"
// named by a valid id, links left out, hits in the order of the folder
// listing. Guides are read side by side on up to `workers` threads, as the
// guide list reads them. Before each guide the counter is read; once it no
// longer holds `generation` no further guide is searched and the hits found
// so far are answered. Storage when "guides" or one of its entries cannot be
// read.
[[nodiscard]] std::expected<std::vector<SearchHit>, LibraryError> search_library_guides_from(
    const Path& library_root, std::span<const std::string> terms, std::uint64_t generation,
    FileSystem& fs = default_file_system(), std::size_t workers = kListGuidesWorkers);

// start_library_search, then search_library_guides_from with the query's terms.
[[nodiscard]] std::expected<std::vector<SearchHit>, LibraryError> search_library_guides(
    const Path& library_root, std::string_view query, FileSystem& fs = default_file_system(),
    std::size_t workers = kListGuidesWorkers);

// The hits as the search command answers them: a list of {"guideId",
// "foundIn"}, "foundIn" null or {"stepNumber" (a number or null), "snippet"}.
void write_search_hits(json::Writer& writer, std::span<const SearchHit> hits);

}  // namespace pavix::library
