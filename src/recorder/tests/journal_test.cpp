#include <gtest/gtest.h>

#include "journal_fixture.h"
#include "pavix/library/media/picture.h"

namespace pavix::app::testing {
namespace {

using capture::DegradedReason;
using capture::RecordingState;

constexpr std::string_view kScreenshotError =
    R"({"code":"screenshotWriteFailed","message":"A screenshot could not be saved. Recording is degraded."})";
constexpr std::string_view kJournalError =
    R"({"code":"journalWriteFailed","message":"A recording fact could not be saved. Recording is degraded."})";
constexpr std::string_view kScreenshotLog =
    "[ERROR][zuvrak_pavix_lib::recorder::journal] A captured screenshot could not be saved: ";

const RecordingState kStorageDegraded = RecordingState::Degraded{DegradedReason::StorageWriteFailed{}};

TEST_F(JournalTest, WritesTheFirstEntryAndTellsThePage) {
    auto journal = context();
    append_fact(journal, capture::DoubleClickRecord{.of = 17, .tick_ms = kStartTick + 1}, std::nullopt);

    EXPECT_EQ(folder_names(events()), std::vector<std::string>{"00000000000000000001.json"});
    EXPECT_EQ(entry_text(1), R"({
  "sessionId": "s1",
  "recordedAt": 1709251200000,
  "sequence": 1,
  "record": {
    "kind": "double",
    "of": 17,
    "tickMs": 4294963201
  }
})");
    EXPECT_EQ(payloads("recorder:fact"),
              std::vector<std::string>{R"({"sessionId":"s1","recordedAt":1709251200000,"sequence":1,)"
                                       R"("record":{"kind":"double","of":17,"tickMs":4294963201}})"});
    EXPECT_EQ(*session_.fact_sequence, 1u);
}

TEST_F(JournalTest, StoresAScreenshotUnderItsRecordsKindAndId) {
    struct Case {
        capture::CaptureRecord record;
        std::string name;
    };
    capture::NavigationRecord navigation{.tick_ms = kStartTick, .origin = "https://a.example", .window = {}};
    navigation.capture = capture::RecordCapture{};
    capture::InputRecord input{.tick_ms = kStartTick, .element = {}};
    input.capture = capture::RecordCapture{};
    const Case cases[] = {
        {test_click(17, kStartTick), "click-17.webp"},
        {navigation, "nav-0.webp"},
        {input, "field-0.webp"},
    };
    auto journal = context();
    std::uint64_t sequence = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        append_fact(journal, c.record, test_pixels(6, 4));
        const json::Value stored = entry(++sequence);
        EXPECT_EQ(text_at(stored, "record.capture.image"), c.name);
        auto picture = library::decode_image_limited(library::bytes_of(read_file_text(media() / c.name)),
                                                     library::PictureFormat::WebP, 1'000'000);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->width, 6u);
        EXPECT_EQ(picture->height, 4u);
    }
    EXPECT_EQ(state(), RecordingState(RecordingState::Recording{}));
    EXPECT_EQ(folder_names(media()), (std::vector<std::string>{"click-17.webp", "field-0.webp", "nav-0.webp"}));
}

TEST_F(JournalTest, RecordsTheSizeOfTheEncodedPicture) {
    // Without full quality a picture is fitted within 2,560 pixels: the
    // capture gets the stored size, not the grabbed one.
    auto journal = context();
    auto click = test_click(3, kStartTick);
    click.capture.width = 2600;
    click.capture.height = 20;
    append_fact(journal, click, test_pixels(2600, 20));
    const json::Value stored = entry(1);
    EXPECT_EQ(number_at(stored, "record.capture.width"), 2560u);
    EXPECT_EQ(number_at(stored, "record.capture.height"), 20u);

    machine_.lock()->full_quality = true;
    click.id = 4;
    append_fact(journal, click, test_pixels(2600, 20));
    EXPECT_EQ(number_at(entry(2), "record.capture.width"), 2600u);
}

TEST_F(JournalTest, AScreenshotWithNoPlaceInItsRecordIsReportedAndTheRecordKept) {
    capture::AppSwitchRecord app_switch{.id = 9, .tick_ms = kStartTick, .window = {}};  // without a capture
    const capture::CaptureRecord records[] = {
        capture::DoubleClickRecord{.of = 1, .tick_ms = kStartTick},
        capture::MissedRecord{.count = 2, .after_id = 1},
        capture::TouchRecord{.count = 3, .tick_ms = kStartTick},
        capture::StateRecord{.state = "recovered", .reason = "x", .tick_ms = kStartTick},
        app_switch,
    };
    std::uint64_t sequence = 0;
    for (const auto& record : records) {
        SCOPED_TRACE(std::string(record.kind()));
        machine_.lock()->state = RecordingState::Recording{};
        auto journal = context();
        append_fact(journal, record, test_pixels(2, 2));
        EXPECT_EQ(state(), kStorageDegraded);
        EXPECT_EQ(text_at(entry(++sequence), "record.kind"), record.kind());
        EXPECT_EQ(payloads("recorder:error").back(), kScreenshotError);
        EXPECT_EQ(log_lines().back(), std::string(kScreenshotLog) + "This record cannot own a screenshot.");
    }
    EXPECT_FALSE(fs::exists(media()));
    EXPECT_EQ(payloads("recorder:fact").size(), std::size(records));
}

TEST_F(JournalTest, APictureNameIsNeverReused) {
    auto journal = context();
    append_fact(journal, test_click(5, kStartTick), test_pixels(4, 4));
    const std::string first = read_file_text(media() / "click-5.webp");
    append_fact(journal, test_click(5, kStartTick + 1), test_pixels(8, 8));

    EXPECT_EQ(read_file_text(media() / "click-5.webp"), first);
    EXPECT_EQ(folder_names(media()), std::vector<std::string>{"click-5.webp"});  // no temporary file left
    EXPECT_TRUE(member(entry(2), "record.capture.image").is_null());
    EXPECT_EQ(state(), kStorageDegraded);
    EXPECT_EQ(payloads("recorder:error"), std::vector<std::string>{std::string(kScreenshotError)});
    EXPECT_TRUE(log_lines().back().starts_with(kScreenshotLog)) << log_lines().back();
}

TEST_F(JournalTest, APictureAppearsUnderItsNameOnlyOnceWhole) {
    // The picture goes to a temporary file first: a write that breaks at any
    // step leaves neither a picture under its name nor the temporary file.
    for (const library::FsOp op : {library::FsOp::write, library::FsOp::flush, library::FsOp::rename}) {
        SCOPED_TRACE(static_cast<int>(op));
        fs_.fail_nth(op, 1);
        auto journal = context();
        const auto id = *session_.fact_sequence + 1;
        append_fact(journal, test_click(id, kStartTick), test_pixels(4, 4));
        fs_.clear_faults();
        EXPECT_TRUE(folder_names(media()).empty());
        EXPECT_TRUE(member(entry(id), "record.capture.image").is_null());
        EXPECT_EQ(state(), kStorageDegraded);
    }
}

TEST_F(JournalTest, FactsAtOrBeforeTheRestartPointAreDropped) {
    struct Case {
        capture::Tick restart;
        capture::Tick fact;
        bool stored;
    };
    const Case cases[] = {
        {1000, 1000, false},
        {1000, 1001, true},
        {1000, 999, false},
        {0xFFFFFFFF, 0, true},  // one millisecond later, across the wrap
        {0xFFFFFFFF, 0xFFFFFFFF, false},
        {5, 0xFFFFFFF0, false},  // before the restart, across the wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.restart << " " << c.fact);
        machine_.lock()->restart_tick = c.restart;
        const auto before = session_.fact_sequence->load();
        const auto facts = payloads("recorder:fact").size();
        const auto states = payloads("recorder:state").size();
        auto journal = context();
        append_fact(journal, test_click(7, c.fact), test_pixels(2, 2));
        EXPECT_EQ(session_.fact_sequence->load(), before + (c.stored ? 1 : 0));
        EXPECT_EQ(payloads("recorder:fact").size(), facts + (c.stored ? 1 : 0));
        EXPECT_EQ(payloads("recorder:state").size(), states + (c.stored ? 1 : 0));
        EXPECT_EQ(fs::exists(media()), c.stored);
        fs::remove_all(media());
    }
    // State and missed records are not checked against the restart point.
    machine_.lock()->restart_tick = 1000;
    auto journal = context();
    const auto before = session_.fact_sequence->load();
    append_fact(journal, capture::StateRecord{.state = "paused", .reason = "User", .tick_ms = 1000}, std::nullopt);
    append_fact(journal, capture::MissedRecord{.count = 1, .after_id = 0}, std::nullopt);
    EXPECT_EQ(session_.fact_sequence->load(), before + 2);
}

TEST_F(JournalTest, AFailedEntryLeavesAGapAndIsReported) {
    auto journal = context();
    fs_.fail_nth(library::FsOp::create, 1);
    append_fact(journal, test_click(1, kStartTick), std::nullopt);
    EXPECT_TRUE(folder_names(events()).empty());
    EXPECT_EQ(state(), kStorageDegraded);
    EXPECT_EQ(payloads("recorder:error"), std::vector<std::string>{std::string(kJournalError)});
    EXPECT_TRUE(payloads("recorder:fact").empty());
    EXPECT_TRUE(
        log_lines().back().starts_with("[ERROR][zuvrak_pavix_lib::recorder::journal] A recording fact could not be "
                                       "saved: Input/output error (os error 5)"))
        << log_lines().back();

    append_fact(journal, test_click(2, kStartTick), std::nullopt);
    EXPECT_EQ(folder_names(events()),
              (std::vector<std::string>{"00000000000000000002.json", "00000000000000000003.json"}));
}

TEST_F(JournalTest, LostFactsAreReportedOnceTheDiskRecovers) {
    auto journal = context();
    append_fact(journal, test_click(4, kStartTick), std::nullopt);
    append_fact(journal, capture::ManualRecord{.id = 9, .tick_ms = kStartTick}, std::nullopt);
    append_fact(journal, capture::DoubleClickRecord{.of = 9, .tick_ms = kStartTick}, std::nullopt);
    machine_.lock()->step_count = 10;
    fs_.fail_every(library::FsOp::create);
    for (int i = 0; i < 3; ++i) append_fact(journal, test_click(20 + i, kStartTick), std::nullopt);
    EXPECT_EQ(session_.missed_facts->unjournaled_count.load(), 3u);
    fs_.clear_faults();

    append_fact(journal, test_click(30, kStartTick), std::nullopt);
    // Numbers 4 to 8 went to the three failed facts and to two attempts at the
    // "missed" record made while the disk was still failing.
    EXPECT_EQ(folder_names(events()).size(), 5u);
    const json::Value missed = entry(9);
    EXPECT_EQ(text_at(missed, "record.kind"), "missed");
    EXPECT_EQ(number_at(missed, "record.count"), 3u);
    EXPECT_EQ(number_at(missed, "record.afterId"), 9u);  // the manual step, not the double click
    EXPECT_EQ(number_at(entry(10), "record.id"), 30u);
    EXPECT_EQ(machine_.lock()->missed_count, 3u);
    EXPECT_EQ(machine_.lock()->step_count, 11u);
    EXPECT_EQ(session_.missed_facts->unjournaled_count.load(), 0u);
    EXPECT_EQ(state(), RecordingState(RecordingState::Recording{}));
    const auto facts = payloads("recorder:fact");
    ASSERT_EQ(facts.size(), 5u);
    EXPECT_TRUE(facts[3].find(R"("kind":"missed")") != std::string::npos);
    EXPECT_EQ(payloads("recorder:state").back().substr(0, 21), R"({"state":"recording",)");
}

TEST_F(JournalTest, AFailedWriteLeavesOtherStatesAsTheyAre) {
    const RecordingState paused = RecordingState::Paused{capture::PauseReason::User{}, 1};
    machine_.lock()->state = paused;
    auto journal = context();
    fs_.fail_nth(library::FsOp::create, 1);
    append_fact(journal, test_click(1, kStartTick), std::nullopt);
    EXPECT_EQ(state(), paused);
    EXPECT_EQ(payloads("recorder:error"), std::vector<std::string>{std::string(kJournalError)});

    // Degraded for another reason: not the journal's to lift.
    const RecordingState overflow = RecordingState::Degraded{DegradedReason::QueueOverflow{2}};
    machine_.lock()->state = overflow;
    append_fact(journal, test_click(2, kStartTick), std::nullopt);
    EXPECT_EQ(state(), overflow);
}

TEST_F(JournalTest, AFactWhoseScreenshotFailedNeverLiftsTheDegradation) {
    machine_.lock()->state = kStorageDegraded;
    auto journal = context();
    append_fact(journal, capture::DoubleClickRecord{.of = 1, .tick_ms = kStartTick}, test_pixels(2, 2));
    EXPECT_EQ(state(), kStorageDegraded);
    append_fact(journal, capture::DoubleClickRecord{.of = 1, .tick_ms = kStartTick}, std::nullopt);
    EXPECT_EQ(state(), RecordingState(RecordingState::Recording{}));
}

TEST_F(JournalTest, PublishesTheStatusOnlyWhenItChanged) {
    auto journal = context();
    const capture::DoubleClickRecord fact{.of = 1, .tick_ms = kStartTick};
    append_fact(journal, fact, std::nullopt);
    append_fact(journal, fact, std::nullopt);
    EXPECT_EQ(payloads("recorder:state").size(), 1u);  // the first fact of a context always publishes

    machine_.lock()->count_step();
    append_fact(journal, fact, std::nullopt);
    EXPECT_EQ(payloads("recorder:state").size(), 2u);
    EXPECT_TRUE(payloads("recorder:state").back().find(R"("stepCount":1)") != std::string::npos);

    auto manual_step = context();
    append_fact(manual_step, fact, std::nullopt);
    EXPECT_EQ(payloads("recorder:state").size(), 3u);
}

}  // namespace
}  // namespace pavix::app::testing
