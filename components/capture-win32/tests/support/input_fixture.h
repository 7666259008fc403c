#pragma once
// A simulated desktop with a running input source that captures, and the
// counters as they stood when the test began (InputShared lives as long as
// the process, so tests look at what changed).

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "pavix/capture-win32/input.h"
#include "pavix/platform/sim/desktop.h"

namespace pavix::capture_win32::testing {

class InputFixture : public ::testing::Test {
protected:
    InputFixture() = default;
    explicit InputFixture(pavix::win32::sim::Desktop::Options options) : desktop_(options) {}

    void SetUp() override {
        shared_ = input_shared();
        reset_input_queues(*shared_);
        shared_->capturing = false;
        missed_clicks_ = shared_->missed_clicks;
        dropped_keys_ = shared_->dropped_keys;
        unrecorded_touches_ = shared_->unrecorded_touches;
        vk_packets_ = shared_->vk_packet_count;
        mouse_moves_ = shared_->mouse_moves;
    }

    void TearDown() override {
        source_.reset();
        reset_input_queues(*shared_);
        shared_->capturing = false;
    }

    void start(MouseSource mouse = MouseSource::RawInput, bool capturing = true) {
        auto started = start_input_source(mouse);
        ASSERT_TRUE(started.has_value()) << started.error().message();
        source_.emplace(std::move(*started));
        shared_->capturing = capturing;
    }

    void settle() { ASSERT_TRUE(desktop_.settle()); }

    std::vector<ClickNotice> notices() {
        std::vector<ClickNotice> all;
        while (auto n = pop_click_notice(*shared_)) all.push_back(*n);
        return all;
    }

    std::vector<KeyEvent> keys() {
        std::vector<KeyEvent> all;
        while (auto k = pop_key_event(*shared_)) all.push_back(*k);
        return all;
    }

    std::vector<ButtonUp> button_ups() {
        return shared_->button_state.with(
            [](const ButtonState& s) { return std::vector<ButtonUp>(s.button_ups.begin(), s.button_ups.end()); });
    }

    ClickState click_state() {
        return shared_->click_state.with([](const ClickState& s) { return s; });
    }

    std::uint64_t missed_clicks() const { return shared_->missed_clicks - missed_clicks_; }
    std::uint64_t dropped_keys() const { return shared_->dropped_keys - dropped_keys_; }
    std::uint64_t unrecorded_touches() const { return shared_->unrecorded_touches - unrecorded_touches_; }
    std::uint64_t vk_packets() const { return shared_->vk_packet_count - vk_packets_; }
    std::uint64_t mouse_moves() const { return shared_->mouse_moves - mouse_moves_; }

    pavix::win32::sim::Desktop desktop_;
    std::shared_ptr<InputShared> shared_;
    std::optional<InputSource> source_;  // after desktop_: dropped first

private:
    std::uint64_t missed_clicks_ = 0, dropped_keys_ = 0, unrecorded_touches_ = 0, vk_packets_ = 0, mouse_moves_ = 0;
};

}  // namespace pavix::capture_win32::testing
