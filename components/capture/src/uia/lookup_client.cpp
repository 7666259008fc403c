// Waiting for the lookup worker's reply with a deadline.

#include <cmath>

#include "pavix/capture/uia/lookup.h"
#include "pavix/platform/win32/clock.h"

namespace pavix::capture {

namespace {

double ms_since(const platform::Clock& clock, platform::Clock::Instant start) { return lookup_ms(clock.now() - start); }

}  // namespace

LookupElapsed LookupElapsed::from(std::chrono::nanoseconds duration) {
    if (duration.count() <= 0) return {};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    return {static_cast<std::uint64_t>(seconds.count()), static_cast<std::uint32_t>((duration - seconds).count())};
}

double lookup_ms(LookupElapsed elapsed) {
    const double seconds = static_cast<double>(elapsed.seconds) + static_cast<double>(elapsed.nanoseconds) / 1e9;
    return std::round(seconds * 1000.0 * 10.0) / 10.0;
}

double lookup_ms(std::chrono::nanoseconds duration) { return lookup_ms(LookupElapsed::from(duration)); }

LookupOutcome lookup_reply_to_outcome(LookupReply reply) {
    const double ms = lookup_ms(reply.elapsed);
    if (auto* found = std::get_if<LookupResult::Found>(&reply.result.value))
        return {LookupOutcome::Found{std::move(found->element), ms, reply.retried, reply.pre_read}};
    if (std::holds_alternative<LookupResult::WindowClosed>(reply.result.value))
        return {LookupOutcome::Failed{std::string(kClickedWindowClosed), ms}};
    return {LookupOutcome::Failed{std::move(std::get<LookupResult::Failed>(reply.result.value).message), ms}};
}

ClickLookupMembers click_lookup_members(LookupOutcome outcome) {
    using Status = UiaLookupRecord::Status;
    ClickLookupMembers members;
    if (auto* found = std::get_if<LookupOutcome::Found>(&outcome.value)) {
        members.uia = {Status::ok, found->ms, found->retried, std::nullopt, found->pre_read};
        members.element = std::move(found->element);
    } else if (auto* failed = std::get_if<LookupOutcome::Failed>(&outcome.value)) {
        members.uia = {Status::error, failed->ms, false, std::move(failed->message), false};
    } else {
        members.uia = {Status::timeout, std::get<LookupOutcome::TimedOut>(outcome.value).ms, false, std::nullopt,
                       false};
    }
    return members;
}

LookupOutcome finish_lookup_after_deadline(const platform::Receiver<LookupReply>& replies, std::uint64_t request_id,
                                           LookupElapsed budget, platform::Clock::Instant start) {
    const platform::Clock& clock = win32::input_clock();
    for (;;) {
        auto reply = replies.try_receive();
        if (!reply) return {LookupOutcome::TimedOut{ms_since(clock, start)}};
        if (reply->request_id == request_id && reply->elapsed <= budget)
            return lookup_reply_to_outcome(std::move(*reply));
    }
}

LookupOutcome request_element_lookup(const platform::Receiver<LookupReply>& replies, std::uint64_t request_id,
                                     platform::Clock::Instant start, platform::Clock::Instant deadline) {
    const platform::Clock& clock = win32::input_clock();
    const LookupElapsed budget = LookupElapsed::from(deadline - start);
    for (;;) {
        const auto now = clock.now();
        if (now >= deadline) return finish_lookup_after_deadline(replies, request_id, budget, start);
        auto reply = replies.receive_until(clock, platform::deadline_after(clock, deadline - now));
        if (!reply) {
            // A worker that ended once the deadline had passed counts as silent.
            if (reply.error() == platform::ReceiveError::closed && clock.now() < deadline)
                return {LookupOutcome::Failed{std::string(kUiaWorkerStopped), ms_since(clock, start)}};
            return finish_lookup_after_deadline(replies, request_id, budget, start);
        }
        if (reply->request_id == request_id) return lookup_reply_to_outcome(std::move(*reply));
    }
}

}  // namespace pavix::capture
