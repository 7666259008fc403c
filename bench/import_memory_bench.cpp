// The memory of a package import with very large pictures: 16 PNGs of
// 10,000 x 10,000 pixels (100 megapixels each, the most a picture may have),
// stored in a package made at run time, imported with 1, 4 and 8 workers.
// Each run reports the process's peak resident memory during the import
// (peak_rss_MB, reset before each run) beside its time.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "pavix/library/package/import.h"
#include "pavix/library/package/zip_writer.h"

namespace {

namespace stdfs = std::filesystem;
using namespace pavix::library;

constexpr int kPictures = 16;
constexpr std::uint32_t kSide = 10'000;

void append_png_bytes(png_structp png, png_bytep data, std::size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// An RGBA PNG of kSide x kSide: bands of colour with a fine pattern, written
// a row at a time so that the whole picture is never in memory.
std::string large_png() {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(png, &out, append_png_bytes, nullptr);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(std::size_t{kSide} * 4);
    for (std::uint32_t y = 0; y < kSide; ++y) {
        for (std::uint32_t x = 0; x < kSide; ++x) {
            png_byte* p = row.data() + std::size_t{x} * 4;
            const bool dot = ((x / 7) + (y / 5)) % 9 == 0;
            p[0] = static_cast<png_byte>(dot ? 20 : 40 + (x / 400) * 8);
            p[1] = static_cast<png_byte>(dot ? 20 : 90 + (y / 400) * 6);
            p[2] = static_cast<png_byte>(dot ? 30 : 200);
            p[3] = 255;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string step_json(int s) {
    return fmt::format(R"({{
  "id": "s{0:02}", "sortKey": "a{0:02}", "kind": "interaction", "action": "click", "actionText": "Click OK",
  "textParts": {{"verb": "Click", "target": "OK", "kind": "button"}},
  "showValue": true, "textEdited": false, "notes": null, "altText": null,
  "context": {{"app": "Settings", "windowTitle": "Printers"}}, "target": {{"name": "OK"}},
  "media": {{"id": "p{0:02}", "width": {1}, "height": {1}, "scale": 1, "captureRect": null}},
  "highlight": null, "crop": null, "redactions": [], "annotations": [], "block": null,
  "capturedAt": "2024-03-01T09:00:00.000Z", "updatedAt": "2024-03-01T09:05:00.000Z",
  "updatedBy": "Ada", "formatVersion": 1
}})",
                       s, kSide);
}

class Fixture {
public:
    Fixture() {
        const std::string png = large_png();
        auto file = default_file_system().create_new(package());
        if (!file) std::abort();
        auto zip = ZipWriter::create(**file);
        if (!zip) std::abort();
        const auto add = [&](const std::string& name, std::string bytes, ZipMethod method) {
            if (!zip->add(name, std::move(bytes), method)) std::abort();
        };
        add("zuvpavix.json",
            R"({"formatVersion": 1, "kind": "guide", "exportedAt": "2024-03-02T10:30:00.000Z", "appVersion": "1.0.2"})",
            ZipMethod::deflate);
        add("guide/guide.json", R"({
  "id": "big", "title": "Large pictures", "description": "", "tags": [], "owner": "Ada",
  "createdAt": "2024-03-01T09:00:00.000Z", "createdBy": "Ada",
  "updatedAt": "2024-03-02T10:30:00.000Z", "updatedBy": "Ada", "formatVersion": 1
})",
            ZipMethod::deflate);
        for (int s = 0; s < kPictures; ++s) {
            add(fmt::format("guide/steps/s{:02}.json", s), step_json(s), ZipMethod::deflate);
            add(fmt::format("guide/media/p{:02}.png", s), png, ZipMethod::store);
        }
        if (!zip->finish() || !(*file)->sync()) std::abort();
    }
    [[nodiscard]] stdfs::path package() const { return folder_.path() / "large.zuvpavix"; }
    [[nodiscard]] stdfs::path target() const { return folder_.path() / "target"; }

private:
    pavix::bench::BenchFolder folder_;
};

const Fixture& fixture() {
    static const Fixture instance;
    return instance;
}

// The process's peak resident memory so far, in bytes, from /proc.
double peak_rss_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) * 1024;
    }
    return 0;
}

// Starts the peak over from the memory resident now.
void reset_peak_rss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

void BM_ImportLargePictures(benchmark::State& state) {
    const auto workers = static_cast<std::size_t>(state.range(0));
    const stdfs::path library = fixture().target() / "library";
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        stdfs::remove_all(fixture().target());
        stdfs::create_directories(library);
        reset_peak_rss();
        state.ResumeTiming();
        if (!import_guide_package(library, fixture().package().string(), default_file_system(),
                                  ImportOptions{.conversion_workers = workers}))
            state.SkipWithError("import failed");
        peak = std::max(peak, peak_rss_bytes());
    }
    state.counters["peak_rss_MB"] = peak / 1e6;
}

BENCHMARK(BM_ImportLargePictures)->Arg(1)->Arg(4)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    (void)fixture();
    std::printf("package: %d PNGs of %u x %u, %ju bytes\n", kPictures, kSide, kSide,
                static_cast<std::uintmax_t>(stdfs::file_size(fixture().package())));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
