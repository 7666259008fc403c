// One left click, from the mouse to the journal: the click is injected into
// the simulated desktop (a 1920 × 1080 monitor with one maximised window
// painted like a page of text), the input thread takes it from Raw Input,
// the capture pipeline handles it (window screenshot, masking, an element
// lookup answered at once, the click record) and the journal writer stores
// its entry and its WebP picture; the iteration ends once both are on disk.
//
// Compared, in the same run, with encode_frame_webp of the same captured
// frame, lossy (as a recording stores it) and lossless.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "bench_folder.h"
#include "pavix/capture-win32/input.h"
#include "pavix/capture/screenshot.h"
#include "pavix/framework/app.h"
#include "pavix/framework/backend.h"
#include "pavix/library/media/webp.h"
#include "pavix/platform/sim/desktop.h"
#include "pavix/platform/win32.h"
#include "pipeline/pipeline_run.h"
#include "ratio_reporter.h"
#include "recorder/fact_channel.h"
#include "recorder/journal.h"
#include "recorder/recorder_service.h"

namespace {

namespace stdfs = std::filesystem;
using namespace pavix;
using namespace std::chrono_literals;

// A page-less application: events go nowhere.
class SilentBackend final : public framework::Backend {
public:
    std::expected<void, std::string> start(framework::App&) override { return {}; }
    void attach(framework::Window& window) override { window.set_page_address("model://" + window.label()); }
    void window_changed(framework::Window&, framework::WindowChange) override {}
    framework::Delivery deliver(const framework::Window&, std::string_view, std::string_view) override {
        return framework::Delivery::taken;
    }
    void stop() override {}
};

class ClickRig {
public:
    ClickRig() : desktop_(win32::sim::Desktop::Options{.default_monitor = false}) {
        desktop_.add_monitor({.bounds = {0, 0, 1920, 1080}, .primary = true});
        const auto pid = desktop_.add_process({.exe_path = R"(C:\Apps\editor.exe)"});
        window_ = desktop_.open_window({.title = "Report - Editor",
                                        .bounds = {0, 0, 1920, 1080},
                                        .style = win32::WS_OVERLAPPEDWINDOW | win32::WS_VISIBLE | win32::WS_MAXIMIZE,
                                        .pid = pid,
                                        .colour = 0xFFF4F1EE,
                                        .patterned = true});

        framework::Builder builder;
        builder.backend(std::make_unique<SilentBackend>());
        app_ = std::move(*builder.build(framework::Context{}));
        (void)app_->create_window({.label = "main", .visible = false});
        (void)state_.lock()->transition_start();
        session_ = app::new_recording_session("bench", folder_.path() / "session");
        pending_ = session_.pending_facts;
        auto sink = std::make_shared<app::JournalSink>(
            app::start_journal_writer(app::make_journal_context(*app_, session_, state_, false), pending_));

        auto [requests, requests_in] = platform::make_channel<capture::LookupRequest>();
        auto [replies, replies_in] = platform::make_channel<capture::LookupReply>();
        lookup_worker_ = std::thread([in = std::move(requests_in), out = std::move(replies)] {
            while (auto request = in.receive()) {
                const auto* lookup = std::get_if<capture::LookupRequest::Lookup>(&request->value);
                if (!lookup) break;
                capture::LookupReply reply;
                reply.request_id = lookup->request_id;
                reply.result.value = capture::LookupResult::Found{capture::ElementInfo{
                    .control_type = "Button", .name = "Save", .bounds = capture::PxRect{900, 520, 1020, 560}}};
                (void)out.send(std::move(reply));
            }
        });
        inputs_.input = capture_win32::input_shared();
        capture_win32::reset_input_queues(*inputs_.input);
        inputs_.lookup_requests = std::move(requests);
        inputs_.lookup_replies = std::move(replies_in);
        inputs_.sink = sink;
        sink_ = std::move(sink);
        inputs_.state = state_;
        auto started = capture_win32::start_input_source(capture_win32::MouseSource::RawInput);
        if (!started) throw std::runtime_error(started.error().message());
        source_.emplace(std::move(*started));
        inputs_.input->capturing = true;
        run_ = std::make_unique<capture::PipelineRun>(inputs_);
    }

    ~ClickRig() {
        run_.reset();
        (void)inputs_.lookup_requests.send(capture::LookupRequest{capture::LookupRequest::Stop{}});
        lookup_worker_.join();
        if (source_) {
            capture_win32::stop_input_source(*source_);
            capture_win32::release_input_source(*source_);
        }
        (void)sink_->finish();
        sink_.reset();
        inputs_.sink.reset();
        app_.reset();
    }

    // One click, until its entry and its picture are on disk.
    void click() {
        desktop_.advance(1s);  // never a double click
        desktop_.click({960, 540});
        (void)desktop_.settle();
        while (run_->pass() != capture::PipelineRun::PassEnd::click_handled) {
        }
        app::wait_for_pending_facts(*pending_, desktop_.clock());
    }

    // The frame a click's screenshot takes.
    library::RgbaPicture frame() {
        auto shot = capture::capture_step_screenshot(capture_win32::read_window_info(window_), false, std::nullopt);
        if (!shot) throw std::runtime_error(shot.error());
        return library::RgbaPicture{.width = shot->width, .height = shot->height, .pixels = std::move(shot->pixels)};
    }

    [[nodiscard]] std::size_t pictures() const {
        std::size_t n = 0;
        for (const auto& entry : stdfs::directory_iterator(session_.folder / "media")) n += entry.is_regular_file();
        return n;
    }

private:
    win32::sim::Desktop desktop_;
    win32::HWND window_;
    bench::BenchFolder folder_;
    std::unique_ptr<framework::App> app_;
    capture::SharedStateMachine state_;
    app::RecordingSession session_;
    std::shared_ptr<app::PendingFacts> pending_;
    std::shared_ptr<app::JournalSink> sink_;
    std::thread lookup_worker_;
    capture::PipelineInputs inputs_;
    std::optional<capture_win32::InputSource> source_;
    std::unique_ptr<capture::PipelineRun> run_;
};

void BM_ClickToJournal(benchmark::State& state) {
    ClickRig rig;
    rig.click();  // warms the writer and the encoder
    for (auto _ : state) rig.click();
    if (rig.pictures() != static_cast<std::size_t>(state.iterations()) + 1) state.SkipWithError("a picture is missing");
}

void encode(benchmark::State& state, library::FrameEncoding encoding) {
    const library::RgbaPicture frame = ClickRig().frame();
    for (auto _ : state) {
        auto encoded = library::encode_frame_webp(frame, encoding);
        if (!encoded) state.SkipWithError("the frame could not be encoded");
        benchmark::DoNotOptimize(encoded);
    }
}

void BM_EncodeLossy(benchmark::State& state) { encode(state, library::FrameEncoding::Lossy); }
void BM_EncodeLossless(benchmark::State& state) { encode(state, library::FrameEncoding::Lossless); }

// A click takes a few hundred milliseconds: enough of them for a median.
void settings(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0)->Repetitions(3)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ClickToJournal)->Apply(settings);
BENCHMARK(BM_EncodeLossy)->Apply(settings);
BENCHMARK(BM_EncodeLossless)->Apply(settings);

}  // namespace

int main(int argc, char** argv) {
    if (!pavix::bench::initialize(argc, argv)) return 1;
    pavix::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("one click to the journal", "BM_ClickToJournal", "BM_EncodeLossy",
                         "encode_frame_webp of its frame, lossy", "the click on the recording's threads");
    reporter.print_ratio("one click to the journal", "BM_ClickToJournal", "BM_EncodeLossless",
                         "encode_frame_webp of its frame, lossless", "the click on the recording's threads");
    pavix::bench::finish();
    return 0;
}
