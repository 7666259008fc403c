#pragma once
// The recording journal: every fact of a running recording made durable the
// moment it is known, so that an interrupted recording can be recovered.
//
// A fact is one capture record, with its screenshot when it has one. The
// screenshot becomes "media/<kind>-<id>.webp" in the session folder, the
// record one numbered entry "events/<sequence, 20 digits>.json" holding its
// FactEnvelope, and the page learns of it through "recorder:fact". A fact or
// screenshot that cannot be stored degrades the recording (StorageWriteFailed)
// and raises "recorder:error"; the facts lost that way are reported later by
// one "missed" record, and the first fact stored whole afterwards returns the
// recording to Recording. After every fact the status is published again
// when it changed.
//
// Lock order: the missed facts' flush mutex before the state machine's; no
// journal lock is held while the browser link's locks are taken.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "pavix/capture/fact_sink.h"
#include "pavix/capture/record.h"
#include "pavix/capture/state_machine.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/media/webp.h"
#include "pavix/platform/clock.h"
#include "recorder/recorder_service.h"

namespace pavix::framework {
class App;
}

namespace pavix::app {

// The facts of a recording that failed to reach the journal, shared by every
// journal context of the recording.
struct MissedFacts {
    // Facts whose entry failed and that no "missed" record reports yet.
    std::atomic<std::uint64_t> unjournaled_count{0};
    // The id of the last click or manual record journalled; 0 before the first.
    std::atomic<std::uint64_t> last_journaled_id{0};
    std::mutex flush_mutex;  // one flush_missed_facts at a time
};

// What the journal needs to store the facts of one recording. The journal
// writer owns one for the whole recording; a manual step makes a fresh one.
// Used by one thread at a time.
struct JournalContext {
    framework::App* app = nullptr;  // not owned: lives as long as the program
    std::string session_id;
    std::filesystem::path session_folder;       // "events" and "media" lie directly inside
    std::optional<RecorderStatus> last_status;  // what this context published last
    capture::SharedStateMachine state_machine;
    std::shared_ptr<std::atomic<std::uint64_t>> fact_sequence;
    std::shared_ptr<MissedFacts> missed_facts;
    bool input_source_is_hook = false;
    // Every file goes through the file facade, and every time (entry times,
    // ticks, waits) comes from the clock that input is stamped with.
    library::FileSystem* fs = &library::default_file_system();
    const platform::Clock* clock = nullptr;  // nullptr: win32::input_clock()
};

// A context over the session's journal cells, with nothing published yet.
[[nodiscard]] JournalContext make_journal_context(framework::App& app, const RecordingSession& session,
                                                  const capture::SharedStateMachine& state_machine,
                                                  bool mouse_source_is_hook);

// Stores one fact with everything that belongs to it: the restart check, the
// screenshot, a pending "missed" record first, the page target of a browser
// click (which may wait up to 250 ms), the entry, "recorder:fact", the health
// of the recording and the status. Failures are reported, never answered;
// one that happens after the entry was written (an emit, the status) is
// caught here, so a stored fact is never also counted as missed.
void append_fact(JournalContext& context, capture::CaptureRecord record,
                 std::optional<capture::ScreenshotPixels> screenshot);

// Writes the "missed" record that is due, if any. Called before each fact and
// once more when the recording ends.
void flush_missed_facts(JournalContext& context);

// Takes the next sequence number (a failed write leaves it unused) and
// writes the entry through a temporary file. Answers the envelope, or the
// error's text.
[[nodiscard]] std::expected<capture::FactEnvelope, std::string> write_journal_entry(JournalContext& context,
                                                                                    capture::CaptureRecord record);

// "recorder:fact" with the envelope, compact, to every window. Never fails
// to its caller.
void emit_recorder_fact(framework::App& app, const capture::FactEnvelope& envelope);

// The screenshot as stored: lossless at its own size, or fitted within 2,560
// pixels and lossy. Answers the encoder's error as its display text.
[[nodiscard]] std::expected<library::EncodedPicture, std::string> encode_step_screenshot(
    capture::ScreenshotPixels screenshot, bool lossless);

// The id of a click or manual record: the steps after which lost facts are
// reported. Nothing for the other kinds.
[[nodiscard]] std::optional<std::uint64_t> click_or_manual_id(const capture::CaptureRecord& record);

// "00000000000000000001.json" for sequence 1.
[[nodiscard]] std::string journal_entry_name(std::uint64_t sequence);

}  // namespace pavix::app
