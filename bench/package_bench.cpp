// Exporting and importing a guide of 200 steps with 200 screenshots, as
// ratios to `zip` and `unzip` of the same files, measured in the same run:
// export_guide_package (stored pictures, no pixelation) against zip of the
// guide folder, import_guide_package of that package against unzip of it,
// and the import against one that converts its pictures one after another.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_folder.h"
#include "pavix/library/media/picture.h"
#include "pavix/library/media/webp.h"
#include "pavix/library/package/export.h"
#include "pavix/library/package/import.h"
#include "ratio_reporter.h"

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

void BM_Zip(benchmark::State& state) {
    const stdfs::path out = fixture().out() / "zip.zip";
    const std::string command =
        fmt::format("cd '{}' && zip -q -r -X '{}' guide.json steps media", fixture().guide().string(), out.string());
    for (auto _ : state) {
        state.PauseTiming();
        stdfs::remove(out);
        state.ResumeTiming();
        run(state, command);
    }
}

void BM_Export(benchmark::State& state) {
    const stdfs::path out = fixture().out() / "export.zuvpavix";
    for (auto _ : state) {
        if (!export_guide_package(fixture().library(), "big", out, true)) state.SkipWithError("export failed");
    }
}

void BM_Unzip(benchmark::State& state) {
    const std::string command =
        fmt::format("unzip -q -o '{}' -d '{}'", fixture().package().string(), fixture().target().string());
    for (auto _ : state) {
        state.PauseTiming();
        stdfs::remove_all(fixture().target());
        state.ResumeTiming();
        run(state, command);
    }
}

// The import with its pictures converted by `workers` threads (0: as many
// as the import chooses).
void import_with(benchmark::State& state, std::size_t workers) {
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

void BM_Import(benchmark::State& state) { import_with(state, 0); }
void BM_ImportSerial(benchmark::State& state) { import_with(state, 1); }

BENCHMARK(BM_Zip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSerial)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    (void)fixture();
    std::printf("guide: %d steps with %d screenshots of %u x %u; package of %ju bytes\n", kSteps, kSteps, kWidth,
                kHeight, static_cast<std::uintmax_t>(stdfs::file_size(fixture().package())));
    pavix::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [what, ours, theirs] :
         {std::tuple{"export", "BM_Export", "BM_Zip"}, std::tuple{"import", "BM_Import", "BM_Unzip"}}) {
        if (const auto ratio = reporter.ratio(ours, theirs)) {
            std::printf("%s: %.2fx the time of %s of the same files\n", what, *ratio,
                        what == std::string("export") ? "zip" : "unzip");
        }
    }
    if (const auto ratio = reporter.ratio("BM_Import", "BM_ImportSerial")) {
        std::printf("import: %.2fx the time of converting the pictures one after another (%zu workers)\n", *ratio,
                    default_import_workers());
    }
    benchmark::Shutdown();
    return 0;
}
