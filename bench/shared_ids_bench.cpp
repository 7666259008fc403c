// Comment ids that another PC of a shared library writes, made to share one
// value of libstdc++'s std::hash, against as many ordinary ids of the same
// length, in the same run, their repetitions interleaved: the comment
// threads of a guide with 20,000 comment entries (the log has no bound on
// their number), 10,000 threads each with one reply, as
// library_list_comments reads them. Every id is 128 bytes (the most an id
// may have) behind a shared prefix. Goal: at most 2 times the ordinary ids'
// time.
//
// (Step ids of one std::hash value, as many as a package may hold, are
// imported in bench_package.)

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "pavix/library/guides/comment_actions.h"
#include "ratio_reporter.h"
#include "support/one_std_hash.h"

namespace {

namespace stdfs = std::filesystem;
using pavix::bench::write_file;

constexpr std::size_t kComments = 20'000;
constexpr std::size_t kIdBytes = 128;
constexpr std::string_view kIdAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// `count` ids of kIdBytes: of one std::hash value, or ordinary (numbered).
std::vector<std::string> ids(std::size_t count, bool one_hash) {
    const std::string prefix(kIdBytes - 24, 'c');
    if (one_hash) return pavix::collisions::texts_of_one_std_hash(prefix, kIdAlphabet, "", count);
    std::vector<std::string> numbered;
    for (std::size_t i = 0; i < count; ++i) numbered.push_back(prefix + fmt::format("{:024}", i));
    return numbered;
}

// A library with one guide of each kind of ids, "ordinary" and "one-hash",
// each with its comment log: every other entry a reply to the one before.
class SharedLibrary {
public:
    SharedLibrary() {
        for (const bool one_hash : {false, true}) {
            const stdfs::path guide = root() / "guides" / guide_id(one_hash);
            const stdfs::path comments = guide / "comments";
            stdfs::create_directories(comments);
            write_file(guide / "guide.json", fmt::format(R"({{"id": "{}", "title": "Shared", "description": "",
  "tags": [], "owner": "Ada", "createdAt": "2024-03-01T09:00:00.000Z", "createdBy": "Ada",
  "updatedAt": "2024-03-02T10:30:00.000Z", "updatedBy": "Grace", "formatVersion": 1}})",
                                                         guide_id(one_hash)));
            const std::vector<std::string> comment_ids = ids(kComments, one_hash);
            for (std::size_t i = 0; i < kComments; ++i) {
                const bool reply = i % 2 == 1;
                write_file(comments / (comment_ids[i] + ".json"),
                           fmt::format(R"({{"formatVersion": 1, "id": "{}", "action": "comment", "thread": {},
  "stepId": null, "text": "Is this the right printer?", "by": "Grace", "pc": "PC-7",
  "at": "2024-03-02T10:{:02}:{:02}.000Z"}})",
                                       comment_ids[i], reply ? "\"" + comment_ids[i - 1] + "\"" : "null", i / 60 % 60,
                                       i % 60));
            }
        }
    }
    [[nodiscard]] stdfs::path root() const { return folder_.path() / "library"; }
    [[nodiscard]] static std::string guide_id(bool one_hash) { return one_hash ? "one-hash" : "ordinary"; }

private:
    pavix::bench::BenchFolder folder_;
};

const SharedLibrary& library() {
    static const SharedLibrary instance;
    return instance;
}

// The threads of the guide's comment log: ordinary ids (0) or ids of one
// std::hash value (1).
void BM_CommentThreads(benchmark::State& state) {
    const std::string guide = SharedLibrary::guide_id(state.range(0) != 0);
    const pavix::library::CommentViewer viewer{.name = "Ada", .pc = "PC-1"};
    for (auto _ : state) {
        const auto threads = pavix::library::list_comment_threads(library().root(), guide, viewer);
        if (!threads || threads->size() != kComments / 2) state.SkipWithError("the threads were not read");
    }
}

BENCHMARK(BM_CommentThreads)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (!pavix::bench::initialize(argc, argv)) return 1;
    (void)library();
    std::printf("shared library: a guide of %zu comment entries, ids of %zu bytes\n", kComments, kIdBytes);
    pavix::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("comment threads whose ids share one std::hash value", "BM_CommentThreads/1",
                         "BM_CommentThreads/0", "as many ordinary ids", "one thread each", 2);
    pavix::bench::finish();
    return 0;
}
