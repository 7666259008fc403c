// A large library: 10,000 guide folders, then 100,000 (the same folders and
// 90,000 more), each with three small steps and one picture (the same
// picture file for every guide, by hard link, a fresh copy whenever one has
// as many links as the file system allows). At both sizes, through the
// dispatcher as the page asks:
//   library_list_guides    the guide list (summary cache emptied for cold),
//   library_search_guides  a word found in every tenth guide (search text
//                          cache emptied for cold),
//   library_fingerprint    the library's change fingerprint (nothing cached;
//                          the first call, then the same again).
// Cold means the process's own caches are empty; the files themselves are in
// the operating system's cache, since they were just written. Warm is the
// same call again, the median of three.
//
// Per guide, at both sizes: CPU time (every thread) and wall time, and the
// peak memory above what was resident before the call. The ratios of the
// large size to the small one are printed at the end (goal: at most 1.2 per
// guide; memory growing no faster than the library).
//
// The library is made in the system's temporary folder (about 3.3 GB for
// 100,000 guides) and removed at the end; a size that would leave less than
// 4 GB free there is not made, and its benchmark says so. TMPDIR=/dev/shm
// makes it in memory, which leaves the disk's own delays out of the figures.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_app.h"
#include "bench_folder.h"
#include "pavix/framework/app.h"
#include "pavix/framework/testing.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/media/webp.h"
#include "pavix/library/search/search.h"
#include "scale.h"

namespace {

namespace stdfs = std::filesystem;
using pavix::bench::write_file;

constexpr int kSmall = 10'000;
constexpr int kLarge = 100'000;
constexpr int kStepsPerGuide = 3;
constexpr const char* kQuery = "scanning";

// A file of the library could not be made: the benchmark ends with the
// reason, and the library is still removed at exit.
[[noreturn]] void fail_to_make(const std::string& path) {
    throw std::runtime_error(fmt::format("{} could not be made: {}", path, std::strerror(errno)));
}

void write_small(const std::string& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) ::close(fd);
    if (!written) fail_to_make(path);
}

std::string rich(std::string_view text) {
    return fmt::format(
        R"({{"type": "doc", "content": [{{"type": "paragraph", "content": [{{"type": "text", "text": "{}"}}]}}]}})",
        text);
}

// The library, grown guide by guide; removed at exit.
class Library {
public:
    Library() {
        write_file(root() / ".zuvrak-library.json", R"({"formatVersion": 1, "id": "lib1", "name": "Bench"})");
        stdfs::create_directories(root() / "guides");
        pavix::library::RgbaPicture frame{.width = 64, .height = 36, .pixels = std::vector<std::uint8_t>(64 * 36 * 4)};
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = static_cast<std::uint8_t>(i * 7);
        const auto picture = pavix::library::encode_frame_webp(frame, pavix::library::FrameEncoding::Lossy);
        if (!picture) std::abort();
        picture_ = picture->bytes;
        write_file(picture_file(), picture_);
    }

    [[nodiscard]] const stdfs::path& root() const { return folder_.path(); }
    [[nodiscard]] int guides() const { return guides_; }

    // Adds guides until the library holds `count`.
    // Adds guides until the library holds `count`; false, with the reason,
    // when the temporary folder's disk has too little room left for them
    // (a guide takes eight blocks; a margin stays free for everyone else).
    bool grow_to(int count, std::string& why) {
        constexpr double kBytesPerGuide = 8 * 4096;
        constexpr double kMargin = 4e9;
        struct statvfs disk {};
        if (::statvfs(root().c_str(), &disk) != 0) {
            why = "the temporary folder's free space could not be read";
            return false;
        }
        const double free = static_cast<double>(disk.f_bavail) * static_cast<double>(disk.f_frsize);
        const double needed = (count - guides_) * kBytesPerGuide;
        if (free < needed + kMargin) {
            why = fmt::format("{} more guides need about {:.1f} GB with {:.0f} GB to spare; {} has {:.1f} GB free",
                              count - guides_, needed / 1e9, kMargin / 1e9, root().parent_path().string(), free / 1e9);
            return false;
        }
        for (; guides_ < count; ++guides_) add_guide(guides_);
        return true;
    }

private:
    [[nodiscard]] stdfs::path picture_file() const { return root() / fmt::format("picture{}.webp", copies_); }

    // Links the picture into a guide; a file system allows only so many
    // links to one file (65,000 on ext4), so a full one gets a fresh copy.
    void link_picture(const std::string& to) {
        if (::link(picture_file().c_str(), to.c_str()) == 0) return;
        if (errno != EMLINK) fail_to_make(to);
        ++copies_;
        write_file(picture_file(), picture_);
        if (::link(picture_file().c_str(), to.c_str()) != 0) fail_to_make(to);
    }

    void add_guide(int g) {
        const std::string id = fmt::format("{:032x}", 0x1000 + g);
        const std::string guide = (root() / "guides" / id).string();
        for (const std::string& folder : {guide, guide + "/steps", guide + "/media"}) {
            if (::mkdir(folder.c_str(), 0755) != 0) fail_to_make(folder);
        }
        const std::string media_id = fmt::format("m{:x}", g);
        link_picture(guide + "/media/" + media_id + ".webp");
        write_small(guide + "/guide.json",
                    fmt::format(R"({{
  "createdAt": "2024-05-01T09:30:00.250Z",
  "createdBy": "Ann Example",
  "description": "How to set up the printer on floor {} for the Caf\u00e9 team.",
  "formatVersion": 1,
  "id": "{}",
  "intro": {},
  "owner": "Facilities",
  "tags": ["printer", "office"],
  "title": "Set up the printer {}",
  "updatedAt": "2024-05-{:02}T10:00:00.000Z",
  "updatedBy": "Ann Example"
}})",
                                g % 7, id, rich("Before you start, log in as an administrator."), g, 1 + g % 28));
        for (int s = 0; s < kStepsPerGuide; ++s) {
            const bool mention = g % 10 == 0 && s == kStepsPerGuide - 1;
            write_small(guide + fmt::format("/steps/s{}.json", s),
                        fmt::format(R"({{
  "actionText": "Click Save in the Printer settings window",
  "formatVersion": 1,
  "id": "s{}",
  "kind": "interaction",
  "media": {{"id": "{}", "width": 64, "height": 36}},
  "notes": {},
  "showValue": false,
  "sortKey": "a{}",
  "textParts": {{"value": "Office printer {}"}},
  "updatedAt": "2024-05-01T09:31:00.000Z"
}})",
                                    s, media_id,
                                    rich(mention ? "The Scanning tab appears after a restart."
                                                 : "The settings are saved at once."),
                                    s, s));
        }
    }

    pavix::bench::BenchFolder folder_;
    std::string picture_;
    int copies_ = 0;
    int guides_ = 0;
};

Library& library() {
    static Library instance;
    return instance;
}

// The application's library commands on a model backend, the library above
// as the default library of its only list.
class Application {
public:
    explicit Application(const stdfs::path& library_root) {
        app_ = pavix::bench::make_app(app_data_.path(), library_root,
                                      {"library_list_guides", "library_search_guides", "library_fingerprint"});
    }

    // The answer, or nothing when the call failed.
    std::optional<std::string> call(const char* command, pavix::json::Object args) {
        args.insert_or_assign("libraryId", pavix::json::Value("lib1"));
        auto answer = pavix::framework::call_as_page(
            *app_, command, "main", pavix::framework::JsonArgs{std::move(args)}, std::chrono::hours(1));
        if (answer.kind != pavix::framework::Answer::Kind::value) return std::nullopt;
        return std::move(answer.body);
    }

private:
    pavix::bench::BenchFolder app_data_;
    std::unique_ptr<pavix::framework::App> app_;
};

Application& application() {
    static Application instance(library().root());
    return instance;
}

struct Operation {
    const char* name;
    const char* command;
    pavix::json::Object args;
    void (*empty_caches)();
};

std::vector<Operation> operations() {
    return {
        {"list", "library_list_guides", {}, [] { pavix::library::GuideSummaryCache::instance().clear(); }},
        {"search",
         "library_search_guides",
         {{"query", kQuery}},
         [] { pavix::library::SearchTextCache::instance().clear(); }},
        {"fingerprint", "library_fingerprint", {}, [] {}},
    };
}

struct Figures {
    pavix::bench::Measured cold;
    pavix::bench::Measured warm;
};

// figures[operation][guides]
std::map<std::string, std::map<int, Figures>>& figures() {
    static std::map<std::string, std::map<int, Figures>> all;
    return all;
}

void BM_LargeLibrary(benchmark::State& state) {
    const int guides = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        std::string why;
        try {
            if (!library().grow_to(guides, why)) {
                state.SkipWithError(why.c_str());
                return;
            }
        } catch (const std::runtime_error& failed) {
            state.SkipWithError(failed.what());
            return;
        }
        std::printf("library of %d guides made in %.0f s\n", guides,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        // The first listing of a run also cleans the library's leftovers:
        // not part of any measured call.
        (void)application().call("library_list_guides", {});
        double wall = 0;
        for (const Operation& op : operations()) {
            op.empty_caches();
            std::optional<std::string> answer;
            Figures f;
            f.cold = pavix::bench::measure([&] { answer = application().call(op.command, op.args); });
            if (!answer) {
                state.SkipWithError(fmt::format("{} failed", op.command).c_str());
                return;
            }
            std::vector<pavix::bench::Measured> warm;
            for (int i = 0; i < 3; ++i)
                warm.push_back(pavix::bench::measure([&] { (void)application().call(op.command, op.args); }));
            std::sort(warm.begin(), warm.end(),
                      [](const auto& a, const auto& b) { return a.cpu_seconds < b.cpu_seconds; });
            f.warm = warm[1];
            wall += f.cold.wall_seconds + f.warm.wall_seconds;
            const double n = guides;
            state.counters[fmt::format("{}_cold_us_per_guide", op.name)] = f.cold.cpu_seconds * 1e6 / n;
            state.counters[fmt::format("{}_warm_us_per_guide", op.name)] = f.warm.cpu_seconds * 1e6 / n;
            figures()[op.name][guides] = f;
        }
        state.SetIterationTime(wall);
    }
}

BENCHMARK(BM_LargeLibrary)->Arg(kSmall)->Arg(kLarge)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("a large library: %d and %d guides of %d steps, one hard-linked picture each; query \"%s\"\n", kSmall,
                kLarge, kStepsPerGuide, kQuery);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [name, sizes] : figures()) {
        if (!sizes.contains(kSmall) || !sizes.contains(kLarge)) continue;
        const Figures& s = sizes.at(kSmall);
        const Figures& l = sizes.at(kLarge);
        std::printf("%s, per guide, %d guides then %d:\n", name.c_str(), kSmall, kLarge);
        for (const auto& [which, small, large] :
             {std::tuple{"cold", s.cold, l.cold}, std::tuple{"warm", s.warm, l.warm}}) {
            std::printf("  %s (load %.1f then %.1f)\n", which, small.load, large.load);
            pavix::bench::print_per_item(fmt::format("{} CPU time per guide", which), "us",
                                         small.cpu_seconds * 1e6 / kSmall, large.cpu_seconds * 1e6 / kLarge);
            pavix::bench::print_per_item(fmt::format("{} CPU time outside the kernel", which), "us",
                                         small.user_seconds * 1e6 / kSmall, large.user_seconds * 1e6 / kLarge);
            pavix::bench::print_per_item(fmt::format("{} wall time per guide", which), "us",
                                         small.wall_seconds * 1e6 / kSmall, large.wall_seconds * 1e6 / kLarge);
            pavix::bench::print_memory(fmt::format("{} peak memory above the start", which), small.peak_growth_bytes,
                                       large.peak_growth_bytes, double(kLarge) / kSmall);
        }
    }
    benchmark::Shutdown();
    return 0;
}
