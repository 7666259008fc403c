// Finalising a recording: recorder_finalize through the dispatcher (the
// published record, the staging folder, the step files read and parsed for
// their pictures, written durably, the pictures copied, the rename and the
// deletion of the session) against a plain copy of the same files making
// the same flushes (each step file and then its folder forced to disk, as
// a durable write does) and deleting the session afterwards, in the same
// run, one thread each, their repetitions interleaved.
//
// The session has 300 step files, each showing its own picture of 200 KB.
// Between iterations, untimed, the session folder is made again from a
// pristine copy and the guide written by the last iteration is removed.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bench_app.h"
#include "bench_folder.h"
#include "pavix/framework/app.h"
#include "pavix/framework/testing.h"
#include "pavix/json/parse.h"
#include "ratio_reporter.h"

namespace {

namespace stdfs = std::filesystem;
using pavix::bench::write_file;

constexpr int kSteps = 300;
constexpr std::size_t kPictureBytes = 200 * 1000;
constexpr std::string_view kSessionId = "s1";
constexpr std::string_view kGuideId = "g1";

class FinalizeScene {
public:
    FinalizeScene() {
        stdfs::create_directories(pristine() / "steps");
        stdfs::create_directories(pristine() / "media");
        stdfs::create_directories(library() / "guides");
        stdfs::create_directories(app_data() / "recordings");
        write_file(library() / ".zuvrak-library.json", R"({"formatVersion": 1, "id": "lib1", "name": "Bench"})");
        write_file(pristine() / "session.json", R"({"author": "Ann", "sessionId": "s1", "title": "Bench"})");
        std::mt19937_64 random(11);
        for (int s = 1; s <= kSteps; ++s) {
            write_file(
                pristine() / "steps" / fmt::format("capture-{}.json", s),
                fmt::format(R"({{"id": "step-{}", "media": {{"id": "capture-{}"}}, "title": "Click {}"}})", s, s, s));
            std::string picture(kPictureBytes, '\0');
            for (char& byte : picture) byte = static_cast<char>(random());
            write_file(pristine() / "media" / fmt::format("capture-{}.webp", s), picture);
        }
    }

    [[nodiscard]] stdfs::path pristine() const { return folder_.path() / "pristine"; }
    [[nodiscard]] stdfs::path library() const { return folder_.path() / "library"; }
    [[nodiscard]] stdfs::path app_data() const { return folder_.path() / "appdata"; }
    [[nodiscard]] stdfs::path session() const { return app_data() / "recordings" / std::string(kSessionId); }
    [[nodiscard]] stdfs::path guide() const { return library() / "guides" / std::string(kGuideId); }
    [[nodiscard]] stdfs::path plain_copy() const { return folder_.path() / "plain-copy"; }

    void make_session() const { stdfs::copy(pristine(), session(), stdfs::copy_options::recursive); }

private:
    pavix::bench::BenchFolder folder_;
};

const FinalizeScene& scene() {
    static const FinalizeScene instance;
    return instance;
}

// The guide document the page hands over: every member of a guide.
pavix::json::Value guide() {
    return *pavix::json::parse_json_value(fmt::format(R"({{"id": "{}", "title": "Bench", "description": "",
        "intro": null, "outro": null, "brandProfileId": null, "tags": [], "owner": "", "reviewBy": null,
        "createdAt": "", "createdBy": "", "updatedAt": "", "updatedBy": "", "formatVersion": 1}})",
                                                      kGuideId));
}

class FinalizeApplication {
public:
    FinalizeApplication() {
        app_ = pavix::bench::make_app(scene().app_data(), scene().library(), {"recorder_finalize"});
    }

    bool finalize() {
        const auto answer = pavix::framework::call_as_page(
            *app_, "recorder_finalize", "main",
            pavix::framework::JsonArgs{pavix::json::Object{{"sessionId", std::string(kSessionId)}, {"guide", guide()}}},
            std::chrono::minutes(1));
        return answer.kind == pavix::framework::Answer::Kind::value;
    }

private:
    std::unique_ptr<pavix::framework::App> app_;
};

FinalizeApplication& application() {
    static FinalizeApplication instance;
    return instance;
}

// Forces a file or folder to disk.
void flush(const stdfs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

void BM_FilesystemCopy(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        scene().make_session();
        state.ResumeTiming();
        const stdfs::path steps = scene().plain_copy() / "steps";
        stdfs::create_directories(steps);
        stdfs::create_directories(scene().plain_copy() / "media");
        for (const auto& step : stdfs::directory_iterator(scene().session() / "steps")) {
            const stdfs::path target = steps / step.path().filename();
            stdfs::copy_file(step.path(), target);
            flush(target);
            flush(steps);
        }
        stdfs::copy(scene().session() / "media", scene().plain_copy() / "media", stdfs::copy_options::recursive);
        stdfs::remove_all(scene().session());
        state.PauseTiming();
        stdfs::remove_all(scene().plain_copy());
        state.ResumeTiming();
    }
}

void BM_RecorderFinalize(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        scene().make_session();
        state.ResumeTiming();
        if (!application().finalize()) {
            state.SkipWithError("recorder_finalize failed");
            return;
        }
        state.PauseTiming();
        if (stdfs::exists(scene().session())) state.SkipWithError("the session folder was left");
        stdfs::remove_all(scene().guide());
        state.ResumeTiming();
    }
}

void settings(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_FilesystemCopy)->Apply(settings);
BENCHMARK(BM_RecorderFinalize)->Apply(settings);

}  // namespace

int main(int argc, char** argv) {
    if (!pavix::bench::initialize(argc, argv)) return 1;
    std::printf("finalize: %d steps and %d pictures of %zu KB\n", kSteps, kSteps, kPictureBytes / 1000);
    (void)scene();
    (void)application();
    pavix::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("recorder_finalize", "BM_RecorderFinalize", "BM_FilesystemCopy",
                         "copying the same files with the same flushes", "1 thread each");
    pavix::bench::finish();
    return 0;
}
