// Starting and releasing the UI Automation side of a recording.

#include "pavix/capture/uia/workers.h"

#include <chrono>

#include "pavix/capture-win32/pop_ups.h"
#include "pavix/capture/uia/readers.h"
#include "pavix/platform/win32/clock.h"

namespace pavix::capture {

namespace {

constexpr auto kReadyTime = std::chrono::seconds(5);

// A thread that is never joined: it ends on its stop flag.
void start_detached(const platform::ThreadStarter& start, std::string name, std::function<void()> body) {
    if (auto thread = start(std::move(name), kUiaThreadStack, std::move(body))) thread->detach();
}

}  // namespace

std::string UiaStartError::message() const {
    struct Text {
        std::string operator()(const Spawn& e) const { return e.error.message(); }
        std::string operator()(const NotReady& e) const {
            return e.awaited + " did not become ready within five seconds";
        }
        std::string operator()(const WorkerStopped&) const { return "the lookup worker stopped before it was ready"; }
        std::string operator()(const Unavailable& e) const { return "UI Automation unavailable: " + e.text; }
        std::string operator()(const CacheRequest& e) const { return "UIA cache request failed: " + e.text; }
    };
    return std::visit(Text{}, value);
}

std::expected<std::unique_ptr<UiaWorkers>, UiaStartError> spawn_uia_workers(UiaSetup setup,
                                                                            const platform::ThreadStarter& start) {
    auto [lookup_sender, lookup_receiver] = platform::make_channel<LookupRequest>();
    auto [reply_sender, reply_receiver] = platform::make_channel<LookupReply>();
    auto [origin_sender, origin_receiver] = platform::make_channel<OriginRequest>();
    auto [origin_reply_sender, origin_reply_receiver] = platform::make_channel<OriginReply>();
    auto [ready_sender, ready_receiver] = platform::make_channel<UiaReadiness>();
    const StopFlag lookup_stop = make_stop_flag();
    const auto pre_read = make_shared_cell<PreReadCache>();
    const auto open_menus = make_shared_cell<OpenMenuList>();
    auto last_field_window = setup.last_field_window;
    const auto capture_state = setup.capture_state;

    // std::function needs a copyable callable; the arguments hold move-only ends.
    auto worker_args = std::make_shared<UiaWorkerArgs>(
        UiaWorkerArgs{std::move(lookup_receiver), std::move(reply_sender), std::move(setup), std::move(ready_sender),
                      lookup_stop, pre_read, open_menus});
    auto worker =
        start("zuvrak-uia", kUiaThreadStack, [worker_args] { uia_worker_thread_body(std::move(*worker_args)); });
    worker_args.reset();
    if (!worker) return std::unexpected(UiaStartError{UiaStartError::Spawn{worker.error()}});

    platform::Clock& clock = win32::input_clock();
    auto readiness = ready_receiver.receive_until(clock, platform::deadline_after(clock, kReadyTime));
    if (!readiness || !*readiness) {
        // A worker still starting sees the flag, or the request channel
        // disconnected once this start's ends are gone, and ends by itself.
        lookup_stop->store(true);
        worker->detach();
        if (readiness) return std::unexpected(std::move(readiness->error()));
        if (readiness.error() == platform::ReceiveError::timed_out)
            return std::unexpected(UiaStartError{UiaStartError::NotReady{"UI Automation"}});
        return std::unexpected(UiaStartError{UiaStartError::WorkerStopped{}});
    }

    const StopFlag reader_stop = make_stop_flag();
    start_detached(start, "zuvrak-uia-pre-read",
                   [args = PreReadArgs{pre_read, reader_stop, capture_state}] { run_pre_read(args); });

    auto [notice_sender, notice_receiver] = platform::make_channel<capture_win32::PopupShown>();
    std::optional<PopupWatch> popup_watch;
    if (auto watch = capture_win32::start_popup_watch(std::move(notice_sender), true, start)) {
        auto reader_args = std::make_shared<PopupReaderArgs>(
            PopupReaderArgs{std::move(notice_receiver), open_menus, reader_stop, capture_state});
        if (auto reader = start("zuvrak-uia-pop-ups", kUiaThreadStack,
                                [reader_args] { run_popup_reader(std::move(*reader_args)); })) {
            reader->detach();
            popup_watch = std::move(*watch);
        } else {
            capture_win32::stop_thread_by_message(*watch);
        }
    }
    notice_receiver.reset();

    auto origin_ends = std::make_shared<std::pair<platform::Receiver<OriginRequest>, platform::Sender<OriginReply>>>(
        std::move(origin_receiver), std::move(origin_reply_sender));
    auto origin_reader = start("zuvrak-uia-origin", kUiaThreadStack, [origin_ends] {
        origin_reader_thread_body(std::move(origin_ends->first), std::move(origin_ends->second));
    });
    origin_ends.reset();

    auto workers = std::make_unique<UiaWorkers>();
    workers->popup_watch = std::move(popup_watch);
    workers->lookup_requests = std::move(lookup_sender);
    workers->lookup_replies = std::move(reply_receiver);
    workers->origin_requests = std::move(origin_sender);
    workers->origin_replies = std::move(origin_reply_receiver);
    workers->lookup_stop = lookup_stop;
    workers->last_field_window = std::move(last_field_window);
    workers->reader_stop = reader_stop;
    workers->open_menus = open_menus;
    workers->lookup_worker = std::move(*worker);
    if (origin_reader) workers->origin_reader = std::move(*origin_reader);
    return workers;
}

UiaWorkers::~UiaWorkers() {
    if (reader_stop) reader_stop->store(true);
    if (popup_watch) {
        capture_win32::stop_thread_by_message(*popup_watch);
        popup_watch.reset();
    }
    if (lookup_stop) lookup_stop->store(true);
    (void)lookup_requests.send(LookupRequest{LookupRequest::Stop{}});
    (void)origin_requests.send(OriginRequest{OriginRequest::Stop{}});
    lookup_worker.join();
    if (origin_reader) origin_reader->join();
    lookup_requests.reset();
    lookup_replies.reset();
    origin_requests.reset();
    origin_replies.reset();
    lookup_stop.reset();
    last_field_window.reset();
    reader_stop.reset();
    open_menus.reset();
}

}  // namespace pavix::capture
