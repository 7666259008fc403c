#include "pavix/library/search/search.h"

#include <atomic>

#include "guides/guide_look.h"
#include "pavix/base/ascii.h"
#include "pavix/base/utf.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/util/side_by_side.h"
#include "pavix/text/unicode.h"
#include "search/text_chars.h"

namespace pavix::library {

namespace {

constexpr std::size_t kSnippetLength = 90;
constexpr std::size_t kSnippetLead = 30;

// One character beyond ASCII: U+0080 to U+00BF stay as they are.
void append_folded(std::string& out, char32_t c) {
    if (c < 0xC0) {
        base::append_utf8(out, c);
        return;
    }
    std::string lower;
    text::append_lower(lower, c);
    std::size_t pos = 0;
    const auto first = base::decode_utf8(lower, pos);
    text::append_nfd(out, first.value_or(c));
}

// The numbers of searches started so far: a search stops once a newer one
// has taken the next number.
std::atomic<std::uint64_t> search_generation{0};

}  // namespace

std::string fold_search_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            out.push_back(base::ascii_lower(text[pos]));
            ++pos;
            continue;
        }
        const auto c = base::decode_utf8(text, pos);
        append_folded(out, c.value_or(base::kReplacementCharacter));
    }
    return out;
}

std::vector<std::string> split_search_terms(std::string_view query) {
    std::vector<std::string> terms;
    const std::string joined = text::collapse_white_space(query);
    std::string_view rest = joined;
    while (!rest.empty() && terms.size() < kMaxSearchTerms) {
        const std::size_t space = rest.find(' ');
        terms.push_back(fold_search_text(rest.substr(0, space)));
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    return terms;
}

std::string search_snippet(std::string_view joined, std::string_view folded_joined, std::size_t match_position) {
    const std::size_t total = base::count_scalars(joined);
    if (total <= kSnippetLength) return std::string(joined);
    const std::size_t before = base::count_scalars(folded_joined.substr(0, match_position));
    const std::size_t m = std::min(before, total);
    const std::size_t wanted_end = (m < kSnippetLead ? 0 : m - kSnippetLead) + kSnippetLength;
    const std::size_t end = std::min(wanted_end, total);
    const std::size_t start = end - kSnippetLength;
    const std::string_view head = base::truncate_scalars(joined, start);
    const std::string_view window = base::truncate_scalars(joined.substr(head.size()), end - start);
    std::string out;
    if (start > 0) out += kEllipsis;
    out += text::trim_white_space(window);
    if (wanted_end < total) out += kEllipsis;
    return out;
}

std::optional<SearchHit> search_guide(const Path& library_root, std::string_view guide_id,
                                      std::span<const std::string> terms, FileSystem& fs) {
    if (!is_valid_id(guide_id)) return std::nullopt;
    // One look resolves the guide, stamps it and, on a change, reads it. The
    // stamp covers what the text is read from: guide.json and the steps.
    const auto look = look_at_guide(guides_folder(library_root) / std::string(guide_id), LookFor::search_text, fs);
    if (!look) return std::nullopt;

    const std::uint64_t stamp = stamp_of(*look, LookFor::search_text);
    SearchTextCache& cache = SearchTextCache::instance();
    std::shared_ptr<const GuideSearchText> text = cache.find(look->folder, stamp);
    if (!text) {
        auto collected = collect_looked_search_text(*look, guide_id, fs);
        if (!collected) return std::nullopt;
        text = std::make_shared<const GuideSearchText>(std::move(*collected));
        cache.store(look->folder, stamp, text);
    }

    for (const std::string& term : terms) {
        if (text->all.find(term) == std::string::npos) return std::nullopt;
    }
    SearchHit hit{.guide_id = std::string(guide_id), .found_in = std::nullopt};
    const std::string* lacking = nullptr;
    for (const std::string& term : terms) {
        if (text->title.find(term) == std::string::npos) {
            lacking = &term;
            break;
        }
    }
    if (lacking == nullptr) return hit;
    for (const SearchField& field : text->fields) {
        const std::string joined = text::collapse_white_space(field.text);
        const std::string folded = fold_search_text(joined);
        const std::size_t at = folded.find(*lacking);
        if (at == std::string::npos) continue;
        hit.found_in = FoundIn{.step_number = field.step_number, .snippet = search_snippet(joined, folded, at)};
        break;
    }
    return hit;
}

std::uint64_t start_library_search() noexcept { return ++search_generation; }

std::expected<std::vector<SearchHit>, LibraryError> search_library_guides_from(const Path& library_root,
                                                                               std::span<const std::string> terms,
                                                                               std::uint64_t generation, FileSystem& fs,
                                                                               std::size_t workers) {
    std::vector<SearchHit> hits;
    if (terms.empty()) return hits;
    const auto listing = fs.list_folder_names(guides_folder(library_root));
    if (!listing) return std::unexpected(LibraryError(listing.error()));
    // The guides up to the first entry that could not be read, which fails
    // the search once it is reached.
    std::vector<std::string_view> ids;
    const IoError* unreadable = nullptr;
    for (const auto& entry : *listing) {
        if (!entry) {
            unreadable = &entry.error();
            break;
        }
        if (entry->kind == FileKind::folder && is_valid_id(entry->name)) ids.push_back(entry->name);
    }
    std::vector<std::optional<SearchHit>> found(ids.size());
    std::atomic<bool> overtaken{false};
    const std::size_t threads = threads_for(ids.size(), workers, kGuidesPerListWorker);
    for_each_side_by_side(ids.size(), threads, "zuvrak-guide-search", [&](std::size_t i) {
        if (search_generation.load() != generation) {
            overtaken = true;
            return false;
        }
        found[i] = search_guide(library_root, ids[i], terms, fs);
        return true;
    });
    if (!overtaken && unreadable != nullptr && search_generation.load() == generation) {
        return std::unexpected(LibraryError(*unreadable));
    }
    for (auto& hit : found) {
        if (hit) hits.push_back(std::move(*hit));
    }
    return hits;
}

std::expected<std::vector<SearchHit>, LibraryError> search_library_guides(const Path& library_root,
                                                                          std::string_view query, FileSystem& fs,
                                                                          std::size_t workers) {
    const std::uint64_t generation = start_library_search();
    return search_library_guides_from(library_root, split_search_terms(query), generation, fs, workers);
}

void write_search_hits(json::Writer& writer, std::span<const SearchHit> hits) {
    writer.begin_array();
    for (const SearchHit& hit : hits) {
        writer.begin_object().key("guideId").string(hit.guide_id).key("foundIn");
        if (hit.found_in) {
            writer.begin_object().key("stepNumber");
            if (hit.found_in->step_number) {
                writer.integer(*hit.found_in->step_number);
            } else {
                writer.null();
            }
            writer.key("snippet").string(hit.found_in->snippet).end_object();
        } else {
            writer.null();
        }
        writer.end_object();
    }
    writer.end_array();
}

}  // namespace pavix::library
