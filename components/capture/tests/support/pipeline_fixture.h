#pragma once
// A capture pipeline run on a simulated desktop: a small primary monitor,
// a started recording, the input layer's shared record (no input thread:
// tests write its queues and counters), a sink that collects the records as
// their journal JSON, and a run that tests drive one pass at a time.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pavix/capture/record_writer.h"
#include "pavix/platform/sim/desktop.h"
#include "pavix/platform/win32.h"
#include "pipeline/pipeline_run.h"

namespace pavix::capture::test_support {

// The record's JSON as the journal stores it (compact).
inline std::string record_json(const CaptureRecord& record) {
    const std::string text = fact_event_text(FactEnvelope{"s", 0, 0, record});
    const auto at = text.find("\"record\":");
    return text.substr(at + 9, text.size() - at - 10);
}

class CollectingSink final : public FactSink {
public:
    void send_fact(CaptureRecord record, std::optional<ScreenshotPixels> screenshot) override {
        std::scoped_lock lock(mutex_);
        records_.push_back(record_json(record));
        shots_.push_back(screenshot.has_value());
    }
    // The records sent since the last take, oldest first.
    std::vector<std::string> take() {
        std::scoped_lock lock(mutex_);
        shots_taken_ = std::exchange(shots_, {});
        return std::exchange(records_, {});
    }
    // Whether each record of the last take had a screenshot.
    [[nodiscard]] const std::vector<bool>& shots() const { return shots_taken_; }

private:
    std::mutex mutex_;
    std::vector<std::string> records_;
    std::vector<bool> shots_;
    std::vector<bool> shots_taken_;
};

class PipelineFixture : public ::testing::Test {
protected:
    PipelineFixture() : desktop_(win32::sim::Desktop::Options{.default_monitor = false}) {
        desktop_.add_monitor({.bounds = {0, 0, 200, 100}, .primary = true});
        inputs_.input = std::make_shared<capture_win32::InputShared>();
        inputs_.input->mouse_source_is_hook.store(true);
        inputs_.input->capturing.store(true);
        inputs_.sink = sink_;
        inputs_.message_window = [] { return win32::HWND{}; };
        inputs_.click_phase = [this](PipelineRun&, const capture_win32::ClickNotice& click) {
            clicks_.push_back(click.sequence);
        };
        EXPECT_TRUE(inputs_.state.lock()->transition_start());
    }

    PipelineRun& start() {
        run_ = std::make_unique<PipelineRun>(inputs_);
        return *run_;
    }
    PipelineRun::PassEnd pass() { return run_->pass(); }
    void advance(std::chrono::milliseconds step) { desktop_.advance(step); }
    std::vector<std::string> records() { return sink_->take(); }
    CaptureStateMachine machine() { return *inputs_.state.lock(); }

    win32::HWND open_app(const std::string& exe, const std::string& title, bool elevated = false) {
        const auto pid = desktop_.add_process({.exe_path = R"(C:\Apps\)" + exe, .elevated = elevated});
        return desktop_.open_window({.title = title, .bounds = {10, 10, 110, 60}, .pid = pid});
    }
    // Brings the window to the front and queues the change as the input thread would.
    void foreground(win32::HWND window) {
        desktop_.set_foreground(window);
        EXPECT_TRUE(inputs_.input->foreground_queue.push(capture_win32::ForegroundChange{window, desktop_.tick()}));
    }
    void queue_click(std::uint64_t sequence) {
        EXPECT_TRUE(inputs_.input->click_queue.push(capture_win32::ClickNotice{sequence, desktop_.tick(), 50, 30}));
    }

    // Starts a run and lets its quiet first 2 s pass with `first` in front.
    void start_with(win32::HWND first) {
        start();
        foreground(first);
        pass();
        advance(std::chrono::seconds(2));
        pass();
        records();
    }
    // The browser-origin reader, played by the test.
    void connect_origin_reader() {
        auto [requests_out, requests] = platform::make_channel<OriginRequest>();
        auto [replies, replies_in] = platform::make_channel<OriginReply>();
        inputs_.origin_requests = std::move(requests_out);
        inputs_.origin_replies = std::move(replies_in);
        origin_requests_ = std::move(requests);
        origin_replies_ = std::move(replies);
    }
    // A run with the browser in front and its address bar focused: the
    // next origin answered is typed, and becomes the navigation candidate.
    void start_typing_in_address_bar(win32::HWND browser) {
        connect_origin_reader();
        start_with(browser);
        answer(std::nullopt, true);
        pass();
        advance(std::chrono::milliseconds(400));
        pass();
    }
    // Answers the request in flight, after a stale reply that must be dropped.
    void answer(std::optional<std::string> origin, bool focused) {
        const auto request = origin_requests_.try_receive();
        ASSERT_TRUE(request.has_value());
        const auto id = std::get<OriginRequest::Read>(request->value).id;
        ASSERT_TRUE(origin_replies_.send(OriginReply{std::nullopt, false, id + 100}));
        ASSERT_TRUE(origin_replies_.send(OriginReply{std::move(origin), focused, id}));
    }

    win32::sim::Desktop desktop_;
    std::shared_ptr<CollectingSink> sink_ = std::make_shared<CollectingSink>();
    PipelineInputs inputs_;
    std::vector<std::uint64_t> clicks_;
    std::unique_ptr<PipelineRun> run_;
    platform::Receiver<OriginRequest> origin_requests_;
    platform::Sender<OriginReply> origin_replies_;
};

}  // namespace pavix::capture::test_support
