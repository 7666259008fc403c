#pragma once
// A key thread's worker on the simulated desktop and its manual clock: keys
// go through an InputShared's key queue, clicks through the ClickFeed as the
// capture pipeline fills it, focus changes through the focused-field cell;
// the test runs 10 ms ticks and takes the records from the record channel.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "pavix/capture/keys.h"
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
