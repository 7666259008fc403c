// The memory of a package import with very large pictures: 16 PNGs of
// 10,000 x 10,000 pixels (100 megapixels each, the most a picture may have),
// stored in a package made at run time, imported with 1, 4 and 8 workers.
// Each run reports the process's peak resident memory during the import
// (peak_rss_MB, reset before each run) beside its time.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <zlib.h>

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

void append_u32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void append_chunk(std::string& out, std::string_view type, std::string_view data) {
    append_u32(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type);
    body += data;
    out += body;
    append_u32(out, static_cast<std::uint32_t>(
                        ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// An RGBA PNG of kSide x kSide: bands of colour with a fine pattern, rows
// compressed one at a time so that the whole picture is never in memory.
std::string large_png() {
    z_stream zip{};
    if (deflateInit(&zip, 1) != Z_OK) std::abort();
    std::string compressed;
    std::string row(1 + std::size_t{kSide} * 4, '\0');
    char out[1 << 16];
    for (std::uint32_t y = 0; y < kSide; ++y) {
        for (std::uint32_t x = 0; x < kSide; ++x) {
            char* p = row.data() + 1 + std::size_t{x} * 4;
            const bool dot = ((x / 7) + (y / 5)) % 9 == 0;
            p[0] = static_cast<char>(dot ? 20 : 40 + (x / 400) * 8);
            p[1] = static_cast<char>(dot ? 20 : 90 + (y / 400) * 6);
            p[2] = static_cast<char>(dot ? 30 : 200);
            p[3] = static_cast<char>(255);
        }
        zip.next_in = reinterpret_cast<Bytef*>(row.data());
        zip.avail_in = static_cast<uInt>(row.size());
        const int flush = y + 1 == kSide ? Z_FINISH : Z_NO_FLUSH;
        do {
            zip.next_out = reinterpret_cast<Bytef*>(out);
            zip.avail_out = sizeof out;
            if (deflate(&zip, flush) == Z_STREAM_ERROR) std::abort();
            compressed.append(out, sizeof out - zip.avail_out);
        } while (zip.avail_out == 0);
    }
    deflateEnd(&zip);
    std::string ihdr;
    append_u32(ihdr, kSide);
    append_u32(ihdr, kSide);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, deflate, adaptive filters, no interlace
    std::string png("\x89PNG\r\n\x1a\n", 8);
    append_chunk(png, "IHDR", ihdr);
    append_chunk(png, "IDAT", compressed);
    append_chunk(png, "IEND", "");
    return png;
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
