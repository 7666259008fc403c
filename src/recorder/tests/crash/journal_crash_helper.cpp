// The journal's crash helper: journals a seeded stream of facts, most with a
// screenshot, through the fact channel and the journal writer into a session
// folder, and writes each acknowledged fact (the payload of its
// "recorder:fact") as one line on standard output.
//
//     pavix_journal_crash_helper <folder> <seed> <facts> [<file step> <n>]
//
// With a file step the helper kills itself with SIGKILL at the nth time the
// journal reaches that step (crash_steps.h). Exit code 0 when every fact was
// handed over and the journal finished; 2 for bad arguments.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include "crash_steps.h"
#include "pavix/base/try.h"
#include "pavix/framework/app.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/platform/clock.h"
#include "recorder/fact_channel.h"
#include "recorder/journal.h"

namespace pavix::app::crash {
namespace {

[[noreturn]] void die_now() {
    ::kill(::getpid(), SIGKILL);
    std::abort();  // not reached
}

void write_out(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Passes every event to nowhere, except "recorder:fact", whose payload is the
// acknowledgement of a stored fact.
class AcknowledgingBackend final : public framework::Backend {
public:
    std::expected<void, std::string> start(framework::App&) override { return {}; }
    void attach(framework::Window& window) override { window.set_page_address("model://" + window.label()); }
    void window_changed(framework::Window&, framework::WindowChange) override {}
    framework::Delivery deliver(const framework::Window&, std::string_view event, std::string_view payload) override {
        if (event == "recorder:fact") write_out(std::string(payload) + '\n');
        return framework::Delivery::taken;
    }
    void stop() override {}
};

// Counts the journal's arrivals at one file step and dies at the nth.
class CrashingFileSystem;

class CrashingFile final : public library::WritableFile {
public:
    CrashingFile(std::unique_ptr<library::WritableFile> inner, CrashingFileSystem& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    std::expected<std::size_t, library::IoError> write_some(std::span<const std::byte> bytes) override;
    std::expected<void, library::IoError> sync() override;
    std::expected<void, library::IoError> close() override { return inner_->close(); }

private:
    std::unique_ptr<library::WritableFile> inner_;
    CrashingFileSystem& owner_;
};

class CrashingFileSystem final : public library::FileSystem {
public:
    CrashingFileSystem(FileStep step, int nth) : step_(step), nth_(nth) {}

    // Whether this arrival at `step` is the one to die at.
    bool reached(FileStep step) { return step == step_ && ++count_ == nth_; }
    void after(FileStep step) {
        if (reached(step)) die_now();
    }

    std::expected<std::unique_ptr<library::WritableFile>, library::IoError> create_new(
        const library::Path& path, library::FileAccess access = library::FileAccess::everyone) override {
        auto file = PAVIX_TRY(real().create_new(path, access));
        after(FileStep::created);
        return std::make_unique<CrashingFile>(std::move(file), *this);
    }
    std::expected<void, library::IoError> sync_folder(const library::Path& folder) override {
        auto synced = real().sync_folder(folder);
        after(FileStep::folder_flushed);
        return synced;
    }
    std::expected<void, library::IoError> rename_replace(const library::Path& from, const library::Path& to) override {
        PAVIX_TRY(real().rename_replace(from, to));
        after(FileStep::renamed);
        return {};
    }
    std::expected<void, library::IoError> rename_no_replace(const library::Path& from,
                                                            const library::Path& to) override {
        PAVIX_TRY(real().rename_no_replace(from, to));
        after(FileStep::renamed);
        return {};
    }

    std::expected<std::unique_ptr<library::WritableFile>, library::IoError> create_or_truncate(
        const library::Path& p) override {
        return real().create_or_truncate(p);
    }
    std::expected<library::FileMetadata, library::IoError> metadata(const library::Path& p) override {
        return real().metadata(p);
    }
    std::expected<library::FileMetadata, library::IoError> symlink_metadata(const library::Path& p) override {
        return real().symlink_metadata(p);
    }
    std::expected<std::string, library::IoError> read_file(const library::Path& p, std::uint64_t limit) override {
        return real().read_file(p, limit);
    }
    std::expected<library::HeldContent, library::IoError> read_and_hold(const library::Path& p,
                                                                        std::uint64_t limit) override {
        return real().read_and_hold(p, limit);
    }
    std::expected<void, library::IoError> create_folder(const library::Path& p) override {
        return real().create_folder(p);
    }
    std::expected<void, library::IoError> create_folder_all(const library::Path& p) override {
        return real().create_folder_all(p);
    }
    std::expected<void, library::IoError> remove_file(const library::Path& p) override { return real().remove_file(p); }
    std::expected<void, library::IoError> remove_folder_all(const library::Path& p) override {
        return real().remove_folder_all(p);
    }
    std::expected<library::FolderListing, library::IoError> list_folder(const library::Path& p) override {
        return real().list_folder(p);
    }
    std::expected<void, library::IoError> hard_link(const library::Path& from, const library::Path& to) override {
        return real().hard_link(from, to);
    }
    std::expected<void, library::IoError> copy_file(const library::Path& from, const library::Path& to) override {
        return real().copy_file(from, to);
    }
    std::expected<library::Path, library::IoError> canonical(const library::Path& p) override {
        return real().canonical(p);
    }

private:
    static library::FileSystem& real() { return library::default_file_system(); }

    FileStep step_;
    int nth_;
    std::atomic<int> count_{0};
};

std::expected<std::size_t, library::IoError> CrashingFile::write_some(std::span<const std::byte> bytes) {
    if (bytes.size() > 1 && owner_.reached(FileStep::half_written)) {
        (void)inner_->write_some(bytes.first(bytes.size() / 2));
        die_now();
    }
    return inner_->write_some(bytes);
}

std::expected<void, library::IoError> CrashingFile::sync() {
    PAVIX_TRY(inner_->sync());
    owner_.after(FileStep::flushed);
    return {};
}

std::uint64_t uniform(std::mt19937_64& rng, std::uint64_t low, std::uint64_t high) {
    return std::uniform_int_distribution<std::uint64_t>(low, high)(rng);
}

capture::ScreenshotPixels random_screenshot(std::mt19937_64& rng) {
    const auto width = static_cast<std::uint32_t>(uniform(rng, 1, 24));
    const auto height = static_cast<std::uint32_t>(uniform(rng, 1, 24));
    capture::ScreenshotPixels shot{.pixels = {}, .width = width, .height = height};
    shot.pixels.resize(std::size_t{width} * height * 4);
    for (auto& byte : shot.pixels) byte = static_cast<std::uint8_t>(rng());
    return shot;
}

capture::RecordWindow random_window(std::mt19937_64& rng) {
    capture::RecordWindow window;
    window.title = "Window " + std::to_string(uniform(rng, 0, 999)) + " – \"quoted\"\n";
    window.exe = "app.exe";
    window.pid = static_cast<std::uint32_t>(uniform(rng, 1, 9000));
    return window;
}

// One fact of the stream: clicks, shortcuts and navigations with a
// screenshot, double clicks and state changes without.
FactMessage random_fact(std::mt19937_64& rng, std::uint64_t id) {
    const auto tick = static_cast<capture::Tick>(id * 100);
    switch (uniform(rng, 0, 9)) {
        case 0:
            return {capture::DoubleClickRecord{.of = id - 1, .tick_ms = tick}, std::nullopt};
        case 1:
            return {capture::StateRecord{.state = "recording", .reason = "", .tick_ms = tick}, std::nullopt};
        case 2: {
            capture::KeysRecord keys{.id = id, .tick_ms = tick, .window = random_window(rng)};
            keys.capture = capture::RecordCapture{};
            keys.ctrl = true;
            keys.vkey = 0x43;
            return {std::move(keys), random_screenshot(rng)};
        }
        case 3: {
            capture::NavigationRecord navigation{.tick_ms = tick, .origin = "https://example.com", .window = {}};
            navigation.window = random_window(rng);
            navigation.id = id;
            navigation.capture = capture::RecordCapture{};
            return {std::move(navigation), random_screenshot(rng)};
        }
        default: {
            capture::ClickRecord click;
            click.id = id;
            click.tick_ms = tick;
            click.window = random_window(rng);
            return {std::move(click), random_screenshot(rng)};
        }
    }
}

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int run(int argc, char** argv) {
    if (argc != 4 && argc != 6) return 2;
    const std::filesystem::path folder = argv[1];
    const auto seed = number(argv[2]);
    const auto facts = number(argv[3]);
    if (!seed || !facts) return 2;
    std::unique_ptr<CrashingFileSystem> crashing;
    if (argc == 6) {
        const auto step = step_named(argv[4]);
        const auto nth = number(argv[5]);
        if (!step || !nth) return 2;
        crashing = std::make_unique<CrashingFileSystem>(*step, static_cast<int>(*nth));
    }

    framework::Builder builder;
    builder.backend(std::make_unique<AcknowledgingBackend>());
    auto app = builder.build(framework::Context{});
    if (!app || !(*app)->create_window({.label = "main", .visible = false})) return 1;

    std::mt19937_64 rng(*seed);
    const RecordingSession session = new_recording_session("crash-" + std::to_string(*seed), folder);
    capture::SharedStateMachine machine;
    {
        auto m = machine.lock();
        (void)m->transition_start();
        m->full_quality = (*seed & 1) != 0;
    }
    JournalContext context = make_journal_context(**app, session, machine, false);
    if (crashing) context.fs = crashing.get();
    context.clock = &platform::system_clock();

    JournalSink sink = start_journal_writer(std::move(context), session.pending_facts);
    for (std::uint64_t id = 1; id <= *facts; ++id) {
        FactMessage fact = random_fact(rng, id);
        sink.send_fact(std::move(fact.record), std::move(fact.screenshot));
    }
    if (auto handed_back = sink.finish()) flush_missed_facts(*handed_back);
    return 0;
}

}  // namespace
}  // namespace pavix::app::crash

int main(int argc, char** argv) { return pavix::app::crash::run(argc, argv); }
