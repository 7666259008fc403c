// Sending a guide to the bin: library_trash_guide through the dispatcher
// (the library lookup, the edit-lock guard, the clean-up of the pictures'
// text readings and the move) against the store's trash_guide alone (the
// move), in the same run, on the same guide.
//
// The guide has 200 pictures of 120 KiB with their 12 KiB thumbnails; the
// OCR cache beside it holds 10,000 entries, 400 of them the readings of those
// pictures (one whole-picture and one focused reading each). The clean-up
// lists the cache once and reads and hashes each media file whose length an
// entry's name carries (here the 200 pictures, 23 MiB; no entry has a
// thumbnail's length), then deletes the 400 readings: that work, which the
// store's move does not do, is timed alone too. Between iterations,
// untimed, the guide is put back and its readings written again. Both sides
// make the same flushes (those of trashed.json); repetitions are
// interleaved, each side counting with its median.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_app.h"
#include "bench_folder.h"
#include "library/bin.h"
#include "ocr/ocr_cache.h"
#include "pavix/framework/app.h"
#include "pavix/framework/testing.h"
#include "pavix/library/guides/bin.h"
#include "ratio_reporter.h"

namespace {

namespace stdfs = std::filesystem;
using pavix::bench::write_file;

constexpr int kPictures = 200;
constexpr std::size_t kPictureBytes = 120 * 1024;
constexpr std::size_t kThumbnailBytes = 12 * 1024;
constexpr int kCacheEntries = 10'000;
constexpr std::string_view kGuideId = "g1";

std::string random_bytes(std::mt19937_64& random, std::size_t count) {
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

// The library, its guide and the OCR cache, made once.
class BinScene {
public:
    BinScene() {
        stdfs::create_directories(guide() / "media");
        write_file(library() / ".zuvrak-library.json", R"({"formatVersion": 1, "id": "lib1", "name": "Bench"})");
        write_file(guide() / "guide.json", R"({"formatVersion": 1, "id": "g1", "title": "Two hundred pictures"})");
        std::mt19937_64 random(7);
        for (int p = 0; p < kPictures; ++p) {
            const std::string picture = random_bytes(random, kPictureBytes);
            write_file(guide() / "media" / fmt::format("m{:03}.webp", p), picture);
            write_file(guide() / "media" / fmt::format("m{:03}.thumb.webp", p), random_bytes(random, kThumbnailBytes));
            const std::string key = pavix::app::ocr_cache_key(picture);
            readings_.push_back(key + ".json");
            readings_.push_back(key + "-at-50.0-50.0.json");
        }
        stdfs::create_directories(ocr());
        for (int e = 0; e < kCacheEntries - 2 * kPictures; ++e) {
            write_file(ocr() / fmt::format("v2-{:016x}-{}.json", random(), 100'000 + e), R"({"lines":[]})");
        }
        write_readings();
    }

    [[nodiscard]] stdfs::path library() const { return folder_.path() / "library"; }
    [[nodiscard]] stdfs::path guide() const { return library() / "guides" / std::string(kGuideId); }
    [[nodiscard]] stdfs::path app_data() const { return folder_.path() / "appdata"; }
    [[nodiscard]] stdfs::path roaming() const { return folder_.path() / "roaming"; }
    [[nodiscard]] stdfs::path ocr() const { return roaming() / "Zuvrak" / "Pavix" / "ocr"; }

    // Puts the binned guide back and writes its readings again.
    void restore() const {
        const stdfs::path bin = library() / ".trash";
        for (const auto& entry : stdfs::directory_iterator(bin)) {
            stdfs::remove(entry.path() / "trashed.json");
            stdfs::rename(entry.path(), guide());
        }
        write_readings();
    }
    // Writes the guide's readings again.
    void write_readings() const {
        for (const std::string& name : readings_) write_file(ocr() / name, R"({"lines":[]})");
    }
    // How many of the guide's readings are in the cache.
    [[nodiscard]] std::size_t readings_left() const {
        std::size_t left = 0;
        for (const std::string& name : readings_) left += stdfs::exists(ocr() / name);
        return left;
    }

private:
    pavix::bench::BenchFolder folder_;
    std::vector<std::string> readings_;
};

const BinScene& scene() {
    static const BinScene instance;
    return instance;
}

// The application's library commands on a model backend, the scene's
// library as the default library and APPDATA pointing at its roaming folder.
class BinApplication {
public:
    BinApplication() {
        ::setenv("APPDATA", scene().roaming().c_str(), 1);
        app_ = pavix::bench::make_app(scene().app_data(), scene().library(), {"library_trash_guide"});
    }

    bool trash() {
        const auto answer = pavix::framework::call_as_page(
            *app_, "library_trash_guide", "main",
            pavix::framework::JsonArgs{pavix::json::Object{{"libraryId", "lib1"}, {"guideId", std::string(kGuideId)}}},
            std::chrono::minutes(1));
        return answer.kind == pavix::framework::Answer::Kind::value;
    }

private:
    std::unique_ptr<pavix::framework::App> app_;
};

BinApplication& application() {
    static BinApplication instance;
    return instance;
}

void BM_StoreTrashGuide(benchmark::State& state) {
    for (auto _ : state) {
        if (!pavix::library::trash_guide(scene().library(), kGuideId)) {
            state.SkipWithError("binning failed");
            return;
        }
        state.PauseTiming();
        scene().restore();
        state.ResumeTiming();
    }
}

void BM_LibraryTrashGuide(benchmark::State& state) {
    for (auto _ : state) {
        if (!application().trash()) {
            state.SkipWithError("library_trash_guide failed");
            return;
        }
        state.PauseTiming();
        if (scene().readings_left() != 0) state.SkipWithError("the readings were not removed");
        scene().restore();
        state.ResumeTiming();
    }
}

// The clean-up alone, as the command makes it before the move.
void BM_OcrCleanUp(benchmark::State& state) {
    for (auto _ : state) {
        pavix::app::remove_guide_ocr_cache(scene().library(), kGuideId, scene().ocr(),
                                           pavix::library::default_file_system());
        state.PauseTiming();
        if (scene().readings_left() != 0) {
            state.SkipWithError("the readings were not removed");
            return;
        }
        scene().write_readings();
        state.ResumeTiming();
    }
}

void settings(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_StoreTrashGuide)->Apply(settings);
BENCHMARK(BM_LibraryTrashGuide)->Apply(settings);
BENCHMARK(BM_OcrCleanUp)->Apply(settings);

}  // namespace

int main(int argc, char** argv) {
    if (!pavix::bench::initialize(argc, argv)) return 1;
    std::printf("bin: a guide of %d pictures (%zu KiB) and thumbnails (%zu KiB); %d OCR cache entries\n", kPictures,
                kPictureBytes / 1024, kThumbnailBytes / 1024, kCacheEntries);
    (void)scene();
    (void)application();
    pavix::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("library_trash_guide", "BM_LibraryTrashGuide", "BM_StoreTrashGuide", "the store's trash_guide",
                         "one command at a time, the same flushes", 3.0);
    reporter.print_ratio("of which the OCR clean-up (every picture whose length an entry carries read and hashed)",
                         "BM_OcrCleanUp", "BM_StoreTrashGuide", "the store's trash_guide",
                         "the hashing on up to 8 threads");
    pavix::bench::finish();
    return 0;
}
