// Searching a library of 10,000 guides with search_library_guides against
// `rg -i -l` over the same guide files, in the same run. Both sides run on
// the same processors with the same number of threads: one, and as many as
// the machine has (rg -j; the search's pool of workers).
//   cold: the files made cold before each search (see ColdFiles) and the
//     search's text cache emptied: every guide document and step read from
//     the disk, folded and cached;
//   warm: the files cached, and the text cache filled: the search reads
//     change stamps only, rg reads every file again.
// Repetitions of both sides are interleaved; each counts with its median.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_folder.h"
#include "bench_machine.h"
#include "pavix/library/search/search.h"
#include "ratio_reporter.h"

namespace {

namespace stdfs = std::filesystem;
using pavix::bench::write_file;
using pavix::library::SearchTextCache;

constexpr int kGuides = 10'000;
constexpr int kStepsPerGuide = 5;
constexpr const char* kQuery = "scanning";
constexpr std::size_t kExpectedHits = kGuides / 10;
constexpr int kRepetitions = 5;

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

const pavix::bench::ColdFiles& cold_files() {
    static const pavix::bench::ColdFiles instance;
    return instance;
}

// The search with `threads` threads.
std::size_t search(int threads) {
    const auto hits = pavix::library::search_library_guides(
        library().root(), kQuery, pavix::library::default_file_system(), static_cast<std::size_t>(threads));
    return hits ? hits->size() : 0;
}

void ripgrep(benchmark::State& state, bool cold) {
    const int threads = static_cast<int>(state.range(0));
    const pavix::bench::PinnedCpus pinned(threads);
    const std::string command =
        fmt::format("rg -j{} -i -l -F '{}' '{}' > /dev/null", threads, kQuery, (library().root() / "guides").string());
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            cold_files().make_cold(library().root());
            state.ResumeTiming();
        }
        if (std::system(command.c_str()) != 0) state.SkipWithError("rg failed");
    }
}

void search_with(benchmark::State& state, bool cold) {
    const int threads = static_cast<int>(state.range(0));
    const pavix::bench::PinnedCpus pinned(threads);
    if (!cold) (void)search(threads);  // fills the text cache
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            SearchTextCache::instance().clear();
            cold_files().make_cold(library().root());
            state.ResumeTiming();
        }
        if (search(threads) != kExpectedHits) state.SkipWithError("search failed");
    }
}

void BM_RipgrepCold(benchmark::State& state) { ripgrep(state, true); }
void BM_SearchCold(benchmark::State& state) { search_with(state, true); }
void BM_RipgrepWarm(benchmark::State& state) { ripgrep(state, false); }
void BM_SearchWarm(benchmark::State& state) { search_with(state, false); }

void thread_counts(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(pavix::bench::machine_cpus())->Unit(benchmark::kMillisecond)->UseRealTime();
    b->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_RipgrepCold)->Apply(thread_counts)->Iterations(1);
BENCHMARK(BM_SearchCold)->Apply(thread_counts)->Iterations(1);
BENCHMARK(BM_RipgrepWarm)->Apply(thread_counts);
BENCHMARK(BM_SearchWarm)->Apply(thread_counts);

}  // namespace

int main(int argc, char** argv) {
    if (!pavix::bench::initialize(argc, argv)) return 1;
    std::printf("library: %d guides with %d steps each; query \"%s\"; cold: %s\n", kGuides, kStepsPerGuide, kQuery,
                cold_files().method());
    (void)library();
    pavix::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const int threads : {1, pavix::bench::machine_cpus()}) {
        const std::string on = fmt::format("{} thread{} each on {} processor{}", threads, threads == 1 ? "" : "s",
                                           threads, threads == 1 ? "" : "s");
        for (const char* what : {"Cold", "Warm"}) {
            reporter.print_ratio(fmt::format("search, {}", what == std::string("Cold") ? "cold" : "warm"),
                                 fmt::format("BM_Search{}/{}", what, threads),
                                 fmt::format("BM_Ripgrep{}/{}", what, threads), "rg -i -l over the same files", on,
                                 1.5);
        }
    }
    pavix::bench::finish();
    return 0;
}
