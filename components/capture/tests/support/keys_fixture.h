#pragma once
// A key thread's worker on the simulated desktop and its manual clock: keys
// go through an InputShared's key queue, clicks through the ClickFeed as the
// capture pipeline fills it, focus changes through the focused-field cell;
// the test runs 10 ms ticks and takes the records from the record channel.

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <vector>

#include "keys/key_thread_state.h"
#include "pavix/capture/record_writer.h"
#include "pavix/json/writer.h"
#include "pavix/platform/sim/desktop.h"
#include "pavix/platform/win32.h"

namespace pavix::capture::test_support {

class KeysFixture : public ::testing::Test {
public:
    using ElementDesc = win32::sim::ElementDesc;
    using ElementId = win32::sim::ElementId;

    KeysFixture() {
        EXPECT_GE(win32::CoInitializeEx(nullptr, win32::COINIT_MULTITHREADED), 0);
        window_ = desktop_.open_window(
            {.class_name = "AppWindow", .title = "Notes", .bounds = {0, 0, 800, 600}, .pid = app_});
        top_ = desktop_.window_element(window_);
        (void)machine_.lock()->transition_start();
    }

    // Makes the worker; call after arranging what the start should see.
    void start(bool with_automation = true) {
        auto [sender, receiver] = platform::make_channel<PipelineFact>();
        records_ = std::move(receiver);
        KeysStart start;
        start.record_sender = std::move(sender);
        start.sensitive_field_patterns = patterns_;
        start.target_monitor = target_monitor_;
        start.start_focus = focused_->with([](const FocusedField& f) { return f; });
        start.state_machine = machine_;
        start.focused_field = focused_;
        start.click_feed = feed_;
        start.input = input_;
        start.caps_lock = caps_lock_;
        worker_ = std::make_unique<KeysWorker>(
            make_keys_worker(std::move(start), with_automation ? open_keys_automation() : std::nullopt));
    }

    KeysWorker& worker() { return *worker_; }
    [[nodiscard]] KeyInstant now() { return desktop_.clock().now(); }
    [[nodiscard]] Tick tick_now() const { return desktop_.tick(); }

    // One key event stamped with the desktop's tick.
    void key(std::uint16_t vk, bool up = false, win32::HWND window = {}, bool extended = false) {
        capture_win32::KeyEvent event{.foreground = window ? window : window_,
                                      .tick = desktop_.tick(),
                                      .virtual_key = vk,
                                      .extended = extended,
                                      .key_up = up};
        EXPECT_TRUE(input_->key_queue.push(event));
        if (!up) input_->last_key_down_tick.store(event.tick);
    }
    void press(std::uint16_t vk, win32::HWND window = {}) {
        key(vk, false, window);
        key(vk, true, window);
    }

    // Types the text on the simulated US layout: letters, digits, space and
    // the punctuation of the main block ("=", "$", ":" ...).
    void type(std::string_view text, win32::HWND window = {}) {
        static constexpr std::string_view kShifted = ")!@#$%^&*(";
        struct Oem {
            char plain;
            char shifted;
            std::uint16_t vk;
        };
        static constexpr Oem kOem[] = {{';', ':', 0xBA},  {'=', '+', 0xBB}, {',', '<', 0xBC}, {'-', '_', 0xBD},
                                       {'.', '>', 0xBE},  {'/', '?', 0xBF}, {'`', '~', 0xC0}, {'[', '{', 0xDB},
                                       {'\\', '|', 0xDC}, {']', '}', 0xDD}, {'\'', '"', 0xDE}};
        for (char c : text) {
            std::uint16_t vk = 0;
            bool shift = false;
            if (c >= 'a' && c <= 'z') {
                vk = static_cast<std::uint16_t>(c - 'a' + 'A');
            } else if (c >= 'A' && c <= 'Z') {
                vk = static_cast<std::uint16_t>(c);
                shift = true;
            } else if (c >= '0' && c <= '9') {
                vk = static_cast<std::uint16_t>(c);
            } else if (c == ' ') {
                vk = 0x20;
            } else if (const auto at = kShifted.find(c); at != std::string_view::npos) {
                vk = static_cast<std::uint16_t>('0' + at);
                shift = true;
            } else {
                for (const Oem& oem : kOem)
                    if (c == oem.plain || c == oem.shifted) {
                        vk = oem.vk;
                        shift = c == oem.shifted;
                    }
            }
            EXPECT_NE(vk, 0) << "no key types " << c;
            if (shift) key(0x10, false, window);
            press(vk, window);
            if (shift) key(0x10, true, window);
        }
    }

    // Ticks of 10 ms: the clock moves, then the tick runs.
    bool ticks(int count = 1, bool stop = false) {
        bool done = false;
        for (int i = 0; i < count && !done; ++i) {
            desktop_.advance(std::chrono::milliseconds(10));
            done = run_keys_tick(*worker_, now(), stop, input_.get(), read_input_markers(input_.get()));
        }
        return done;
    }
    // Runs the ticks of `duration`.
    void pass(std::chrono::milliseconds duration) { (void)ticks(static_cast<int>(duration.count() / 10)); }

    // A click as the input layer and then the pipeline report it.
    Tick click(win32::HWND window, std::int32_t x, std::int32_t y, bool notice = true) {
        const Tick tick = desktop_.tick();
        input_->last_click_tick.store(tick);
        if (notice) feed_->with([&](ClickFeed& feed) { publish_click_notice(feed, window, x, y, tick); });
        return tick;
    }
    void click_found(Tick tick, std::optional<ElementInfo> element, std::optional<std::string> text = {}) {
        feed_->with([&](ClickFeed& feed) {
            finish_click_notice(feed, tick, element ? 0 : 1, std::move(element), std::move(text));
        });
    }

    // A focus change as the focus handler publishes it.
    void focus(ElementInfo element, win32::HWND window = {}, std::uint32_t pid = 0) {
        focused_->with([&](FocusedField& f) {
            f.element = std::move(element);
            ++f.focus_count;
            f.window = window ? window : window_;
            f.focused_at = desktop_.tick();
            f.pid = pid;
            if (is_secret_field(f.element)) {
                ++f.sensitive_focus_count;
                f.sensitive_window = f.window;
            }
        });
    }

    std::vector<PipelineFact> records() {
        std::vector<PipelineFact> out;
        while (auto fact = records_.try_receive()) out.push_back(std::move(*fact));
        return out;
    }

    // The records of one kind, after the events held for 150 ms are handled.
    template <class R>
    std::vector<R> records_of(std::chrono::milliseconds wait = std::chrono::milliseconds(200)) {
        pass(wait);
        std::vector<R> out;
        for (auto& fact : records())
            if (auto* r = std::get_if<R>(&fact.record.value)) out.push_back(std::move(*r));
        return out;
    }
    // A record as the journal writes it.
    static std::string record_json(CaptureRecord record) {
        std::string out;
        json::Writer writer(out, json::Layout::compact);
        serialize_fact_for_event(record, writer);
        return out;
    }

    ElementId add(ElementId parent, ElementDesc desc) { return desktop_.add_element(parent, std::move(desc)); }

    static ElementInfo edit(std::string name, PxRect bounds = {10, 10, 200, 30}) {
        return ElementInfo{.control_type = "Edit", .name = std::move(name), .class_name = "Edit", .bounds = bounds};
    }

    win32::sim::Desktop desktop_;
    win32::DWORD app_ = desktop_.add_process({.exe_path = R"(C:\Program Files\App\notes.exe)"});
    win32::HWND window_;
    ElementId top_;
    SharedStateMachine machine_;
    SharedCell<FocusedField> focused_ = make_shared_cell<FocusedField>();
    SharedClickFeed feed_ = make_shared_cell<ClickFeed>();
    std::shared_ptr<capture_win32::InputShared> input_ = std::make_shared<capture_win32::InputShared>();
    std::vector<std::string> patterns_;
    std::optional<PxRect> target_monitor_;
    bool caps_lock_ = false;
    platform::Receiver<PipelineFact> records_;
    std::unique_ptr<KeysWorker> worker_;
};

}  // namespace pavix::capture::test_support
