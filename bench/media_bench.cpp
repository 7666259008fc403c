// Storing screenshots as WebP: a 3840 × 2160 screenshot fitted within 2,560
// pixels and encoded lossy at quality 90, and the same screenshot as a
// lossless frame, each as a ratio to the cwebp tool (libwebp's own encoder
// front end) encoding the same pixels with the same settings, in the same run.
//
// cwebp reads the pixels from a PAM file in the temporary folder; its own
// verbose timings ("-v") give the time it took to fit them (-resize, libwebp's
// rescaler) and to encode them, which is what is compared: reading a PAM file
// and starting a process take cwebp longer than the encoding itself. Our side
// is timed from the pixels in memory to the WebP bytes in memory, fitting with
// our Lanczos3 resampler. Both sides run on one thread (cwebp encodes on one
// unless told -mt, as our encoder does); repetitions are interleaved and each
// side counts with its median.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/library/media/picture.h"
#include "pavix/library/media/webp.h"
#include "ratio_reporter.h"

extern char** environ;

namespace {

namespace stdfs = std::filesystem;
using pavix::library::encode_frame_webp;
using pavix::library::FrameEncoding;
using pavix::library::RgbaPicture;

constexpr std::uint32_t kWidth = 3840;
constexpr std::uint32_t kHeight = 2160;

class Random {
public:
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ >> 11);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }

private:
    std::uint64_t state_ = 0x9e3779b97f4a7c15ull;
};

// A desktop as screenshots show one: a gradient background, windows with
// title bars, lines of text drawn from a small set of glyphs, icons, a photo
// and a task bar.
class Screenshot {
public:
    Screenshot() {
        picture_.width = kWidth;
        picture_.height = kHeight;
        picture_.pixels.resize(std::size_t{kWidth} * kHeight * 4);
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) set(x, y, 20 + y * 60 / kHeight, 60 + x * 80 / kWidth, 140);
        make_glyphs();
        window(120, 100, 2200, 1500);
        window(1500, 400, 2200, 1500);
        window(400, 1200, 1400, 800);
        photo(1700, 560, 900, 640);
        fill(0, kHeight - 96, kWidth, 96, 32, 32, 40);
        for (std::uint32_t i = 0; i < 14; ++i) icon(40 + i * 96, kHeight - 80);
    }
    const RgbaPicture& picture() const { return picture_; }

private:
    void set(std::uint32_t x, std::uint32_t y, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        if (x >= kWidth || y >= kHeight) return;
        std::uint8_t* p = picture_.pixels.data() + (std::size_t{y} * kWidth + x) * 4;
        p[0] = static_cast<std::uint8_t>(r), p[1] = static_cast<std::uint8_t>(g), p[2] = static_cast<std::uint8_t>(b);
        p[3] = 255;
    }
    void fill(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h, std::uint32_t r, std::uint32_t g,
              std::uint32_t b) {
        for (std::uint32_t y = y0; y < y0 + h; ++y)
            for (std::uint32_t x = x0; x < x0 + w; ++x) set(x, y, r, g, b);
    }
    void make_glyphs() {
        glyphs_.resize(80);
        for (auto& glyph : glyphs_) {
            glyph.resize(14 * 20);
            for (std::uint32_t y = 3; y < 17; ++y)
                for (std::uint32_t x = 1; x < 12; ++x) glyph[y * 14 + x] = random_.below(3) == 0 ? 255 : 0;
        }
    }
    void text_line(std::uint32_t x0, std::uint32_t y0, std::uint32_t width) {
        std::uint32_t x = x0;
        while (x + 14 < x0 + width) {
            const std::uint32_t word = 2 + random_.below(9);
            for (std::uint32_t c = 0; c < word && x + 14 < x0 + width; ++c, x += 14) {
                const auto& glyph = glyphs_[random_.below(static_cast<std::uint32_t>(glyphs_.size()))];
                for (std::uint32_t y = 0; y < 20; ++y)
                    for (std::uint32_t gx = 0; gx < 14; ++gx) {
                        const std::uint32_t ink = glyph[y * 14 + gx];
                        if (ink) set(x + gx, y0 + y, 255 - ink * 4 / 5, 255 - ink * 4 / 5, 255 - ink * 3 / 4);
                    }
            }
            x += 14;
        }
    }
    void window(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) {
        fill(x0 - 2, y0 - 2, w + 4, h + 4, 90, 90, 100);
        fill(x0, y0, w, 56, 230, 232, 238);
        fill(x0, y0 + 56, w, h - 56, 255, 255, 255);
        fill(x0, y0 + 56, 300, h - 56, 243, 243, 246);
        for (std::uint32_t y = y0 + 80; y + 30 < y0 + h; y += 36) {
            text_line(x0 + 330, y, (w - 360) * (60 + random_.below(40)) / 100);
            if (y < y0 + 700) text_line(x0 + 20, y, 240);
        }
        text_line(x0 + 16, y0 + 18, 500);
        for (std::uint32_t i = 0; i < 3; ++i) fill(x0 + w - 150 + i * 50, y0 + 18, 20, 20, 120, 120, 130);
    }
    void photo(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) {
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint32_t n = random_.below(24);
                set(x0 + x, y0 + y, 90 + x * 100 / w + n, 120 + (x + y) * 60 / (w + h) + n, 60 + y * 120 / h + n);
            }
    }
    void icon(std::uint32_t x0, std::uint32_t y0) {
        const std::uint32_t r = random_.below(256), g = random_.below(256), b = random_.below(256);
        for (std::uint32_t y = 0; y < 64; ++y)
            for (std::uint32_t x = 0; x < 64; ++x) set(x0 + x, y0 + y, (r + x) % 256, (g + y) % 256, b);
    }

    RgbaPicture picture_;
    Random random_;
    std::vector<std::vector<std::uint8_t>> glyphs_;
};

// The screenshot and its PAM file in a temporary folder, made once.
class Fixture {
public:
    Fixture() {
        std::string pattern = (stdfs::temp_directory_path() / "pavix-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder_ = pattern;
        std::ofstream pam(input(), std::ios::binary);
        pam << fmt::format("P7\nWIDTH {}\nHEIGHT {}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", kWidth,
                           kHeight);
        const auto& pixels = screenshot_.picture().pixels;
        pam.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    }
    ~Fixture() {
        std::error_code ignored;
        stdfs::remove_all(folder_, ignored);
    }
    const RgbaPicture& picture() const { return screenshot_.picture(); }
    std::string input() const { return (folder_ / "screenshot.pam").string(); }
    std::string output() const { return (folder_ / "out.webp").string(); }
    std::string report() const { return (folder_ / "cwebp.txt").string(); }

private:
    Screenshot screenshot_;
    stdfs::path folder_;
};

const Fixture& fixture() {
    static const Fixture instance;
    return instance;
}

struct CwebpTimes {
    double fit = 0;     // seconds spent fitting (-resize)
    double encode = 0;  // seconds spent encoding
};

// Runs cwebp with its report on standard error going to `report`; answers
// the seconds it says it spent fitting and encoding, or nothing on failure.
std::optional<CwebpTimes> run_cwebp(std::vector<std::string> arguments, const std::string& report) {
    arguments.insert(arguments.begin(), "cwebp");
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 2, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, "cwebp", &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;

    std::ifstream lines(report);
    CwebpTimes times;
    bool encoded = false;
    constexpr std::string_view kFit = "Time to crop/resize picture: ", kEncode = "Time to encode picture: ";
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(kFit)) times.fit = std::strtod(line.c_str() + kFit.size(), nullptr);
        if (line.starts_with(kEncode)) {
            times.encode = std::strtod(line.c_str() + kEncode.size(), nullptr);
            encoded = true;
        }
    }
    if (!encoded) return std::nullopt;
    return times;
}

void store(benchmark::State& state, FrameEncoding encoding) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RgbaPicture frame = fixture().picture();  // taken over by the encoder
        state.ResumeTiming();
        auto encoded = encode_frame_webp(std::move(frame), encoding);
        if (!encoded) {
            state.SkipWithError(encoded.error().message().c_str());
            return;
        }
        bytes = encoded->bytes.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// cwebp's fitting and encoding (or its fitting alone) as the manual time.
void cwebp(benchmark::State& state, std::vector<std::string> settings, bool fit_only = false) {
    settings.insert(settings.begin(), "-v");
    settings.insert(settings.end(), {fixture().input(), "-o", fixture().output()});
    for (auto _ : state) {
        const auto times = run_cwebp(settings, fixture().report());
        if (!times) {
            state.SkipWithError("cwebp failed (is Debian's webp package installed?)");
            return;
        }
        state.SetIterationTime(fit_only ? times->fit : times->fit + times->encode);
    }
    state.counters["bytes"] = static_cast<double>(stdfs::file_size(fixture().output()));
}

// Our fitting alone.
void BM_Fit(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        RgbaPicture frame = fixture().picture();
        state.ResumeTiming();
        auto fitted = pavix::library::resize_to_fit(std::move(frame), 2560, pavix::library::ResizeFilter::Lanczos3);
        benchmark::DoNotOptimize(fitted);
    }
}

void BM_StoreScreenshotLossy(benchmark::State& state) { store(state, FrameEncoding::Lossy); }
void BM_CwebpLossy(benchmark::State& state) { cwebp(state, {"-q", "90", "-resize", "2560", "1440"}); }
void BM_CwebpFit(benchmark::State& state) { cwebp(state, {"-q", "90", "-resize", "2560", "1440"}, true); }
void BM_StoreFrameLossless(benchmark::State& state) { store(state, FrameEncoding::Lossless); }
void BM_CwebpLossless(benchmark::State& state) { cwebp(state, {"-lossless", "-q", "75"}); }

void settings(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_StoreScreenshotLossy)->Apply(settings)->UseRealTime();
BENCHMARK(BM_CwebpLossy)->Apply(settings)->UseManualTime();
BENCHMARK(BM_Fit)->Apply(settings)->UseRealTime();
BENCHMARK(BM_CwebpFit)->Apply(settings)->UseManualTime();
BENCHMARK(BM_StoreFrameLossless)->Apply(settings)->UseRealTime();
BENCHMARK(BM_CwebpLossless)->Apply(settings)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    if (!pavix::bench::initialize(argc, argv)) return 1;
    std::printf("media: a %u x %u screenshot, against cwebp on the same pixels\n", kWidth, kHeight);
    (void)fixture();
    pavix::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("store, fit to 2560 + lossy quality 90", "BM_StoreScreenshotLossy", "BM_CwebpLossy",
                         "cwebp -q 90 -resize", "1 thread each", 1.0);
    if (const auto ratio = reporter.ratio("BM_Fit", "BM_CwebpFit")) {
        std::printf(
            "of which the fit (Lanczos3, ours) alone: %.2fx the time of cwebp's -resize (libwebp's "
            "rescaler; 1 thread each)\n",
            *ratio);
    }
    reporter.print_ratio("store, lossless frame", "BM_StoreFrameLossless", "BM_CwebpLossless", "cwebp -lossless",
                         "1 thread each", 1.1);
    pavix::bench::finish();
    return 0;
}
