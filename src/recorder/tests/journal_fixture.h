#pragma once
// The journal's tests: an application on a backend that keeps every event
// (and can be told to fail one), the browser link, a temporary session
// folder, a ManualClock, a FaultyFileSystem and the log read back from its
// file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "browser_link/state.h"
#include "pavix/capture/fact_sink.h"
#include "pavix/capture/record.h"
#include "pavix/framework/app.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/framework/testing.h"
#include "pavix/json/parse.h"
#include "pavix/library/fs/faulty_file_system.h"
#include "pavix/platform/clock.h"
#include "recorder/fact_channel.h"
#include "recorder/journal.h"
#include "recorder/recorder_service.h"

namespace pavix::app::testing {

namespace fs = std::filesystem;

// Keeps every event delivered to a window; an event named in `fail_event`
// makes the delivery throw, as a broken framework would.
class EventLogBackend final : public framework::Backend {
public:
    std::expected<void, std::string> start(framework::App&) override { return {}; }
    void attach(framework::Window& window) override { window.set_page_address("model://" + window.label()); }
    void window_changed(framework::Window&, framework::WindowChange) override {}
    framework::Delivery deliver(const framework::Window&, std::string_view event, std::string_view payload) override {
        std::scoped_lock lock(mutex_);
        if (event == fail_event_) throw std::runtime_error("the page is gone");
        events_.push_back({std::string(event), std::string(payload)});
        return framework::Delivery::taken;
    }
    void stop() override {}

    void fail_event(std::string event) {
        std::scoped_lock lock(mutex_);
        fail_event_ = std::move(event);
    }
    // The payloads of one event, in order.
    [[nodiscard]] std::vector<std::string> payloads(std::string_view event) const {
        std::scoped_lock lock(mutex_);
        std::vector<std::string> found;
        for (const auto& [name, payload] : events_)
            if (name == event) found.push_back(payload);
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::string fail_event_;
    std::vector<std::pair<std::string, std::string>> events_;
};

inline std::string read_file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names in a folder, sorted; none when it does not exist.
inline std::vector<std::string> folder_names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
}

inline capture::ScreenshotPixels test_pixels(std::uint32_t width, std::uint32_t height) {
    capture::ScreenshotPixels shot{.pixels = {}, .width = width, .height = height};
    shot.pixels.resize(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < shot.pixels.size(); ++i) shot.pixels[i] = static_cast<std::uint8_t>(i * 7 % 251);
    return shot;
}

inline capture::ClickRecord test_click(std::uint64_t id, capture::Tick tick, std::string exe = "notepad.exe",
                                       std::string title = "Untitled - Notepad") {
    capture::ClickRecord click;
    click.id = id;
    click.tick_ms = tick;
    click.window.title = std::move(title);
    click.window.exe = std::move(exe);
    click.capture.width = 40;
    click.capture.height = 30;
    return click;
}

// The member at a dotted path of keys ("record.capture.image").
inline const json::Value& member(const json::Value& value, std::string_view path_of_keys) {
    const json::Value* at = &value;
    std::size_t start = 0;
    while (start <= path_of_keys.size()) {
        const std::size_t dot = std::min(path_of_keys.find('.', start), path_of_keys.size());
        at = at->find(path_of_keys.substr(start, dot - start));
        if (!at) {
            static const json::Value missing;
            ADD_FAILURE() << "no member " << path_of_keys;
            return missing;
        }
        start = dot + 1;
    }
    return *at;
}

inline std::string text_at(const json::Value& value, std::string_view path_of_keys) {
    return std::string(member(value, path_of_keys).as_str().value_or("<not text>"));
}

inline std::uint64_t number_at(const json::Value& value, std::string_view path_of_keys) {
    return member(value, path_of_keys).as_u64().value_or(~std::uint64_t{0});
}

class JournalTest : public ::testing::Test {
protected:
    static constexpr capture::Tick kStartTick = 0xFFFFF000;  // the tick wraps a few seconds in

    JournalTest() : clock_(platform::ManualClock::Start{.tick = kStartTick}) {
        root_ = fs::temp_directory_path() / ("pavix-journal-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        (void)framework::start_file_log({.folder = root_ / "log", .file_stem = "test"});
        framework::Builder builder;
        builder.manage(link_);
        auto backend = std::make_unique<EventLogBackend>();
        backend_ = backend.get();
        builder.backend(std::move(backend));
        app_ = std::move(*builder.build(framework::Context{}));
        EXPECT_TRUE(app_->create_window({.label = "main", .visible = false}));
        session_ = new_recording_session("s1", root_ / "session");
        machine_.lock()->state = capture::RecordingState::Recording{};
    }

    ~JournalTest() override {
        app_.reset();
        framework::stop_file_log();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // A fresh context of the session, writing through fs_ and timed by clock_.
    JournalContext context() {
        JournalContext context = make_journal_context(*app_, session_, machine_, false);
        context.fs = &fs_;
        context.clock = &clock_;
        return context;
    }

    [[nodiscard]] fs::path events() const { return session_.folder / "events"; }
    [[nodiscard]] fs::path media() const { return session_.folder / "media"; }
    [[nodiscard]] std::string entry_text(std::uint64_t sequence) const {
        return read_file_text(events() / journal_entry_name(sequence));
    }
    // The parsed entry of a sequence number.
    [[nodiscard]] json::Value entry(std::uint64_t sequence) const {
        auto parsed = json::parse_json_value(entry_text(sequence));
        EXPECT_TRUE(parsed.has_value()) << "entry " << sequence;
        return parsed ? std::move(*parsed) : json::Value();
    }
    [[nodiscard]] std::vector<std::string> payloads(std::string_view event) const { return backend_->payloads(event); }
    [[nodiscard]] capture::RecordingState state() const { return machine_.lock()->state; }

    // The log's lines without their date and time: "[ERROR][target] message".
    [[nodiscard]] std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(read_file_text(root_ / "log" / "test.log"));
        std::string line;
        while (std::getline(in, line)) lines.push_back(line.size() > 22 ? line.substr(22) : line);
        return lines;
    }

    // Connects a browser and marks a recording as active, as a publication
    // of the Recording status would have.
    void connect_browser(BrowserKind kind) {
        std::scoped_lock lock(link_.state->mutex);
        link_.state->link.connections.push_back(BrowserConnection{.kind = kind});
        link_.state->link.recording = true;
    }

    fs::path root_;
    platform::ManualClock clock_;
    library::FaultyFileSystem fs_;
    BrowserLink link_;
    EventLogBackend* backend_ = nullptr;
    std::unique_ptr<framework::App> app_;
    RecordingSession session_;
    capture::SharedStateMachine machine_;
};

// Waits (without sleeping on time) until `done` holds.
template <class Done>
void spin_until(Done done) {
    while (!done()) std::this_thread::yield();
}

}  // namespace pavix::app::testing
