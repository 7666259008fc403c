#include "pavix/capture/state_machine.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace pavix::capture {
namespace {

using S = RecordingState;
using P = PauseReason;
using D = DegradedReason;

enum class From { idle, recording, paused, degraded, stopping };

// A machine in the given state, reached through the transitions themselves.
CaptureStateMachine machine_in(From from) {
    CaptureStateMachine m;
    if (from == From::idle) return m;
    EXPECT_TRUE(m.transition_start());
    switch (from) {
        case From::paused:
            EXPECT_TRUE(m.transition_pause(P::ExcludedApp{"a\"b"}, 5));
            break;
        case From::degraded:
            EXPECT_TRUE(m.degrade(D::QueueOverflow{3}));
            break;
        case From::stopping:
            EXPECT_TRUE(m.transition_stop(7));
            break;
        default:
            break;
    }
    return m;
}

enum class Op { start, pause, resume, stop, finish };

std::expected<void, TransitionError> apply(CaptureStateMachine& m, Op op) {
    switch (op) {
        case Op::start:
            return m.transition_start();
        case Op::pause:
            return m.transition_pause(P::User{}, 10);
        case Op::resume:
            return m.transition_resume(11);
        case Op::stop:
            return m.transition_stop(12);
        case Op::finish:
            return m.transition_finish_stopping();
    }
    return {};
}

TEST(StateMachine, TransitionTableAcceptsOrRefusesEveryPair) {
    struct Case {
        Op op;
        From from;
        std::optional<RecordingState> accepted;  // the new state, or refused
        std::string_view refusal = {};
    };
    const std::string_view idle = "Idle", recording = "Recording",
                           paused = R"(Paused { reason: ExcludedApp("a\"b"), paused_at: 5 })",
                           degraded = "Degraded { reason: QueueOverflow { missed: 3 } }",
                           stopping = "Stopping { stopped_at: 7 }";
    const Case cases[] = {
        {Op::start, From::idle, S::Recording{}},
        {Op::start, From::recording, {}, recording},
        {Op::start, From::paused, {}, paused},
        {Op::start, From::degraded, {}, degraded},
        {Op::start, From::stopping, {}, stopping},
        {Op::pause, From::idle, {}, idle},
        {Op::pause, From::recording, S::Paused{P::User{}, 10}},
        {Op::pause, From::paused, {}, paused},
        {Op::pause, From::degraded, S::Paused{P::User{}, 10}},
        {Op::pause, From::stopping, {}, stopping},
        {Op::resume, From::idle, {}, idle},
        {Op::resume, From::recording, {}, recording},
        {Op::resume, From::paused, S::Recording{}},
        {Op::resume, From::degraded, {}, degraded},
        {Op::resume, From::stopping, {}, stopping},
        {Op::stop, From::idle, {}, idle},
        {Op::stop, From::recording, S::Stopping{12}},
        {Op::stop, From::paused, S::Stopping{12}},
        {Op::stop, From::degraded, S::Stopping{12}},
        {Op::stop, From::stopping, {}, stopping},
        {Op::finish, From::idle, {}, idle},
        {Op::finish, From::recording, {}, recording},
        {Op::finish, From::paused, {}, paused},
        {Op::finish, From::degraded, {}, degraded},
        {Op::finish, From::stopping, S::Idle{}},
    };
    const std::string_view sentences[] = {
        "cannot start recording from state: ", "cannot pause from state: ", "cannot resume from state: ",
        "cannot stop from state: ", "cannot finish stopping from state: "};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(c.op) << " from " << static_cast<int>(c.from));
        auto m = machine_in(c.from);
        const RecordingState before = m.state;
        const auto pending_before = m.pending_pause_since;
        const auto result = apply(m, c.op);
        if (c.accepted) {
            ASSERT_TRUE(result) << result.error().message();
            EXPECT_EQ(m.state, *c.accepted) << to_string(m.state);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message(),
                      std::string(sentences[static_cast<int>(c.op)]) + std::string(c.refusal));
            EXPECT_EQ(result.error().from, before);
            EXPECT_EQ(m.state, before);  // a refusal changes nothing
            EXPECT_EQ(m.pending_pause_since, pending_before);
        }
    }
}

TEST(StateMachine, PauseLogKeepsClosedPausesWithTheirExcludedFlag) {
    CaptureStateMachine m;
    ASSERT_TRUE(m.transition_start());
    ASSERT_TRUE(m.degrade(D::CaptureFailed{9}));
    ASSERT_TRUE(m.transition_pause(P::User{}, 100));  // a degraded reason is dropped
    EXPECT_EQ(m.pending_pause_since, 100u);
    ASSERT_TRUE(m.transition_resume(150));
    EXPECT_EQ(m.state, S::Recording{});
    ASSERT_TRUE(m.transition_pause(P::ExcludedApp{"chrome.exe"}, 200));
    ASSERT_TRUE(m.transition_resume(230));
    ASSERT_TRUE(m.transition_pause(P::ExcludedApp{"chrome.exe"}, 300));
    ASSERT_TRUE(m.transition_stop(360));  // the stop closes the open pause
    EXPECT_EQ(m.pause_log, (std::vector<PauseSpan>{{100, 150, false}, {200, 230, true}, {300, 360, true}}));
    EXPECT_FALSE(m.pending_pause_since);

    // A pause that another part opened without a start tick closes into nothing.
    CaptureStateMachine direct;
    direct.state = S::Paused{P::LockScreen{}, 40};
    ASSERT_TRUE(direct.transition_resume(50));
    EXPECT_EQ(direct.state, S::Recording{});
    EXPECT_TRUE(direct.pause_log.empty());
}

TEST(StateMachine, StartResetsTheRecordingButKeepsExcludedApps) {
    CaptureStateMachine m;
    m.exclude_app_in_session("notepad.exe");
    ASSERT_TRUE(m.transition_start());
    m.excluded_apps.push_back("policy.exe");
    m.count_step();
    m.count_missed(4);
    m.count_other_screen_click();
    m.restart_tick = 77;
    m.last_click_id = m.touch_taps_seen = m.last_click_id_at_touch_check = 5;
    m.touch_warned = m.keys_recorded = m.full_quality = m.waiting_for_keys = true;
    m.record_app_switches = false;
    ASSERT_TRUE(m.transition_pause(P::Uac{}, 1));
    ASSERT_TRUE(m.transition_stop(2));
    ASSERT_TRUE(m.transition_finish_stopping());
    // Finishing keeps the counters readable until the next start.
    EXPECT_EQ(m.step_count, 1u);
    EXPECT_EQ(m.missed_count, 4u);
    EXPECT_EQ(m.pause_log.size(), 1u);

    ASSERT_TRUE(m.transition_start());
    EXPECT_EQ(m.state, S::Recording{});
    EXPECT_EQ(m.excluded_apps, (std::vector<std::string>{"notepad.exe", "policy.exe"}));
    EXPECT_TRUE(m.pause_log.empty());
    EXPECT_FALSE(m.pending_pause_since);
    EXPECT_FALSE(m.restart_tick);
    for (const auto counter : {m.step_count, m.missed_count, m.other_screen_clicks, m.last_click_id, m.touch_taps_seen,
                               m.last_click_id_at_touch_check}) {
        EXPECT_EQ(counter, 0u);
    }
    EXPECT_FALSE(m.touch_warned || m.keys_recorded || m.full_quality || m.waiting_for_keys);
    EXPECT_TRUE(m.record_app_switches);
}

TEST(StateMachine, DegradeAndRecoverOnlyWhileCapturing) {
    CaptureStateMachine m;
    EXPECT_FALSE(m.degrade(D::WorkerRestarted{}));  // Idle stays Idle
    ASSERT_TRUE(m.transition_start());
    EXPECT_FALSE(m.recover());
    EXPECT_TRUE(m.degrade(D::WorkerRestarted{}));
    EXPECT_TRUE(m.degrade(D::StorageWriteFailed{}));  // replaces the reason
    EXPECT_EQ(m.state, S::Degraded{D::StorageWriteFailed{}});
    EXPECT_TRUE(m.recover());
    EXPECT_EQ(m.state, S::Recording{});
    ASSERT_TRUE(m.transition_pause(P::User{}, 3));
    EXPECT_FALSE(m.degrade(D::StorageWriteFailed{}));
    EXPECT_EQ(m.state, (S::Paused{P::User{}, 3}));
}

TEST(StateMachine, CountersStopAtTheEndsOfTheirRange) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    CaptureStateMachine m;
    m.withdraw_step();
    EXPECT_EQ(m.step_count, 0u);
    m.step_count = m.other_screen_clicks = kMax;
    m.missed_count = kMax - 1;
    m.count_step();
    m.count_other_screen_click();
    m.count_missed(5);
    EXPECT_EQ(m.step_count, kMax);
    EXPECT_EQ(m.other_screen_clicks, kMax);
    EXPECT_EQ(m.missed_count, kMax);
}

TEST(StateMachine, RestartAndPauseBoundariesSurviveTheTickWrap) {
    constexpr Tick kNearWrap = 0xFFFF'FFF0;
    CaptureStateMachine m;
    EXPECT_FALSE(m.tick_is_recorded(1));  // Idle records nothing
    ASSERT_TRUE(m.transition_start());
    m.restart_tick = kNearWrap;
    ASSERT_TRUE(m.transition_pause(P::ExcludedApp{"x.exe"}, 0xFFFF'FFFE));
    ASSERT_TRUE(m.transition_resume(3));  // the span wraps past 2^32
    ASSERT_TRUE(m.transition_pause(P::User{}, 20));
    ASSERT_TRUE(m.transition_resume(30));

    struct Case {
        Tick t;
        bool recorded;
        bool inside_user_pause;
    };
    const Case cases[] = {
        {0xFFFF'FF00, false, false},  // before the restart point
        {kNearWrap, false, false},    // at the restart point
        {kNearWrap + 1, true, false},
        {0xFFFF'FFFE, true, false},   // a pause's own start counts as recorded
        {0xFFFF'FFFF, false, false},  // inside the wrapping pause
        {0, false, false},
        {3, true, false},  // its end counts as recorded
        {21, false, true},
        {30, true, false},
        {100'000, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(m.tick_is_recorded(c.t), c.recorded);
        EXPECT_EQ(m.tick_is_inside_pause(c.t, CaptureStateMachine::PauseKinds::not_excluded), c.inside_user_pause);
    }
    EXPECT_FALSE(m.tick_is_after_restart(kNearWrap));
    EXPECT_TRUE(m.tick_is_after_restart(2));

    // While paused or stopping, time up to the tick of the pause or stop counts.
    m.restart_tick.reset();
    ASSERT_TRUE(m.transition_pause(P::User{}, 50));
    EXPECT_TRUE(m.tick_is_recorded(40));
    EXPECT_TRUE(m.tick_is_recorded(50));
    EXPECT_FALSE(m.tick_is_recorded(51));
    ASSERT_TRUE(m.transition_stop(80));
    EXPECT_FALSE(m.tick_is_recorded(60));  // inside the pause the stop closed
    EXPECT_TRUE(m.tick_is_recorded(80));
    EXPECT_FALSE(m.tick_is_recorded(81));
}

TEST(StateMachine, ExcludeAppTrimsLowerCasesAndSkipsDuplicates) {
    struct Case {
        std::string_view name;
        std::vector<std::string> after;
    };
    const Case steps[] = {
        {" Chrome.EXE ", {"chrome.exe"}},
        {"chrome.exe", {"chrome.exe"}},
        {" \t\u3000", {"chrome.exe"}},
        {"", {"chrome.exe"}},
        {"\u00C9DIT.exe\u00a0", {"chrome.exe", "\u00C9dit.exe"}},  // only A-Z are lowered
    };
    CaptureStateMachine m;  // works while Idle
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        m.exclude_app_in_session(step.name);
        EXPECT_EQ(m.excluded_apps, step.after);
    }
}

TEST(StateMachine, ActiveExcludedAppsOnlyWhileCapturing) {
    EXPECT_EQ(active_excluded_apps(nullptr), std::vector<std::string>{});
    const std::vector<std::string> apps = {"a.exe"};
    for (const auto from : {From::idle, From::recording, From::paused, From::degraded, From::stopping}) {
        SCOPED_TRACE(static_cast<int>(from));
        SharedStateMachine shared;
        {
            auto locked = shared.lock();
            *locked = machine_in(from);
            locked->exclude_app_in_session("A.exe");
        }
        const bool capturing = from == From::recording || from == From::degraded;
        EXPECT_EQ(active_excluded_apps(&shared), capturing ? std::optional(apps) : std::nullopt);
    }
}

TEST(StateMachine, CopiesOfTheHandleShareOneMachine) {
    SharedStateMachine shared;
    const SharedStateMachine copy = shared;
    std::thread other([copy] { ASSERT_TRUE(copy.lock()->transition_start()); });
    other.join();
    EXPECT_EQ(shared.lock()->state, S::Recording{});
}

TEST(StateMachineTexts, WordStatesAndReasonsInDebugStyle) {
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {to_string(P::User{}), "User"},
        {to_string(P::LockScreen{}), "LockScreen"},
        {to_string(P::Uac{}), "Uac"},
        {to_string(P::IndicatorLost{}), "IndicatorLost"},
        {to_string(P::ExcludedApp{"chrome.exe"}), R"(ExcludedApp("chrome.exe"))"},
        {to_string(P::ExcludedApp{std::string("q\"b\\t\tr\rn\nz\0", 12)}), R"(ExcludedApp("q\"b\\t\tr\rn\nz\0"))"},
        {to_string(P::InputStopped{"\x01\x7f\u00a0\u200b\u00e9\u4e2d'"}), R"(InputStopped("\u{1}\u{7f}\u{a0}\u{200b})"
                                                                          "\u00e9\u4e2d'\")"},
        {to_string(D::QueueOverflow{3}), "QueueOverflow { missed: 3 }"},
        {to_string(D::TouchTapsUnrecorded{18446744073709551615u}),
         "TouchTapsUnrecorded { count: 18446744073709551615 }"},
        {to_string(D::WorkerRestarted{}), "WorkerRestarted"},
        {to_string(D::StorageWriteFailed{}), "StorageWriteFailed"},
        {to_string(D::CaptureFailed{42}), "CaptureFailed { event_id: 42 }"},
        {to_string(S::Idle{}), "Idle"},
        {to_string(S::Recording{}), "Recording"},
        {to_string(S::Paused{P::InputStopped{"no input"}, 4294967295u}),
         R"(Paused { reason: InputStopped("no input"), paused_at: 4294967295 })"},
        {to_string(S::Degraded{D::TouchTapsUnrecorded{2}}), "Degraded { reason: TouchTapsUnrecorded { count: 2 } }"},
        {to_string(S::Stopping{0}), "Stopping { stopped_at: 0 }"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
}  // namespace pavix::capture
