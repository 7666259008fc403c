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
// And the walk that finds the central directory libzip read, to check each
// entry's local header, on a package of 5,000 entries whose comment is
// packed with overlapping end records, against libzip's own open of the same
// file; beside it the same walk over a plain package of the same size.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "bench_machine.h"
#include "package/zip_directory.h"
#include "pavix/library/media/picture.h"
#include "pavix/library/media/webp.h"
#include "pavix/library/package/export.h"
#include "pavix/library/package/import.h"
#include "ratio_reporter.h"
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

std::string step_json(int s) {
    return fmt::format(R"({{
  "id": "s{0:03}", "sortKey": "a{0:03}", "kind": "interaction", "action": "click",
  "actionText": "Click **Save** in step {0}",
  "textParts": {{"verb": "Click", "target": "Save", "kind": "button"}},
  "showValue": true, "textEdited": false, "notes": null, "altText": null,
  "context": {{"app": "Settings", "windowTitle": "Printers"}}, "target": {{"name": "Save"}},
  "media": {{"id": "shot{0:03}", "width": {1}, "height": {2}, "scale": 1, "captureRect": null}},
  "highlight": null, "crop": null, "redactions": [], "annotations": [], "block": null,
  "capturedAt": "2024-03-01T09:00:00.000Z", "updatedAt": "2024-03-01T09:05:00.000Z",
  "updatedBy": "Ada", "formatVersion": 1
}})",
                       s, kWidth, kHeight);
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

constexpr std::size_t kDirectoryEntries = 5000;

// A package whose comment holds end records that libzip refuses, and a plain
// one of as many entries, as long: made once.
class DirectoryFixture {
public:
    DirectoryFixture() {
        const std::string hostile = pavix::library::testing::zip_with_end_records_in_comment(kDirectoryEntries, "x");
        write_file(hostile_path(), hostile);
        std::vector<pavix::library::testing::ZipEntryDesc> entries;
        for (std::size_t i = 0; i < kDirectoryEntries; ++i) entries.push_back({.name = fmt::format("x/{:04}", i)});
        const std::size_t plain_size = pavix::library::testing::build_zip(entries).size();
        if (plain_size > hostile.size()) std::abort();
        entries[0].data = std::string(hostile.size() - plain_size, 'd');
        write_file(plain_path(), pavix::library::testing::build_zip(entries));
    }
    [[nodiscard]] stdfs::path hostile_path() const { return folder_.path() / "hostile.zuvpavix"; }
    [[nodiscard]] stdfs::path plain_path() const { return folder_.path() / "plain.zuvpavix"; }

private:
    pavix::bench::BenchFolder folder_;
};

const DirectoryFixture& directory_fixture() {
    static const DirectoryFixture instance;
    return instance;
}

// libzip opening the file, and closing it.
void BM_LibzipOpen(benchmark::State& state) {
    const stdfs::path file = directory_fixture().hostile_path();
    for (auto _ : state) {
        int error = 0;
        zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
        if (archive == nullptr) {
            state.SkipWithError("libzip refused the file");
            break;
        }
        zip_discard(archive);
    }
}

// The walk alone, given what libzip read (argument 1: the hostile package, 0: the plain one).
void BM_DirectoryWalk(benchmark::State& state) {
    const stdfs::path file = state.range(0) ? directory_fixture().hostile_path() : directory_fixture().plain_path();
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        state.SkipWithError("libzip refused the file");
        return;
    }
    std::vector<package_detail::DirectoryFacts> facts(static_cast<std::size_t>(zip_get_num_entries(archive, 0)));
    for (std::size_t index = 0; index < facts.size(); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0) std::abort();
        facts[index] = {.name = stat.name, .compressed_size = stat.comp_size, .size = stat.size, .crc = stat.crc};
    }
    zip_discard(archive);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const auto size = static_cast<std::uint64_t>(stdfs::file_size(file));
    for (auto _ : state) {
        auto directory = package_detail::find_read_directory(fd, size, facts);
        if (!directory || directory->size() != kDirectoryEntries) state.SkipWithError("the directory was not found");
        benchmark::DoNotOptimize(directory);
    }
    ::close(fd);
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
BENCHMARK(BM_LibzipOpen)->Apply(settings);
BENCHMARK(BM_DirectoryWalk)->Arg(1)->Arg(0)->Apply(settings);

}  // namespace

int main(int argc, char** argv) {
    if (!pavix::bench::initialize(argc, argv)) return 1;
    (void)fixture();
    (void)directory_fixture();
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
    reporter.print_ratio("directory walk of 5000 entries under a comment of end records", "BM_DirectoryWalk/1",
                         "BM_LibzipOpen", "libzip opening the same package", "1 thread each", 3);
    reporter.print_ratio("directory walk of 5000 entries under a comment of end records", "BM_DirectoryWalk/1",
                         "BM_DirectoryWalk/0", "the same walk over a plain package of 5000 entries and as many bytes",
                         "1 thread each");
    pavix::bench::finish();
    return 0;
}
