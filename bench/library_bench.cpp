// The guide list of a library of 10,000 guides of 5 steps each, asked for as
// the page asks: library_list_guides through the dispatcher, its answer the
// compact JSON array.
//
// Each is measured against the file work the summaries cannot do without,
// on the same folders in the same run:
//   cold cache: listing every guide's folders and reading guide.json and
//     every step file (the summaries are built from them);
//   warm cache: listing the folders and querying every one of those files
//     (an unchanged guide is recognised by its files' sizes and times).
// Goal: both at most 1.5 times their baseline.
//
// library_list_libraries counts the guides of every library afresh on every
// call (each guide.json read and parsed), with nothing cached: measured on
// the same library as a ratio to a warm library_list_guides.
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

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench_folder.h"
#include "commands.h"
#include "library/edit_lock_session.h"
#include "library/library_service.h"
#include "pavix/framework/app.h"
#include "pavix/framework/testing.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/util/library_marker.h"
#include "ratio_reporter.h"
#include "recorder/preferences.h"
#include "system/user.h"

namespace {

namespace stdfs = std::filesystem;
using pavix::bench::write_file;
using pavix::library::GuideSummaryCache;

constexpr int kGuides = 10'000;
constexpr int kStepsPerGuide = 5;
constexpr int kSlowGuides = 200;
constexpr auto kOperationDelay = std::chrono::milliseconds(1);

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
        pavix::app::User user;
        pavix::app::RecorderService recorder;
        recorder.user = user.cell;
        user.cell->record.app_data_folder = app_data_.path();
        recorder.core->inner.library_folder = library_root;
        pavix::framework::Builder builder;
        builder.manage(user).manage(recorder).manage(pavix::app::make_library_service(recorder));
        builder.manage(pavix::app::EditLockSession{});
        builder.invoke_handler(
            [](pavix::framework::Invoke call) { return pavix::app::dispatch_command(std::move(call)); });
        builder.backend(std::make_unique<pavix::framework::ModelBackend>());
        pavix::framework::Context context;
        context.permissions.grant("library_list_guides", "", {"main"});
        context.permissions.grant("library_list_libraries", "", {"main"});
        app_ = std::move(*builder.build(std::move(context)));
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

// Calls `visit` with the path of every entry of a folder (no "." or "..").
template <class Visit>
void each_entry(const std::string& folder, Visit visit) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        visit(folder + "/" + std::string(name));
    }
    ::closedir(dir);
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

// Cold baseline: the folders listed, guide.json and every step read, and the
// side file and comments tried.
void BM_ReadSummaryFiles(benchmark::State& state) {
    const std::string guides = (library().root() / "guides").string();
    std::string buffer;
    for (auto _ : state) {
        std::size_t bytes = 0;
        each_entry(guides, [&](const std::string& guide) {
            bytes += read_whole(guide + "/guide.json", buffer);
            bytes += read_whole(guide + "/password-lock.json", buffer);
            each_entry(guide + "/steps", [&](const std::string& step) { bytes += read_whole(step, buffer); });
            each_entry(guide + "/comments", [&](const std::string& entry) { bytes += read_whole(entry, buffer); });
        });
        benchmark::DoNotOptimize(bytes);
    }
}

// Warm baseline: the same folders listed and the same files queried.
void BM_StatSummaryFiles(benchmark::State& state) {
    const std::string guides = (library().root() / "guides").string();
    for (auto _ : state) {
        std::size_t found = 0;
        const auto query = [&](const std::string& file) {
            struct stat st {};
            found += ::stat(file.c_str(), &st) == 0;
        };
        each_entry(guides, [&](const std::string& guide) {
            query(guide + "/guide.json");
            query(guide + "/password-lock.json");
            each_entry(guide + "/steps", query);
            each_entry(guide + "/comments", query);
        });
        benchmark::DoNotOptimize(found);
    }
}

void BM_ListGuidesCold(benchmark::State& state) {
    // The application's first listing loads the list of libraries and cleans
    // the library once: not part of any later listing.
    (void)application().list_guides();
    for (auto _ : state) {
        state.PauseTiming();
        GuideSummaryCache::instance().clear();
        state.ResumeTiming();
        if (application().list_guides() == 0) state.SkipWithError("listing failed");
    }
}

void BM_ListGuidesWarm(benchmark::State& state) {
    (void)application().list_guides();  // fills the cache
    for (auto _ : state) {
        if (application().list_guides() == 0) state.SkipWithError("listing failed");
    }
}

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
    Result<std::unique_ptr<pavix::library::WritableFile>> create_new(const Path& path) override {
        return wait(), inner_.create_new(path);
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

BENCHMARK(BM_ReadSummaryFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatSummaryFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListGuidesCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListGuidesWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListLibraries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListGuidesColdOnASlowFolder)
    ->Arg(1)
    ->Arg(pavix::library::kListGuidesWorkers)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("library: %d guides with %d steps each; a slow folder of %d guides, %lld ms per file operation\n",
                kGuides, kStepsPerGuide, kSlowGuides, static_cast<long long>(kOperationDelay.count()));
    (void)library();
    pavix::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::pair<const char*, std::pair<const char*, const char*>> pairs[] = {
        {"cold cache", {"BM_ListGuidesCold", "BM_ReadSummaryFiles"}},
        {"warm cache", {"BM_ListGuidesWarm", "BM_StatSummaryFiles"}},
    };
    for (const auto& [what, names] : pairs) {
        if (const auto ratio = reporter.ratio(names.first, names.second)) {
            std::printf("library_list_guides, %s: %.2fx the time of its baseline (goal: at most 1.50x)\n", what,
                        *ratio);
        }
    }
    if (const auto ratio = reporter.ratio("BM_ListLibraries", "BM_ListGuidesWarm")) {
        std::printf("library_list_libraries: %.2fx the time of a warm library_list_guides\n", *ratio);
    }
    const std::string pooled =
        fmt::format("BM_ListGuidesColdOnASlowFolder/{}/real_time", pavix::library::kListGuidesWorkers);
    if (const auto ratio = reporter.ratio("BM_ListGuidesColdOnASlowFolder/1/real_time", pooled)) {
        std::printf("slow folder: one thread takes %.2fx the time of %zu\n", *ratio,
                    pavix::library::kListGuidesWorkers);
    }
    benchmark::Shutdown();
    return 0;
}
