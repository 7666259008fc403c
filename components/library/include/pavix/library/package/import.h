#pragma once
// Turning a guide package (".zuvpavix") into a new guide of a library.
//
// The file is untrusted: every entry passes the name rules and limits of
// package_reader.h while the entries are listed; the manifest, the guide and
// every step pass the same document checks as a guide that is exported;
// pictures are checked and converted to WebP. The new guide is assembled in a
// staging folder beside the library's guides (".finalizing-import-…") and
// renamed into place in one step, so a failed import leaves no half-made
// guide behind: nothing is written before every document has passed, and a
// failure while writing removes the staging folder again.
//
// Layout as read (names compared exactly, "/" separating): "zuvpavix.json"
// (required), "guide/guide.json" (required), "guide/steps/<id>.json", and
// "guide/media/<id>.<png|jpg|jpeg|webp>" (extension in any case). Folders
// and every other entry are ignored, as are pictures no step uses.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "pavix/json/value.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/library_error.h"
#include "pavix/library/schema/guide_document.h"
#include "pavix/library/schema/step_document.h"

namespace pavix::library {

inline constexpr std::string_view kChoosePackageSource = "Choose the .zuvpavix file to import.";

// Where the entries the import uses are: positions in the archive, the maps
// ordered by the byte order of their ids.
struct PackageIndex {
    std::optional<std::uint64_t> manifest;
    std::optional<std::uint64_t> guide;
    std::map<std::string, std::uint64_t> steps;     // step id → position
    std::map<std::string, std::uint64_t> pictures;  // picture id → position

    // Files the entry named `name` (which passed the name rules) at
    // `position`. ImportRejected "two images share the id {}" for a second
    // picture of an id.
    [[nodiscard]] std::expected<void, LibraryError> add(std::string_view name, std::uint64_t position);
};

// How many pictures an import converts at once, at most: the blocking
// pool's share of the machine.
inline constexpr std::size_t kMaxImportWorkers = 8;
// The machine's cores, 1 to kMaxImportWorkers.
[[nodiscard]] std::size_t default_import_workers();

// The memory one import gives the pictures it holds at once (768 MiB): a
// picture of the most pixels there may be (400 MB decoded) is converted
// alone, while screenshots go many side by side.
inline constexpr std::uint64_t kImportMemoryBudget = 805'306'368;

// The memory of the pictures an import holds at once: for each picture its
// bytes as read from the package, the memory its decoding takes (told by
// its header: decoding_needs) and its pixels fitted within the stored side.
// A picture is taken on only when it fits within what is left; one larger
// than the whole budget waits until nothing else is held and then runs
// alone. Safe from any thread; one hold grows at a time.
class ImportMemoryBudget {
public:
    explicit ImportMemoryBudget(std::uint64_t limit = kImportMemoryBudget) : limit_(limit) {}
    ImportMemoryBudget(const ImportMemoryBudget&) = delete;
    ImportMemoryBudget& operator=(const ImportMemoryBudget&) = delete;

    // One picture's share, given back when it goes.
    class Hold {
    public:
        explicit Hold(ImportMemoryBudget& budget) : budget_(&budget) {}
        Hold(Hold&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) { other.bytes_ = 0; }
        Hold& operator=(Hold&&) = delete;
        ~Hold() { budget_->give_back(bytes_); }
        // Waits until `bytes` more fit, or until this hold is all that is
        // held, and adds them.
        void grow(std::uint64_t bytes) {
            budget_->take(bytes_, bytes);
            bytes_ += bytes;
        }

    private:
        ImportMemoryBudget* budget_;
        std::uint64_t bytes_ = 0;
    };

    [[nodiscard]] std::uint64_t limit() const noexcept { return limit_; }
    // The most bytes held at once so far, and the most pictures.
    [[nodiscard]] std::uint64_t high_water() const;
    [[nodiscard]] std::size_t most_pictures_at_once() const;

private:
    void take(std::uint64_t own, std::uint64_t bytes);
    void give_back(std::uint64_t bytes);

    const std::uint64_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable given_back_;
    std::uint64_t held_ = 0;
    std::size_t pictures_ = 0;
    std::uint64_t high_water_ = 0;
    std::size_t most_pictures_ = 0;
};

struct ImportOptions {
    // Threads checking and converting pictures and writing the guide's files
    // side by side (this one among them); 0: default_import_workers(). The
    // guide written, and the failure answered, are the same for any number.
    std::size_t conversion_workers = 0;
    // The pictures' memory; null: a budget of kImportMemoryBudget of the
    // import's own.
    ImportMemoryBudget* memory_budget = nullptr;
};

// Imports the package at `source`, which must be an absolute path (else
// Invalid kChoosePackageSource; its extension is not looked at), as a new
// guide of the library: the guide keeps its id when that is free in the
// library, else it gets a fresh one, and loses its recording session id.
// Answers the new guide's summary. Refusals of the content are
// ImportRejected; a newer format anywhere is NewerFormat; a failure to open
// the file or to write the guide is Storage; a guide that appeared under the
// chosen id meanwhile is GuideExists. Pictures are converted, and the files
// written, on up to `options.conversion_workers` threads, as many pictures at
// once as the memory budget takes.
[[nodiscard]] std::expected<GuideSummary, LibraryError> import_guide_package(const Path& library_root,
                                                                             std::string_view source,
                                                                             FileSystem& fs = default_file_system(),
                                                                             const ImportOptions& options = {});

// The package's guide document, checked: "guide.json: it has no valid
// formatVersion" or the check's message (ImportRejected), NewerFormat.
[[nodiscard]] std::expected<GuideV1, LibraryError> parse_package_guide(json::Value value);
// One step document, checked: "a step: it has no valid formatVersion" or the
// check's message (ImportRejected), NewerFormat.
[[nodiscard]] std::expected<StepV1, LibraryError> parse_package_step(json::Value value);

// The picture ids the steps use, in byte order, each once.
[[nodiscard]] std::set<std::string> used_media_ids(std::span<const StepV1> steps);

// Whether a WebP file's first image chunk, among its first eight chunks, is
// lossless ("VP8L"), as opposed to lossy ("VP8 ") or an animation frame
// ("ANMF"). A file too short for the next chunk header is not.
[[nodiscard]] bool is_lossless_webp(std::string_view bytes) noexcept;

}  // namespace pavix::library
