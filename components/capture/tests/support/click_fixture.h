#pragma once
// The click phase on a simulated desktop: the pipeline run of PipelineFixture
// with the real click phase, the input thread (on the mouse hook) taking the
// sim's presses and releases, and a scripted lookup worker that answers every
// request at once with what the test's script finds at the point.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

#include "keys/key_thread_state.h"
#include "support/pipeline_fixture.h"

namespace pavix::capture::test_support {

// The "kind" of each record, in order.
inline std::vector<std::string> record_kinds(const std::vector<std::string>& records) {
    std::vector<std::string> kinds;
    for (const auto& r : records) {
        const auto at = r.find("\"kind\":\"");
        kinds.push_back(at == std::string::npos ? "" : r.substr(at + 8, r.find('"', at + 8) - at - 8));
    }
    return kinds;
}
inline bool json_has(const std::string& json, const std::string& part) { return json.find(part) != std::string::npos; }

class ClickFixture : public PipelineFixture {
protected:
    using Script = std::function<std::optional<ElementInfo>(const LookupRequest::Lookup&)>;

    ClickFixture() {
        inputs_.click_phase = nullptr;
        auto [requests, requests_in] = platform::make_channel<LookupRequest>();
        auto [replies, replies_in] = platform::make_channel<LookupReply>();
        inputs_.lookup_requests = std::move(requests);
        inputs_.lookup_replies = std::move(replies_in);
        worker_ = std::thread([this, in = std::move(requests_in), out = std::move(replies)] {
            while (auto request = in.receive()) {
                const auto* lookup = std::get_if<LookupRequest::Lookup>(&request->value);
                if (!lookup) break;
                std::optional<ElementInfo> found;
                {
                    std::scoped_lock lock(script_mutex_);
                    lookups_.push_back(*lookup);
                    if (script_) found = script_(*lookup);
                }
                LookupReply reply;
                reply.request_id = lookup->request_id;
                if (found)
                    reply.result.value = LookupResult::Found{std::move(*found)};
                else
                    reply.result.value = LookupResult::Failed{"nothing at the point"};
                (void)out.send(std::move(reply));
            }
        });
    }

    ~ClickFixture() override {
        (void)inputs_.lookup_requests.send(LookupRequest{LookupRequest::Stop{}});
        worker_.join();
        source_.reset();
        capture_win32::reset_input_queues(*inputs_.input);
        inputs_.input->capturing = false;
    }

    // Starts the input thread on the process's shared input record, then the run.
    PipelineRun& start_input() {
        inputs_.input = capture_win32::input_shared();
        capture_win32::reset_input_queues(*inputs_.input);
        auto started = capture_win32::start_input_source(capture_win32::MouseSource::Hook);
        EXPECT_TRUE(started.has_value());
        if (started) source_.emplace(std::move(*started));
        inputs_.input->capturing = true;
        return start();
    }

    void script(Script s) {
        std::scoped_lock lock(script_mutex_);
        script_ = std::move(s);
    }
    std::vector<LookupRequest::Lookup> lookups() {
        std::scoped_lock lock(script_mutex_);
        return lookups_;
    }

    // A press and release where the input thread sees them, then passes until
    // the queue is empty.
    void click_at(win32::POINT at, win32::sim::Button button = win32::sim::Button::left) {
        desktop_.click(at, button);
        settle_and_run();
    }
    void settle_and_run() {
        ASSERT_TRUE(desktop_.settle());
        while (pass() == PipelineRun::PassEnd::click_handled) {
        }
    }

    // A key-thread link with its click log.
    SharedCell<ClickFeed> link_key_thread() {
        auto [sender, receiver] = platform::make_channel<PipelineFact>();
        key_records_ = std::move(sender);
        inputs_.key_thread = KeyThreadLink{std::move(receiver), make_shared_cell<ClickFeed>()};
        return inputs_.key_thread->click_feed;
    }

    std::optional<capture_win32::InputSource> source_;
    platform::Sender<PipelineFact> key_records_;

private:
    std::mutex script_mutex_;
    Script script_;
    std::vector<LookupRequest::Lookup> lookups_;
    std::thread worker_;
};

}  // namespace pavix::capture::test_support
