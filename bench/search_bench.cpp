// Searching a library of 10,000 guides with search_library_guides, with a
// cold text cache (every guide document and step read, folded and cached)
// and a warm one (change stamps only), each as a ratio to `rg -i -l` over the
// same guide files, measured in the same run on the same folders.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_folder.h"
#include "pavix/library/search/search.h"
#include "ratio_reporter.h"

namespace {

namespace stdfs = std::filesystem;
using pavix::bench::write_file;
using pavix::library::search_library_guides;
using pavix::library::SearchTextCache;

constexpr int kGuides = 10'000;
constexpr int kStepsPerGuide = 5;
constexpr const char* kQuery = "scanning";
constexpr std::size_t kExpectedHits = kGuides / 10;

std::string rich(const std::string& text) {
    return fmt::format(
        R"({{"type": "doc", "content": [{{"type": "paragraph", "content": [{{"type": "text", "text": "{}"}}]}}]}})",
        text);
}

// A library in a temporary folder, made once and removed at exit. Every
// tenth guide mentions the query, in the notes of its last step.
class Library {
public:
    Library() {
        for (int g = 0; g < kGuides; ++g) {
            const std::string id = fmt::format("{:032x}", 0x1000 + g);
            const stdfs::path guide = root_ / "guides" / id;
            stdfs::create_directories(guide / "steps");
            write_file(guide / "guide.json",
                       fmt::format(R"({{
  "description": "How to set up the printer on floor {} for the Caf\u00e9 team.",
  "formatVersion": 1,
  "id": "{}",
  "intro": {},
  "owner": "Facilities",
  "tags": ["printer", "office"],
  "title": "Set up the printer {}"
}})",
                                   g % 7, id, rich("Before you start, log in as an administrator."), g));
            for (int s = 0; s < kStepsPerGuide; ++s) {
                const bool mention = g % 10 == 0 && s == kStepsPerGuide - 1;
                write_file(guide / "steps" / fmt::format("s{}.json", s),
                           fmt::format(R"({{
  "actionText": "Click **Save** in the Printer settings window",
  "formatVersion": 1,
  "id": "s{}",
  "kind": "interaction",
  "notes": {},
  "showValue": false,
  "sortKey": "a{}",
  "textParts": {{"value": "Office printer {}"}}
}})",
                                       s,
                                       rich(mention ? "The Scanning tab appears after a restart."
                                                    : "The settings are saved at once."),
                                       s, s));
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

void BM_RipgrepIgnoreCase(benchmark::State& state) {
    const std::string command =
        fmt::format("rg -i -l -F '{}' '{}' > /dev/null", kQuery, (library().root() / "guides").string());
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("rg failed");
    }
}

void BM_SearchCold(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        SearchTextCache::instance().clear();
        state.ResumeTiming();
        auto hits = search_library_guides(library().root(), kQuery);
        if (!hits || hits->size() != kExpectedHits) state.SkipWithError("search failed");
        benchmark::DoNotOptimize(hits);
    }
}

void BM_SearchWarm(benchmark::State& state) {
    (void)search_library_guides(library().root(), kQuery);  // fills the cache
    for (auto _ : state) {
        auto hits = search_library_guides(library().root(), kQuery);
        if (!hits || hits->size() != kExpectedHits) state.SkipWithError("search failed");
        benchmark::DoNotOptimize(hits);
    }
}

BENCHMARK(BM_RipgrepIgnoreCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchWarm)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("library: %d guides with %d steps each; query \"%s\"\n", kGuides, kStepsPerGuide, kQuery);
    (void)library();
    pavix::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [what, name] : {std::pair{"cold", "BM_SearchCold"}, std::pair{"warm", "BM_SearchWarm"}}) {
        if (const auto ratio = reporter.ratio(name, "BM_RipgrepIgnoreCase")) {
            std::printf("search, %s text cache: %.2fx the time of rg -i over the same files\n", what, *ratio);
        }
    }
    benchmark::Shutdown();
    return 0;
}
