// Exporting and importing a guide of 200 steps with 200 screenshots, as
// ratios to `zip` and `unzip` of the same files doing the same work,
// measured in the same run, their repetitions interleaved:
//   export_guide_package (stored pictures, no pixelation, the package forced
//     to disk) against zip of the guide folder storing the WebP pictures
//     as they are (-n .webp), as the package does, and the zip file then
//     forced to disk; one thread each;
//   import_guide_package of that package (every file forced to disk, then
//     its folders) against unzip of it followed by the same flushes, with
//     one thread each and with the import's workers on both sides (the
//     baseline's flushes spread over as many threads).
// And the import's time to its answer on crafted packages of about 1, 10
// and 50 MB, whose comments are packed with end records leading into their
// directories (plain end records counting one entry too many, zip64
// locators naming one such zip64 end record, end records naming overlapping
// tails of the directory), or whose 5,000 entries are crafted against
// libzip's open (names sharing one value of its name hash behind a long
// prefix, central records packed with empty extra fields) or against the
// import's own checks (names whose lower case shares one value of
// libstdc++'s std::hash, long names in code page 437), beside the import of
// a plain package of the same size, a guide of as many screenshots as it
// takes; each with the peak of its resident memory above what the process
// held before (peak_growth_MB). And
// the import of a guide of as many steps as a package may hold whose step
// ids share one std::hash value, beside one of ordinary ids.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "bench_machine.h"
#include "pavix/library/media/picture.h"
#include "pavix/library/media/webp.h"
#include "pavix/library/package/export.h"
#include "pavix/library/package/import.h"
#include "ratio_reporter.h"
#include "scale.h"
#include "support/one_std_hash.h"
#include "support/zip_bytes.h"

namespace {

namespace stdfs = std::filesystem;
using pavix::bench::write_file;
using namespace pavix::library;

constexpr int kSteps = 200;
constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

// A screenshot-like picture: flat panels with text-like stripes, different
// for every step.
RgbaPicture screenshot(int seed) {
    RgbaPicture picture{.width = kWidth, .height = kHeight, .pixels = std::vector<std::uint8_t>(kWidth * kHeight * 4)};
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            std::uint8_t* p = picture.pixels.data() + (std::size_t{y} * kWidth + x) * 4;
            const bool text = (y / 12) % 3 == 0 && ((x * 7 + y * 3 + static_cast<std::uint32_t>(seed) * 13) % 11) < 5;
            const std::uint8_t panel =
                static_cast<std::uint8_t>(200 + ((x / 320 + static_cast<std::uint32_t>(seed)) % 4) * 12);
            p[0] = text ? 30 : panel;
            p[1] = text ? 30 : panel;
            p[2] = text ? 40 : static_cast<std::uint8_t>(panel + 10);
            p[3] = 255;
        }
    }
    return picture;
}

// A clicked "Save" button; `media` is the step's picture as a JSON object,
// or null.
std::string step_document(std::string_view id, std::string_view sort_key, std::string_view media) {
    return fmt::format(R"({{
  "id": "{}", "sortKey": "{}", "kind": "interaction", "action": "click",
  "actionText": "Click **Save** in {}",
  "textParts": {{"verb": "Click", "target": "Save", "kind": "button"}},
  "showValue": true, "textEdited": false, "notes": null, "altText": null,
  "context": {{"app": "Settings", "windowTitle": "Printers"}}, "target": {{"name": "Save"}},
  "media": {}, "highlight": null, "crop": null, "redactions": [], "annotations": [], "block": null,
  "capturedAt": "2024-03-01T09:00:00.000Z", "updatedAt": "2024-03-01T09:05:00.000Z",
  "updatedBy": "Ada", "formatVersion": 1
}})",
                       id, sort_key, sort_key, media);
}

std::string step_json(int s) {
    return step_document(
        fmt::format("s{:03}", s), fmt::format("a{:03}", s),
        fmt::format(R"({{"id": "shot{:03}", "width": {}, "height": {}, "scale": 1, "captureRect": null}})", s, kWidth,
                    kHeight));
}

// A library with the guide "big", a folder for outputs; made once.
class Fixture {
public:
    Fixture() {
        const stdfs::path guide = root_ / "library" / "guides" / "big";
        stdfs::create_directories(guide / "steps");
        stdfs::create_directories(guide / "media");
        stdfs::create_directories(root_ / "out");
        write_file(guide / "guide.json", R"({
  "id": "big", "title": "Set up the office printer", "description": "", "tags": ["printer"], "owner": "Ada",
  "createdAt": "2024-03-01T09:00:00.000Z", "createdBy": "Ada",
  "updatedAt": "2024-03-02T10:30:00.000Z", "updatedBy": "Grace", "formatVersion": 1
})");
        for (int s = 0; s < kSteps; ++s) {
            write_file(guide / "steps" / fmt::format("s{:03}.json", s), step_json(s));
            auto bytes = webp_encode(screenshot(s), kStoredPictureQuality);
            if (!bytes) std::abort();
            write_file(guide / "media" / fmt::format("shot{:03}.webp", s), *bytes);
        }
        if (!export_guide_package(root_ / "library", "big", package(), true)) std::abort();
    }
    [[nodiscard]] stdfs::path library() const { return root_ / "library"; }
    [[nodiscard]] stdfs::path guide() const { return root_ / "library" / "guides" / "big"; }
    [[nodiscard]] stdfs::path out() const { return root_ / "out"; }
    [[nodiscard]] stdfs::path package() const { return root_ / "package.zuvpavix"; }
    [[nodiscard]] stdfs::path target() const { return root_ / "target"; }

private:
    pavix::bench::BenchFolder folder_;
    const stdfs::path& root_ = folder_.path();
};

const Fixture& fixture() {
    static const Fixture instance;
    return instance;
}

void run(benchmark::State& state, const std::string& command) {
    if (std::system(command.c_str()) != 0) state.SkipWithError(command.c_str());
}

// Forces a file or folder to disk.
void flush(const stdfs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

void BM_Zip(benchmark::State& state) {
    const stdfs::path out = fixture().out() / "zip.zip";
    const std::string command = fmt::format("cd '{}' && zip -q -r -X -n .webp '{}' guide.json steps media",
                                            fixture().guide().string(), out.string());
    for (auto _ : state) {
        state.PauseTiming();
        stdfs::remove(out);
        state.ResumeTiming();
        run(state, command);
        flush(out);
        flush(out.parent_path());
    }
}

void BM_Export(benchmark::State& state) {
    const stdfs::path out = fixture().out() / "export.zuvpavix";
    for (auto _ : state) {
        if (!export_guide_package(fixture().library(), "big", out, true)) state.SkipWithError("export failed");
    }
}

// unzip, then every file and folder it made forced to disk by `threads` threads.
void BM_Unzip(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const std::string command =
        fmt::format("unzip -q -o '{}' -d '{}'", fixture().package().string(), fixture().target().string());
    for (auto _ : state) {
        state.PauseTiming();
        stdfs::remove_all(fixture().target());
        state.ResumeTiming();
        run(state, command);
        std::vector<stdfs::path> files, folders;
        for (const auto& entry : stdfs::recursive_directory_iterator(fixture().target())) {
            (entry.is_directory() ? folders : files).push_back(entry.path());
        }
        pavix::bench::on_threads(files.size(), threads, [&](std::size_t i) { flush(files[i]); });
        for (const auto& folder : folders) flush(folder);
        flush(fixture().target());
    }
}

// The import with its pictures converted by `workers` threads.
void BM_Import(benchmark::State& state) {
    const auto workers = static_cast<std::size_t>(state.range(0));
    const stdfs::path library = fixture().target() / "library";
    for (auto _ : state) {
        state.PauseTiming();
        stdfs::remove_all(fixture().target());
        stdfs::create_directories(library);
        state.ResumeTiming();
        if (!import_guide_package(library, fixture().package().string(), default_file_system(),
                                  ImportOptions{.conversion_workers = workers}))
            state.SkipWithError("import failed");
    }
}

// The packages of about 1, 10 and 50 MB: a plain guide of steps with
// screenshots, and crafted ones; made once.
constexpr int kSizesMb[] = {1, 10, 50};
enum class PackageKind : std::int64_t {
    plain,
    miscounted,
    zip64_chain,
    overlapping,
    names_of_one_hash,
    packed_extra_fields,
    names_of_one_std_hash,
    cp437_names
};
constexpr PackageKind kCrafted[] = {PackageKind::miscounted,          PackageKind::zip64_chain,
                                    PackageKind::overlapping,         PackageKind::names_of_one_hash,
                                    PackageKind::packed_extra_fields, PackageKind::names_of_one_std_hash,
                                    PackageKind::cp437_names};
constexpr PackageKind kKinds[] = {PackageKind::plain,
                                  PackageKind::miscounted,
                                  PackageKind::zip64_chain,
                                  PackageKind::overlapping,
                                  PackageKind::names_of_one_hash,
                                  PackageKind::packed_extra_fields,
                                  PackageKind::names_of_one_std_hash,
                                  PackageKind::cp437_names};

std::string kind_name(PackageKind kind) {
    switch (kind) {
        case PackageKind::plain:
            return "plain package";
        case PackageKind::miscounted:
            return "end records packed in the comment";
        case PackageKind::zip64_chain:
            return "zip64 locator chain";
        case PackageKind::overlapping:
            return "overlapping directories";
        case PackageKind::names_of_one_hash:
            return "names of one libzip hash value";
        case PackageKind::packed_extra_fields:
            return "records packed with empty extra fields";
        case PackageKind::names_of_one_std_hash:
            return "names of one std::hash value";
        case PackageKind::cp437_names:
            return "long names in code page 437";
    }
    return "";
}

// A guide of as many steps as it takes to reach `bytes`, each with a
// screenshot of its own id (a few different pictures, stored).
std::string plain_package(std::size_t bytes) {
    using pavix::library::testing::ZipEntryDesc;
    static const std::vector<std::string> shots = [] {
        std::vector<std::string> encoded;
        for (int s = 0; s < 4; ++s) encoded.push_back(webp_encode(screenshot(s), kStoredPictureQuality).value());
        return encoded;
    }();
    std::vector<ZipEntryDesc> entries = {
        {.name = "zuvpavix.json",
         .data =
             R"({"formatVersion": 1, "kind": "guide", "exportedAt": "2024-03-02T10:30:00.000Z", "appVersion": "1.0.2"})",
         .deflate = true},
        {.name = "guide/guide.json",
         .data = R"({"id": "big", "title": "Set up the office printer", "description": "", "tags": [], "owner": "Ada",
  "createdAt": "2024-03-01T09:00:00.000Z", "createdBy": "Ada", "updatedAt": "2024-03-02T10:30:00.000Z",
  "updatedBy": "Grace", "formatVersion": 1})",
         .deflate = true}};
    std::size_t total = 0;
    for (int s = 0; total < bytes; ++s) {
        entries.push_back({.name = fmt::format("guide/steps/s{:03}.json", s), .data = step_json(s), .deflate = true});
        entries.push_back({.name = fmt::format("guide/media/shot{:03}.webp", s), .data = shots[s % shots.size()]});
        total += shots[s % shots.size()].size() + 400;
    }
    return pavix::library::testing::build_zip(entries);
}

// A crafted package of about `bytes`: as many entries, with names as long,
// as it takes, their directory followed by a comment packed with end records.
std::string crafted_package(PackageKind kind, std::size_t bytes) {
    using pavix::library::testing::CraftedEnds;
    const std::size_t count = std::min<std::size_t>(65'000, bytes / 200);
    const std::size_t name_length = bytes / count / 2 - 38;  // a local header and a central record per entry
    const CraftedEnds ends = kind == PackageKind::miscounted    ? CraftedEnds::miscounted
                             : kind == PackageKind::zip64_chain ? CraftedEnds::zip64_chain
                                                                : CraftedEnds::overlapping;
    return pavix::library::testing::zip_with_crafted_end_records(count, name_length, ends);
}

// Printable ASCII that lower-casing leaves as it is and that names no folder:
// the bytes of names whose lower case is to share one std::hash value.
std::string lower_name_alphabet() {
    std::string alphabet;
    for (char c = ' '; c <= '~'; ++c)
        if (!(c >= 'A' && c <= 'Z') && c != '/' && c != '\\' && c != ':') alphabet += c;
    return alphabet;
}

constexpr std::string_view kIdAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// A package of about `bytes` whose 5,000 empty entries are crafted against
// libzip's open (names of one value of its name hash behind a prefix as long
// as it takes, or central records carrying as many empty extra fields) or
// against the import's checks (names whose lower case shares one std::hash
// value, names in code page 437, each as long as it takes).
std::string crowded_package(PackageKind kind, std::size_t bytes) {
    using pavix::library::testing::ZipEntryDesc;
    constexpr std::size_t kCount = 5000;
    constexpr std::size_t kHeaders = 30 + 46;  // a local header and a central record, each with the name
    const std::size_t per_entry = bytes / kCount;
    const std::size_t name_length = (per_entry - kHeaders) / 2;
    std::vector<ZipEntryDesc> entries;
    if (kind == PackageKind::names_of_one_std_hash) {
        // "x/", the prefix, 24 crafted bytes and "s".
        const std::string prefix = "x/" + std::string(name_length - 27, 'n');
        for (std::string& name : pavix::collisions::texts_of_one_std_hash(prefix, lower_name_alphabet(), "s", kCount))
            entries.push_back({.name = std::move(name)});
    } else if (kind == PackageKind::cp437_names) {
        // The code page's upper half (letters in both cases, Greek, box
        // drawing), never valid UTF-8.
        for (std::size_t i = 0; i < kCount; ++i) {
            std::string name = fmt::format("x/{:04}/", i);
            for (std::size_t k = 0; name.size() < name_length; ++k) name.push_back(static_cast<char>(0x80 + k % 127));
            entries.push_back({.name = std::move(name)});
        }
    } else if (kind == PackageKind::names_of_one_hash) {
        const std::size_t prefix = (per_entry - kHeaders) / 2 - 26;  // 13 blocks of two bytes follow it
        for (std::string& name : pavix::library::testing::names_of_one_hash(std::string(prefix, 'n'), kCount))
            entries.push_back({.name = std::move(name)});
    } else {
        for (std::size_t i = 0; i < kCount; ++i) {
            std::string name = fmt::format("x/{:04}", i);
            const std::size_t fields = std::min<std::size_t>((per_entry - kHeaders - 2 * name.size()) / 4, 16'383);
            entries.push_back({.name = std::move(name), .central_extra = std::string(4 * fields, '\0')});
        }
    }
    return pavix::library::testing::build_zip(entries);
}

class SizedPackages {
public:
    SizedPackages() {
        for (const int mb : kSizesMb) {
            const std::size_t bytes = static_cast<std::size_t>(mb) * 1'000'000;
            write_file(path(PackageKind::plain, mb), plain_package(bytes));
            for (const PackageKind kind : kCrafted) {
                const bool crowded = kind == PackageKind::names_of_one_hash ||
                                     kind == PackageKind::packed_extra_fields ||
                                     kind == PackageKind::names_of_one_std_hash || kind == PackageKind::cp437_names;
                write_file(path(kind, mb), crowded ? crowded_package(kind, bytes) : crafted_package(kind, bytes));
            }
        }
    }
    [[nodiscard]] stdfs::path path(PackageKind kind, int mb) const {
        return folder_.path() / fmt::format("{}-{}.zuvpavix", static_cast<int>(kind), mb);
    }
    [[nodiscard]] stdfs::path library() const { return folder_.path() / "library"; }

private:
    pavix::bench::BenchFolder folder_;
};

const SizedPackages& sized_packages() {
    static const SizedPackages instance;
    return instance;
}

// The import of a package of `kind` (argument 0) and about so many MB
// (argument 1), to its answer: a new guide, or a refusal.
void BM_ImportAnswer(benchmark::State& state) {
    const auto kind = static_cast<PackageKind>(state.range(0));
    const stdfs::path package = sized_packages().path(kind, static_cast<int>(state.range(1)));
    const stdfs::path library = sized_packages().library();
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        stdfs::remove_all(library);
        stdfs::create_directories(library);
        // Memory freed before goes back first, so that the peak is the import's own.
        ::malloc_trim(0);
        pavix::bench::reset_peak_rss();
        const double resident = pavix::bench::rss_bytes();
        state.ResumeTiming();
        const auto answer = import_guide_package(library, package.string());
        if (answer.has_value() != (kind == PackageKind::plain)) state.SkipWithError("unexpected answer");
        growth = std::max(growth, pavix::bench::peak_rss_bytes() - resident);
    }
    state.counters["peak_growth_MB"] = growth / 1e6;
}

// A guide of as many steps as a package may hold beside its manifest and
// guide.json, each step's id 28 bytes long: ordinary ids, or ids that share
// one std::hash value.
constexpr std::size_t kPackageSteps = 4998;

std::string steps_package(bool one_hash) {
    using pavix::library::testing::ZipEntryDesc;
    std::vector<std::string> ids;
    if (one_hash) {
        ids = pavix::collisions::texts_of_one_std_hash("s", kIdAlphabet, "", kPackageSteps);
    } else {
        for (std::size_t i = 0; i < kPackageSteps; ++i) ids.push_back(fmt::format("s{:027}", i));
    }
    std::vector<ZipEntryDesc> entries = {
        {.name = "zuvpavix.json",
         .data =
             R"({"formatVersion": 1, "kind": "guide", "exportedAt": "2024-03-02T10:30:00.000Z", "appVersion": "1.0.2"})"},
        {.name = "guide/guide.json",
         .data = R"({"id": "steps", "title": "Many steps", "description": "", "tags": [], "owner": "Ada",
  "createdAt": "2024-03-01T09:00:00.000Z", "createdBy": "Ada", "updatedAt": "2024-03-02T10:30:00.000Z",
  "updatedBy": "Grace", "formatVersion": 1})"}};
    for (const std::string& id : ids) {
        entries.push_back(
            {.name = fmt::format("guide/steps/{}.json", id), .data = step_document(id, "a", "null"), .deflate = true});
    }
    return pavix::library::testing::build_zip(entries);
}

class StepsPackages {
public:
    StepsPackages() {
        for (const bool one_hash : {false, true}) write_file(path(one_hash), steps_package(one_hash));
    }
    [[nodiscard]] stdfs::path path(bool one_hash) const {
        return folder_.path() / (one_hash ? "one-hash.zuvpavix" : "ordinary.zuvpavix");
    }
    [[nodiscard]] stdfs::path library() const { return folder_.path() / "library"; }

private:
    pavix::bench::BenchFolder folder_;
};

const StepsPackages& steps_packages() {
    static const StepsPackages instance;
    return instance;
}

// The import of the guide of many steps: ordinary ids (0) or ids of one
// std::hash value (1).
void BM_ImportSteps(benchmark::State& state) {
    const StepsPackages& packages = steps_packages();
    for (auto _ : state) {
        state.PauseTiming();
        stdfs::remove_all(packages.library());
        stdfs::create_directories(packages.library());
        state.ResumeTiming();
        const auto answer = import_guide_package(packages.library(), packages.path(state.range(0) != 0).string());
        if (!answer) state.SkipWithError(std::string(answer.error().text()).c_str());
    }
}

void sized_imports(benchmark::internal::Benchmark* b) {
    for (const int mb : kSizesMb) {
        for (const PackageKind kind : kKinds) b->Args({static_cast<std::int64_t>(kind), mb});
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
}

void settings(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}

void thread_counts(benchmark::internal::Benchmark* b) {
    b->Arg(1);
    if (default_import_workers() > 1) b->Arg(static_cast<std::int64_t>(default_import_workers()));
    settings(b);
}

BENCHMARK(BM_Zip)->Apply(settings);
BENCHMARK(BM_Export)->Apply(settings);
BENCHMARK(BM_Unzip)->Apply(thread_counts);
BENCHMARK(BM_Import)->Apply(thread_counts);
BENCHMARK(BM_ImportAnswer)->Apply(sized_imports);
BENCHMARK(BM_ImportSteps)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (!pavix::bench::initialize(argc, argv)) return 1;
    (void)fixture();
    for (const int mb : kSizesMb) {
        std::printf("packages of about %d MB:", mb);
        for (const PackageKind kind : kKinds) {
            std::printf(" %s %ju bytes;", kind_name(kind).c_str(),
                        static_cast<std::uintmax_t>(stdfs::file_size(sized_packages().path(kind, mb))));
        }
        std::printf("\n");
    }
    std::printf("guide: %d steps with %d screenshots of %u x %u; package of %ju bytes\n", kSteps, kSteps, kWidth,
                kHeight, static_cast<std::uintmax_t>(stdfs::file_size(fixture().package())));
    pavix::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("export", "BM_Export", "BM_Zip", "zip -n .webp of the same files, flushed", "1 thread each");
    for (const std::size_t workers : std::set<std::size_t>{1, default_import_workers()}) {
        reporter.print_ratio("import", fmt::format("BM_Import/{}", workers), fmt::format("BM_Unzip/{}", workers),
                             "unzip of the same package with each file flushed",
                             fmt::format("{} thread{} each", workers, workers == 1 ? "" : "s"));
    }
    for (const int mb : kSizesMb) {
        const std::string plain = fmt::format("BM_ImportAnswer/{}/{}", static_cast<int>(PackageKind::plain), mb);
        for (const PackageKind kind : kCrafted) {
            reporter.print_ratio(fmt::format("import of {} MB, {}, to its refusal", mb, kind_name(kind)),
                                 fmt::format("BM_ImportAnswer/{}/{}", static_cast<int>(kind), mb), plain,
                                 fmt::format("importing a plain package of {} MB", mb),
                                 "the import's workers on both sides", 2);
        }
    }
    reporter.print_ratio(fmt::format("import of {} steps whose ids share one std::hash value", kPackageSteps),
                         "BM_ImportSteps/1", "BM_ImportSteps/0", "importing as many steps of ordinary ids",
                         "the import's workers on both sides", 2);
    pavix::bench::finish();
    return 0;
}
