// Listing a library of 10,000 guides: list_guides with a cold summary cache
// (every guide document and step read) and a warm one (change stamps only),
// each as a ratio to a plain stat-and-read of the same guide.json files,
// measured in the same run on the same folders.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_folder.h"
#include "pavix/library/guide_summary.h"
#include "ratio_reporter.h"

namespace {

namespace stdfs = std::filesystem;
using pavix::bench::write_file;
using pavix::library::GuideSummaryCache;
using pavix::library::list_guides;

constexpr int kGuides = 10'000;
constexpr int kStepsPerGuide = 5;

// A library in a temporary folder, made once and removed at exit.
class Library {
public:
    Library() {
        for (int g = 0; g < kGuides; ++g) {
            const std::string id = fmt::format("{:032x}", 0x1000 + g);
            const stdfs::path guide = root_ / "guides" / id;
            stdfs::create_directories(guide / "steps");
            write_file(guide / "guide.json", fmt::format(R"({{
  "createdAt": "2024-05-01T09:30:00.250Z",
  "createdBy": "Ann Example",
  "description": {{"type": "doc", "content": [{{"type": "paragraph", "content": [{{"type": "text", "text": "How to set up the printer on the second floor for scanning to e-mail."}}]}}]}},
  "formatVersion": 1,
  "id": "{}",
  "owner": "Facilities",
  "tags": ["printer", "scanning", "office"],
  "title": "Set up scanning to e-mail {}",
  "updatedAt": "2024-05-{:02}T10:00:00.000Z",
  "updatedBy": "Ann Example"
}})",
                                                         id, g, 1 + g % 28));
            for (int s = 0; s < kStepsPerGuide; ++s) {
                const std::string step = fmt::format("s{}", s);
                write_file(guide / "steps" / (step + ".json"), fmt::format(R"({{
  "action": "click",
  "formatVersion": 1,
  "id": "{}",
  "kind": "interaction",
  "media": {{"id": "m{}{}", "width": 1920, "height": 1080}},
  "sortKey": "a{}",
  "target": {{"name": "Save", "controlType": "Button"}},
  "textParts": [{{"kind": "text", "text": "Click "}}, {{"kind": "target", "text": "Save"}}],
  "updatedAt": "2024-05-01T09:31:00.000Z"
}})",
                                                                           step, g, s, s));
            }
        }
    }
    [[nodiscard]] const stdfs::path& root() const { return root_; }

private:
    pavix::bench::BenchFolder folder_;
    const stdfs::path& root_ = folder_.path();
};

const Library& library() {
    static const Library instance;
    return instance;
}

void BM_StatAndReadGuideJson(benchmark::State& state) {
    const stdfs::path guides = library().root() / "guides";
    std::string buffer;
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const auto& entry : stdfs::directory_iterator(guides)) {
            const std::string file = (entry.path() / "guide.json").string();
            struct stat st {};
            if (::stat(file.c_str(), &st) != 0) continue;
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            buffer.resize(static_cast<std::size_t>(st.st_size));
            bytes += static_cast<std::size_t>(::read(fd, buffer.data(), buffer.size()));
            ::close(fd);
        }
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_ListGuidesCold(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        GuideSummaryCache::instance().clear();
        state.ResumeTiming();
        auto list = list_guides(library().root());
        if (!list || list->size() != kGuides) state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(list);
    }
}

void BM_ListGuidesWarm(benchmark::State& state) {
    (void)list_guides(library().root());  // fills the cache
    for (auto _ : state) {
        auto list = list_guides(library().root());
        if (!list || list->size() != kGuides) state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(list);
    }
}

BENCHMARK(BM_StatAndReadGuideJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListGuidesCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListGuidesWarm)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("library: %d guides with %d steps each\n", kGuides, kStepsPerGuide);
    (void)library();
    pavix::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [what, name] : {std::pair{"cold", "BM_ListGuidesCold"}, std::pair{"warm", "BM_ListGuidesWarm"}}) {
        if (const auto ratio = reporter.ratio(name, "BM_StatAndReadGuideJson")) {
            std::printf("list_guides, %s cache: %.2fx the time of a plain stat-and-read of every guide.json\n", what,
                        *ratio);
        }
    }
    benchmark::Shutdown();
    return 0;
}
