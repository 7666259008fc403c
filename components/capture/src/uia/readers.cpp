// The starts and ends of the reader threads of a recording: the pre-read,
// the pop-up reader and the browser address reader.

#include "pavix/capture/uia/readers.h"

#include "pavix/capture/uia/client.h"
#include "pavix/platform/win32/clock.h"

namespace pavix::capture {

using namespace pavix::win32;

namespace {

constexpr auto kPreReadPoll = std::chrono::milliseconds(40);

}  // namespace

void run_pre_read(PreReadArgs args) {
    auto automation = open_uia_client();
    if (!automation) return;
    auto cache = build_element_cache_request(**automation);
    if (!cache) return;
    while (!args.stop->load()) platform::sleep_for(input_clock(), kPreReadPoll);
}

void run_popup_reader(PopupReaderArgs args) {
    auto automation = open_uia_client();
    if (!automation) return;
    auto caches = build_popup_cache_request(**automation);
    if (!caches) return;
    while (auto notice = args.notices.receive()) {
        if (args.stop->load()) break;
    }
}

void run_origin_reader(const platform::Receiver<OriginRequest>& requests,
                       const platform::Sender<OriginReply>& replies) {
    // Without a client every Read is still answered, with no origin.
    const auto automation = open_uia_client();
    while (auto request = requests.receive()) {
        const auto* read = std::get_if<OriginRequest::Read>(&request->value);
        if (!read) break;
        (void)replies.send(OriginReply{std::nullopt, false, read->id});
    }
}

void origin_reader_thread_body(platform::Receiver<OriginRequest> requests, platform::Sender<OriginReply> replies) {
    run_origin_reader(requests, replies);
}

}  // namespace pavix::capture
