// The guide list of a library of 10,000 guides of 5 steps each: the store's
// list_guides with the answer written as library_list_guides writes it (a
// compact JSON array), against the file work the summaries cannot do
// without, on the same folders in the same run:
//   cold: the files made cold (see ColdFiles) and the summary cache emptied
//     before each listing; the baseline lists the folders and reads
//     guide.json and every step file (the summaries are built from them) and
//     tries the side file and the comments;
//   warm: the summary cache filled; the baseline lists the same folders and
//     queries every one of those files (an unchanged guide is recognised by
//     its files' sizes and times).
// Both sides run with the same number of threads on as many processors (1,
// 2 and all the machine's), their repetitions interleaved, each counting
// with its median. Goal: at most 1.5 times the baseline.
//
// library_list_libraries counts the guides of every library afresh on every
// call (each guide.json read and parsed), with nothing cached: measured on
// the same library as a ratio to a warm listing on all processors.
//
// Libraries often live on network or synced folders, where every file
// operation waits on the network. The last pair lists a smaller library
// whose every file operation takes 1 ms more, with one thread and with the
// bounded pool that the guide list uses.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench_app.h"
#include "bench_folder.h"
#include "bench_machine.h"
#include "pavix/framework/app.h"
#include "pavix/framework/testing.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/util/library_marker.h"
#include "ratio_reporter.h"

namespace {

namespace stdfs = std::filesystem;
using pavix::bench::write_file;
using pavix::library::GuideSummaryCache;

constexpr int kGuides = 10'000;
constexpr int kStepsPerGuide = 5;
constexpr int kSlowGuides = 200;
constexpr auto kOperationDelay = std::chrono::milliseconds(1);
constexpr int kRepetitions = 5;

// A library of `guides` guides in a temporary folder, made once and removed at exit.
class Library {
public:
    explicit Library(int guides) {
        write_file(root_ / ".zuvrak-library.json", R"({"formatVersion": 1, "id": "lib1", "name": "Bench"})");
        for (int g = 0; g < guides; ++g) {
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
    static const Library instance(kGuides);
    return instance;
}

const Library& slow_library() {
    static const Library instance(kSlowGuides);
    return instance;
}

// The application's library commands on a model backend, the library above
// as the default library of its first (and only) list.
class Application {
public:
    explicit Application(const stdfs::path& library_root) {
        app_ =
            pavix::bench::make_app(app_data_.path(), library_root, {"library_list_guides", "library_list_libraries"});
    }

    // The answer's length; 0 when the call failed.
    std::size_t list_guides() {
        const auto answer = pavix::framework::call_as_page(
            *app_, "library_list_guides", "main",
            pavix::framework::JsonArgs{pavix::json::Object{{"libraryId", "lib1"}}}, std::chrono::minutes(5));
        return answer.kind == pavix::framework::Answer::Kind::value ? answer.body.size() : 0;
    }

    // The answer's length; 0 when the call failed.
    std::size_t list_libraries() {
        const auto answer =
            pavix::framework::call_as_page(*app_, "library_list_libraries", "main",
                                           pavix::framework::JsonArgs{pavix::json::Object{}}, std::chrono::minutes(5));
        return answer.kind == pavix::framework::Answer::Kind::value ? answer.body.size() : 0;
    }

private:
    pavix::bench::BenchFolder app_data_;
    std::unique_ptr<pavix::framework::App> app_;
};

Application& application() {
    static Application instance(library().root());
    return instance;
}

// The entries of a folder (no "." or "..").
std::vector<std::string> entries_of(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

// Calls `visit` with the path of every entry of a folder.
template <class Visit>
void each_entry(const std::string& folder, Visit visit) {
    for (const std::string& name : entries_of(folder)) visit(folder + "/" + name);
}

std::size_t read_whole(const std::string& file, std::string& buffer) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    std::size_t bytes = 0;
    if (::fstat(fd, &st) == 0) {
        buffer.resize(static_cast<std::size_t>(st.st_size));
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        bytes = n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    ::close(fd);
    return bytes;
}

const pavix::bench::ColdFiles& cold_files() {
    static const pavix::bench::ColdFiles instance;
    return instance;
}

// Every guide folder of the library visited on `threads` threads.
template <class Visit>
void each_guide(int threads, Visit visit) {
    const std::string guides = (library().root() / "guides").string();
    const std::vector<std::string> names = entries_of(guides);
    pavix::bench::on_threads(names.size(), threads, [&](std::size_t i) { visit(guides + "/" + names[i]); });
}

// The baseline: the guide folders' files read (cold) or queried (warm).
void baseline(benchmark::State& state, bool cold) {
    const int threads = static_cast<int>(state.range(0));
    const pavix::bench::PinnedCpus pinned(threads);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            cold_files().make_cold(library().root());
            state.ResumeTiming();
        }
        std::atomic<std::size_t> total{0};
        each_guide(threads, [&](const std::string& guide) {
            std::size_t found = 0;
            if (cold) {
                thread_local std::string buffer;
                found += read_whole(guide + "/guide.json", buffer);
                found += read_whole(guide + "/password-lock.json", buffer);
                each_entry(guide + "/steps", [&](const std::string& step) { found += read_whole(step, buffer); });
                each_entry(guide + "/comments", [&](const std::string& entry) { found += read_whole(entry, buffer); });
            } else {
                const auto query = [&](const std::string& file) {
                    struct stat st {};
                    found += ::stat(file.c_str(), &st) == 0;
                };
                query(guide + "/guide.json");
                query(guide + "/password-lock.json");
                each_entry(guide + "/steps", query);
                each_entry(guide + "/comments", query);
            }
            total += found;
        });
        benchmark::DoNotOptimize(total.load());
    }
}

// The listing and its answer, with `threads` threads; the answer's length.
std::size_t list_guides(int threads) {
    auto summaries = pavix::library::list_guides(library().root(), pavix::library::default_file_system(),
                                                 pavix::platform::system_clock(), static_cast<std::size_t>(threads));
    if (!summaries || summaries->size() != static_cast<std::size_t>(kGuides)) return 0;
    std::string out;
    pavix::json::Writer writer(out, pavix::json::Layout::compact);
    writer.begin_array();
    for (const auto& summary : *summaries) pavix::library::write_guide_summary(writer, summary);
    writer.end_array();
    return out.size();
}

void listing(benchmark::State& state, bool cold) {
    const int threads = static_cast<int>(state.range(0));
    const pavix::bench::PinnedCpus pinned(threads);
    (void)list_guides(threads);  // the first listing of a run cleans the library; it fills the cache too
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            GuideSummaryCache::instance().clear();
            cold_files().make_cold(library().root());
            state.ResumeTiming();
        }
        if (list_guides(threads) == 0) state.SkipWithError("listing failed");
    }
}

void BM_ReadSummaryFiles(benchmark::State& state) { baseline(state, true); }
void BM_ListGuidesCold(benchmark::State& state) { listing(state, true); }
void BM_StatSummaryFiles(benchmark::State& state) { baseline(state, false); }
void BM_ListGuidesWarm(benchmark::State& state) { listing(state, false); }

void BM_ListLibraries(benchmark::State& state) {
    (void)application().list_guides();
    for (auto _ : state) {
        if (application().list_libraries() == 0) state.SkipWithError("listing failed");
    }
}

// Every file operation first waits kOperationDelay, as on a network folder.
class SlowFileSystem final : public pavix::library::FileSystem {
public:
    using Path = pavix::library::Path;
    using IoError = pavix::library::IoError;
    template <class T>
    using Result = std::expected<T, IoError>;

    Result<pavix::library::FileMetadata> metadata(const Path& path) override { return wait(), inner_.metadata(path); }
    Result<pavix::library::FileMetadata> symlink_metadata(const Path& path) override {
        return wait(), inner_.symlink_metadata(path);
    }
    Result<std::string> read_file(const Path& path, std::uint64_t limit) override {
        return wait(), inner_.read_file(path, limit);
    }
    Result<pavix::library::HeldContent> read_and_hold(const Path& path, std::uint64_t limit) override {
        return wait(), inner_.read_and_hold(path, limit);
    }
    Result<std::unique_ptr<pavix::library::WritableFile>> create_new(
        const Path& path, pavix::library::FileAccess access = pavix::library::FileAccess::everyone) override {
        return wait(), inner_.create_new(path, access);
    }
    Result<std::unique_ptr<pavix::library::WritableFile>> create_or_truncate(const Path& path) override {
        return wait(), inner_.create_or_truncate(path);
    }
    Result<void> sync_folder(const Path& folder) override { return wait(), inner_.sync_folder(folder); }
    Result<void> rename_replace(const Path& from, const Path& to) override {
        return wait(), inner_.rename_replace(from, to);
    }
    Result<void> rename_no_replace(const Path& from, const Path& to) override {
        return wait(), inner_.rename_no_replace(from, to);
    }
    Result<void> hard_link(const Path& from, const Path& to) override { return wait(), inner_.hard_link(from, to); }
    Result<void> create_folder(const Path& folder) override { return wait(), inner_.create_folder(folder); }
    Result<void> create_folder_all(const Path& folder) override { return wait(), inner_.create_folder_all(folder); }
    Result<void> remove_file(const Path& path) override { return wait(), inner_.remove_file(path); }
    Result<void> remove_folder_all(const Path& folder) override { return wait(), inner_.remove_folder_all(folder); }
    Result<pavix::library::FolderListing> list_folder(const Path& folder) override {
        return wait(), inner_.list_folder(folder);
    }
    Result<void> copy_file(const Path& from, const Path& to) override { return wait(), inner_.copy_file(from, to); }
    Result<Path> canonical(const Path& path) override { return wait(), inner_.canonical(path); }

private:
    static void wait() { std::this_thread::sleep_for(kOperationDelay); }
    pavix::library::FileSystem& inner_ = pavix::library::default_file_system();
};

void BM_ListGuidesColdOnASlowFolder(benchmark::State& state) {
    SlowFileSystem slow;
    const auto workers = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        GuideSummaryCache::instance().clear();
        state.ResumeTiming();
        auto list = pavix::library::list_guides(slow_library().root(), slow, pavix::platform::system_clock(), workers);
        if (!list || list->size() != static_cast<std::size_t>(kSlowGuides)) state.SkipWithError("listing failed");
    }
}

void thread_counts(benchmark::internal::Benchmark* b) {
    for (const int threads : std::set<int>{1, 2, pavix::bench::machine_cpus()}) b->Arg(threads);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ReadSummaryFiles)->Apply(thread_counts)->Iterations(1);
BENCHMARK(BM_ListGuidesCold)->Apply(thread_counts)->Iterations(1);
BENCHMARK(BM_StatSummaryFiles)->Apply(thread_counts);
BENCHMARK(BM_ListGuidesWarm)->Apply(thread_counts);
BENCHMARK(BM_ListLibraries)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListGuidesColdOnASlowFolder)
    ->Arg(1)
    ->Arg(pavix::library::kListGuidesWorkers)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!pavix::bench::initialize(argc, argv)) return 1;
    std::printf(
        "library: %d guides with %d steps each; a slow folder of %d guides, %lld ms per file operation; "
        "cold: %s\n",
        kGuides, kStepsPerGuide, kSlowGuides, static_cast<long long>(kOperationDelay.count()), cold_files().method());
    (void)library();
    pavix::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const int threads : std::set<int>{1, 2, pavix::bench::machine_cpus()}) {
        const std::string on = fmt::format("{} thread{} each on {} processor{}", threads, threads == 1 ? "" : "s",
                                           threads, threads == 1 ? "" : "s");
        reporter.print_ratio("library_list_guides, cold", fmt::format("BM_ListGuidesCold/{}", threads),
                             fmt::format("BM_ReadSummaryFiles/{}", threads), "reading the same files", on, 1.5);
        reporter.print_ratio("library_list_guides, warm", fmt::format("BM_ListGuidesWarm/{}", threads),
                             fmt::format("BM_StatSummaryFiles/{}", threads), "querying the same files", on, 1.5);
    }
    if (const auto ratio =
            reporter.ratio("BM_ListLibraries", fmt::format("BM_ListGuidesWarm/{}", pavix::bench::machine_cpus()))) {
        std::printf("library_list_libraries: %.2fx the time of a warm guide listing on all processors\n", *ratio);
    }
    if (const auto ratio =
            reporter.ratio("BM_ListGuidesColdOnASlowFolder/1",
                           fmt::format("BM_ListGuidesColdOnASlowFolder/{}", pavix::library::kListGuidesWorkers))) {
        std::printf("slow folder: one thread takes %.2fx the time of %zu\n", *ratio,
                    pavix::library::kListGuidesWorkers);
    }
    pavix::bench::finish();
    return 0;
}
