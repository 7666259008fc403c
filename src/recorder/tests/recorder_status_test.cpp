#include <gtest/gtest.h>

#include "journal_fixture.h"

namespace pavix::app::testing {
namespace {

using capture::RecordingState;

class RecorderStatusTest : public JournalTest {
protected:
    void publish(RecordingState state) {
        machine_.lock()->state = std::move(state);
        publish_recorder_status(*app_, build_recorder_status(machine_, "s1", false));
    }

    // What a connection's queue holds, emptied.
    static std::vector<BrowserLinkMessage> drain(const BrowserConnection& connection) {
        std::vector<BrowserLinkMessage> messages;
        while (auto message = connection.outgoing->try_receive()) messages.push_back(*message);
        return messages;
    }
};

TEST_F(RecorderStatusTest, ReportsAFailureToEveryWindow) {
    ASSERT_TRUE(app_->create_window({.label = "recorder-bar", .visible = false}));
    emit_recorder_error(*app_, {"workerFailed", "The \"capture\" stopped."});
    EXPECT_EQ(payloads("recorder:error"),
              std::vector<std::string>(2, R"({"code":"workerFailed","message":"The \"capture\" stopped."})"));
}

TEST_F(RecorderStatusTest, TellsTheBrowsersWhenRecordingStartsAndEnds) {
    // The fixture's starting point: a recording the browsers know of.
    connect_browser(BrowserKind::chrome);
    connect_browser(BrowserKind::edge);
    BrowserConnection closed{.kind = BrowserKind::closed};
    BrowserConnection gone{.kind = BrowserKind::chrome};
    gone.outgoing->close();
    {
        std::scoped_lock lock(link_.state->mutex);
        link_.state->link.connections.push_back(closed);
        link_.state->link.connections.push_back(gone);
    }
    append_page_report(*link_.state, PageReport{.title = "t", .target = std::nullopt, .tick = 1});
    const auto connections = link_.state->link.connections;
    const auto messages_of = [&](std::size_t i) { return drain(connections[i]); };
    const std::vector<BrowserLinkMessage> none;
    const std::vector<BrowserLinkMessage> stopped{RecordingMessage{false}};
    const std::vector<BrowserLinkMessage> started{RecordingMessage{true}};

    publish(RecordingState::Degraded{capture::DegradedReason::WorkerRestarted{}});
    EXPECT_EQ(messages_of(0), none);
    EXPECT_EQ(link_.state->reports.size(), 1u);

    publish(RecordingState::Paused{capture::PauseReason::User{}, 5});
    EXPECT_EQ(messages_of(0), stopped);
    EXPECT_EQ(messages_of(1), stopped);
    EXPECT_EQ(messages_of(2), none);
    EXPECT_TRUE(link_.state->reports.empty());
    EXPECT_FALSE(link_.state->link.recording);

    publish(RecordingState::Paused{capture::PauseReason::User{}, 5});
    EXPECT_EQ(messages_of(0), none);

    publish(RecordingState::Recording{});
    EXPECT_EQ(messages_of(0), started);
    EXPECT_EQ(messages_of(1), started);
    EXPECT_EQ(messages_of(2), none);
    EXPECT_TRUE(link_.state->link.recording);

    publish(RecordingState::Degraded{capture::DegradedReason::StorageWriteFailed{}});
    EXPECT_EQ(messages_of(0), none);
}

TEST_F(RecorderStatusTest, TheTrayLabelNamesTheStateAndWhetherKeysAreRecorded) {
    using capture::DegradedReason;
    using capture::PauseReason;
    struct Case {
        RecordingState state;
        bool keys;
        std::string_view label;
    };
    const Case cases[] = {
        {RecordingState::Idle{}, false, "Ready to record"},
        {RecordingState::Idle{}, true, "Ready to record"},  // keys of the last recording
        {RecordingState::Recording{}, false, "Recording"},
        {RecordingState::Recording{}, true, "Recording, keys recorded"},
        {RecordingState::Degraded{DegradedReason::WorkerRestarted{}}, false, "Recording may be missing clicks"},
        {RecordingState::Degraded{DegradedReason::QueueOverflow{3}}, true,
         "Recording may be missing clicks, keys recorded"},
        {RecordingState::Stopping{}, false, "Finishing recording"},
        {RecordingState::Stopping{}, true, "Finishing recording, keys recorded"},
        {RecordingState::Paused{PauseReason::User{}, 5}, false, "Paused"},
        {RecordingState::Paused{PauseReason::Uac{}, 5}, true, "Paused, keys recorded"},
        {RecordingState::Paused{PauseReason::IndicatorLost{}, 5}, false,
         "Paused: the recording bar stopped responding"},
        {RecordingState::Paused{PauseReason::IndicatorLost{}, 5}, true,
         "Paused: the recording bar stopped responding, keys recorded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        {
            auto machine = machine_.lock();
            machine->state = c.state;
            machine->keys_recorded = c.keys;
        }
        EXPECT_EQ(tray_status_label(build_recorder_status(machine_, "s1", false)), c.label);
    }
}

TEST_F(RecorderStatusTest, TheTrayTooltipChangesOnlyWhenItsLabelDoes) {
    app_->set_tray(framework::TrayIcon{.id = "main"});
    // The posted tooltip update runs on the event loop.
    const auto tooltip_after = [&](RecordingState state) {
        publish(std::move(state));
        app_->loop().restart();
        app_->loop().poll();
        return app_->tray()->tooltip;
    };
    // The last label is the process's: the first publication settles it
    // whatever an earlier test left.
    (void)tooltip_after(RecordingState::Stopping{});
    EXPECT_EQ(tooltip_after(RecordingState::Recording{}), "Recording");
    app_->set_tray_tooltip("untouched");
    machine_.lock()->step_count = 7;  // another status, the same label
    EXPECT_EQ(tooltip_after(RecordingState::Recording{}), "untouched");
    EXPECT_EQ(tooltip_after(RecordingState::Paused{capture::PauseReason::User{}, 5}), "Paused");
    EXPECT_EQ(payloads("recorder:state").size(), 4u) << "the page hears every publication";
}

}  // namespace
}  // namespace pavix::app::testing
