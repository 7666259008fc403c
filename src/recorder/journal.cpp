#include "recorder/journal.h"

#include <fmt/format.h>

#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

#include "pavix/base/try.h"
#include "pavix/capture/record_writer.h"
#include "pavix/framework/app.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/library/fs/atomic_write.h"
#include "pavix/library/fs/durable_write.h"
#include "pavix/platform/win32.h"
#include "recorder/page_target.h"

namespace pavix::app {
namespace {

constexpr std::string_view kJournalLogTarget = "zuvrak_pavix_lib::recorder::journal";
constexpr std::string_view kNoScreenshotSlot = "This record cannot own a screenshot.";

using capture::CaptureRecord;
using capture::DegradedReason;
using capture::RecordCapture;
using capture::RecordingState;

const platform::Clock& clock_of(const JournalContext& context) {
    return context.clock ? *context.clock : win32::input_clock();
}

// Where a record keeps its screenshot: the kind word and number of the media
// file's name, and the record's capture (nullptr when the record has none).
struct ScreenshotSlot {
    std::string_view kind_word;
    std::uint64_t n = 0;
    RecordCapture* capture = nullptr;
};

RecordCapture* capture_in(std::optional<RecordCapture>& capture) { return capture ? &*capture : nullptr; }

// Nothing for the kinds that never carry a screenshot: double, missed, touch
// and state.
std::optional<ScreenshotSlot> screenshot_slot(CaptureRecord& record) {
    using namespace capture;
    return std::visit(
        [](auto& r) -> std::optional<ScreenshotSlot> {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, ClickRecord>)
                return ScreenshotSlot{"click", r.id, &r.capture};
            else if constexpr (std::is_same_v<R, ManualRecord>)
                return ScreenshotSlot{"manual", r.id, &r.capture};
            else if constexpr (std::is_same_v<R, AppSwitchRecord>)
                return ScreenshotSlot{"app", r.id, capture_in(r.capture)};
            else if constexpr (std::is_same_v<R, NavigationRecord>)
                return ScreenshotSlot{"nav", r.id.value_or(0), capture_in(r.capture)};
            else if constexpr (std::is_same_v<R, InputRecord>)
                return ScreenshotSlot{"field", r.id.value_or(0), capture_in(r.capture)};
            else if constexpr (std::is_same_v<R, DragRecord>)
                return ScreenshotSlot{"drag", r.id, capture_in(r.capture)};
            else if constexpr (std::is_same_v<R, DrawRecord>)
                return ScreenshotSlot{"draw", r.id, capture_in(r.capture)};
            else if constexpr (std::is_same_v<R, CommandRecord>)
                return ScreenshotSlot{"command", r.id, capture_in(r.capture)};
            else if constexpr (std::is_same_v<R, TypingRecord>)
                return ScreenshotSlot{"typing", r.id, capture_in(r.capture)};
            else if constexpr (std::is_same_v<R, KeysRecord>)
                return ScreenshotSlot{"keys", r.id, capture_in(r.capture)};
            else
                return std::nullopt;
        },
        record.value);
}

// The tick the restart check compares; nothing for the kinds exempt from it
// (missed and state).
std::optional<capture::Tick> restart_checked_tick(const CaptureRecord& record) {
    if (record.is<capture::StateRecord>()) return std::nullopt;
    return record.tick();
}

// The next sequence number; at the largest value the counter stays there.
std::uint64_t take_sequence(std::atomic<std::uint64_t>& counter) {
    std::uint64_t current = counter.load();
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    while (current != kMax && !counter.compare_exchange_weak(current, current + 1)) {
    }
    return current == kMax ? kMax : current + 1;
}

// A picture never appears half-written under its final name: it is written
// to a temporary name, flushed and moved into place without replacing
// anything, then the folder is flushed. A name that is taken fails.
std::expected<void, library::IoError> write_media_file(library::FileSystem& fs, const std::filesystem::path& path,
                                                       std::string_view bytes) {
    PAVIX_TRY(fs.create_folder_all(path.parent_path()));
    return library::write_new_library_file(path, library::bytes_of(bytes), fs);
}

std::expected<void, std::string> store_screenshot(JournalContext& context, CaptureRecord& record,
                                                  capture::ScreenshotPixels screenshot) {
    const auto slot = screenshot_slot(record);
    if (!slot || !slot->capture) return std::unexpected(std::string(kNoScreenshotSlot));
    const bool lossless = context.state_machine.lock()->full_quality;
    const auto encoded = PAVIX_TRY(encode_step_screenshot(std::move(screenshot), lossless));
    std::string name = fmt::format("{}-{}.webp", slot->kind_word, slot->n);
    if (auto written = write_media_file(*context.fs, context.session_folder / "media" / name, encoded.bytes); !written)
        return std::unexpected(written.error().text());
    slot->capture->image = std::move(name);
    slot->capture->width = encoded.width;
    slot->capture->height = encoded.height;
    return {};
}

void degrade_for_storage(JournalContext& context) {
    context.state_machine.lock()->degrade(DegradedReason::StorageWriteFailed{});
}

void report_screenshot_failure(JournalContext& context, const std::string& why) {
    degrade_for_storage(context);
    emit_recorder_error(*context.app,
                        {"screenshotWriteFailed", "A screenshot could not be saved. Recording is degraded."});
    framework::logger(kJournalLogTarget)->error("A captured screenshot could not be saved: {}", why);
}

// Everything after the entry was written or refused: health, events, status.
void finish_fact(JournalContext& context, std::expected<capture::FactEnvelope, std::string> entry, std::uint64_t id,
                 bool screenshot_failed) {
    MissedFacts& missed = *context.missed_facts;
    if (entry) {
        if (id != 0) missed.last_journaled_id.store(id);
        if (!screenshot_failed && missed.unjournaled_count.load() == 0) {
            auto machine = context.state_machine.lock();
            if (const auto* degraded = machine->state.get_if<RecordingState::Degraded>();
                degraded && degraded->reason.is<DegradedReason::StorageWriteFailed>())
                machine->recover();
        }
        emit_recorder_fact(*context.app, *entry);
    } else {
        missed.unjournaled_count.fetch_add(1);
        degrade_for_storage(context);
        emit_recorder_error(*context.app,
                            {"journalWriteFailed", "A recording fact could not be saved. Recording is degraded."});
        framework::logger(kJournalLogTarget)->error("A recording fact could not be saved: {}", entry.error());
    }
    RecorderStatus status =
        build_recorder_status(context.state_machine, context.session_id, context.input_source_is_hook);
    if (context.last_status != status) {
        publish_recorder_status(*context.app, status);
        context.last_status = std::move(status);
    }
}

}  // namespace

JournalContext make_journal_context(framework::App& app, const RecordingSession& session,
                                    const capture::SharedStateMachine& state_machine, bool mouse_source_is_hook) {
    JournalContext context;
    context.app = &app;
    context.session_id = session.id;
    context.session_folder = session.folder;
    context.state_machine = state_machine;
    context.fact_sequence = session.fact_sequence;
    context.missed_facts = session.missed_facts;
    context.input_source_is_hook = mouse_source_is_hook;
    return context;
}

void append_fact(JournalContext& context, CaptureRecord record, std::optional<capture::ScreenshotPixels> screenshot) {
    if (const auto tick = restart_checked_tick(record)) {
        if (!context.state_machine.lock()->tick_is_after_restart(*tick)) return;
    }

    bool screenshot_failed = false;
    if (screenshot) {
        if (auto stored = store_screenshot(context, record, std::move(*screenshot)); !stored) {
            report_screenshot_failure(context, stored.error());
            screenshot_failed = true;
        }
    }

    flush_missed_facts(context);
    attach_page_target(*context.app, record, clock_of(context));
    const std::uint64_t id = click_or_manual_id(record).value_or(0);
    auto entry = write_journal_entry(context, std::move(record));
    try {
        finish_fact(context, std::move(entry), id, screenshot_failed);
    } catch (...) {
        // The entry is on disk (or already counted as missed); an event or
        // status that could not be told changes nothing about that.
    }
}

void flush_missed_facts(JournalContext& context) {
    MissedFacts& missed = *context.missed_facts;
    std::scoped_lock flush(missed.flush_mutex);
    const std::uint64_t count = missed.unjournaled_count.load();
    if (count == 0) return;
    auto entry = write_journal_entry(context, capture::MissedRecord{count, missed.last_journaled_id.load()});
    if (!entry) return;  // the count stays for the next attempt
    {
        auto machine = context.state_machine.lock();
        machine->count_missed(count);
        machine->count_step();
    }
    missed.unjournaled_count.fetch_sub(count);  // facts that failed meanwhile stay counted
    emit_recorder_fact(*context.app, *entry);
}

std::expected<capture::FactEnvelope, std::string> write_journal_entry(JournalContext& context, CaptureRecord record) {
    capture::FactEnvelope envelope{.session_id = context.session_id,
                                   .recorded_at = 0,
                                   .sequence = take_sequence(*context.fact_sequence),
                                   .record = std::move(record)};
    envelope.recorded_at = unix_millis(clock_of(context).system_now());
    const std::string text = capture::journal_entry_text(envelope);
    const auto path = context.session_folder / "events" / journal_entry_name(envelope.sequence);
    if (auto written = library::write_file_via_tmp(path, library::bytes_of(text), *context.fs); !written)
        return std::unexpected(written.error().text());
    return envelope;
}

void emit_recorder_fact(framework::App& app, const capture::FactEnvelope& envelope) {
    try {
        app.emit("recorder:fact", capture::fact_event_text(envelope));
    } catch (...) {
        // The fact is stored; the page reads it back from the journal.
    }
}

std::expected<library::EncodedPicture, std::string> encode_step_screenshot(capture::ScreenshotPixels screenshot,
                                                                           bool lossless) {
    library::RgbaPicture frame{
        .width = screenshot.width, .height = screenshot.height, .pixels = std::move(screenshot.pixels)};
    auto encoded = library::encode_frame_webp(
        std::move(frame), lossless ? library::FrameEncoding::Lossless : library::FrameEncoding::Lossy);
    if (!encoded) return std::unexpected(encoded.error().message());
    return std::move(*encoded);
}

std::optional<std::uint64_t> click_or_manual_id(const CaptureRecord& record) {
    if (const auto* click = record.get_if<capture::ClickRecord>()) return click->id;
    if (const auto* manual = record.get_if<capture::ManualRecord>()) return manual->id;
    return std::nullopt;
}

std::string journal_entry_name(std::uint64_t sequence) { return fmt::format("{:020}.json", sequence); }

}  // namespace pavix::app
