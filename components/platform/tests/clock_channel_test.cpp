#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "pavix/platform/bounded_queue.h"
#include "pavix/platform/channel.h"
#include "pavix/platform/clock.h"

namespace pavix::platform {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, TickWrapsAndAdvanceMovesEveryTime) {
    ManualClock clock({.tick = 0xFFFFFF00u});
    const auto wall = clock.system_now();
    clock.advance(0x100ms + 5ms);
    EXPECT_EQ(clock.tick_count(), 5u);  // crossed 2^32
    EXPECT_EQ(clock.now().time_since_epoch(), 261ms);
    EXPECT_EQ(clock.system_now() - wall, 261ms);
    clock.advance(-5s);  // time never goes back
    EXPECT_EQ(clock.tick_count(), 5u);
}

TEST(ManualClock, DeadlineThatCannotBeRepresentedMeansNoLimit) {
    ManualClock clock;
    EXPECT_EQ(deadline_after(clock, 2s), Clock::Instant{2s});
    clock.advance(1ms);
    EXPECT_FALSE(deadline_after(clock, Clock::Duration::max()).has_value());
}

TEST(ManualClock, ASleeperWaitsForTheClockAndTestsCanSeeItWaiting) {
    ManualClock clock;
    std::atomic<bool> woke = false;
    std::thread sleeper([&] {
        sleep_for(clock, std::chrono::milliseconds(40));
        woke = true;
    });
    ASSERT_TRUE(clock.wait_for_waiters(1));
    EXPECT_EQ(*clock.earliest_deadline() - clock.now(), std::chrono::milliseconds(40));
    clock.advance(std::chrono::milliseconds(39));
    EXPECT_FALSE(woke);
    clock.advance(std::chrono::milliseconds(1));
    sleeper.join();
    EXPECT_TRUE(woke);
    EXPECT_FALSE(clock.earliest_deadline());
    EXPECT_FALSE(clock.wait_for_waiters(1, std::chrono::milliseconds(0)));
}

TEST(Channel, ReceiveUntilWakesWhenTheManualClockPassesTheDeadline) {
    ManualClock clock;
    Channel<int> channel;
    std::atomic<bool> waiting{true};
    std::expected<int, ReceiveError> result;
    const auto deadline = deadline_after(clock, 2s);
    std::thread receiver([&] {
        result = channel.receive_until(clock, deadline);
        waiting = false;
    });
    while (clock.waiters() < 1) std::this_thread::yield();
    clock.advance(1999ms);
    std::this_thread::sleep_for(5ms);  // give a wrong wake-up the chance to show
    EXPECT_TRUE(waiting);
    clock.advance(1ms);
    receiver.join();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ReceiveError::timed_out);

    EXPECT_TRUE(channel.send(7));
    auto value = channel.receive_until(clock, deadline_after(clock, 2s));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, 7);
}

TEST(Channel, BoundedRefusesWhenFullAndCloseDrainsFirst) {
    Channel<int> channel(2);
    EXPECT_EQ(channel.try_send(1), SendStatus::sent);
    EXPECT_EQ(channel.try_send(2), SendStatus::sent);
    EXPECT_EQ(channel.try_send(3), SendStatus::full);
    channel.close();
    EXPECT_EQ(channel.try_send(4), SendStatus::closed);
    EXPECT_FALSE(channel.send(5));
    EXPECT_EQ(channel.receive(), 1);
    EXPECT_EQ(channel.try_receive().value(), 2);
    EXPECT_EQ(channel.receive(), std::nullopt);
    EXPECT_EQ(channel.try_receive().error(), ReceiveError::closed);
}

TEST(Channel, EndsCloseTheChannelWhenTheyGo) {
    auto [tx, rx] = make_channel<int>();
    Sender<int> copy = tx;
    EXPECT_TRUE(tx.send(1));
    tx.reset();
    EXPECT_EQ(rx.try_receive().value(), 1);
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::empty);  // a copy still lives
    copy.reset();
    EXPECT_EQ(rx.receive(), std::nullopt);

    auto [tx2, rx2] = make_channel<int>();
    rx2.reset();
    EXPECT_FALSE(tx2.send(1));  // nobody will ever read it
}

TEST(BoundedQueue, FailsWhenFullAndOverwritesTheOldestOnRequest) {
    BoundedQueue<int> queue(3);
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(queue.push(i));
    EXPECT_FALSE(queue.push(4));
    queue.push_overwrite(5);
    std::vector<int> out;
    while (auto v = queue.pop()) out.push_back(*v);
    EXPECT_EQ(out, (std::vector<int>{2, 3, 5}));
    EXPECT_FALSE(queue.pop().has_value());
}

TEST(BoundedQueue, ManyProducersAndConsumersLoseAndDuplicateNothing) {
    constexpr int kProducers = 4, kPerProducer = 20000;
    BoundedQueue<int> queue(64);
    std::atomic<int> taken{0};
    std::vector<std::vector<int>> seen(4);
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i)
                while (!queue.push(p * kPerProducer + i)) std::this_thread::yield();
        });
    for (int c = 0; c < 4; ++c)
        threads.emplace_back([&, c] {
            while (taken.load() < kProducers * kPerProducer) {
                if (auto v = queue.pop()) {
                    seen[c].push_back(*v);
                    ++taken;
                } else {
                    std::this_thread::yield();
                }
            }
        });
    for (auto& t : threads) t.join();
    std::set<int> all;
    for (const auto& s : seen) {
        // First in, first out: each consumer sees every producer's values in order.
        std::vector<int> last(kProducers, -1);
        for (int v : s) {
            EXPECT_GT(v, last[v / kPerProducer]);
            last[v / kPerProducer] = v;
        }
        all.insert(s.begin(), s.end());
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kProducers * kPerProducer));
}

}  // namespace
}  // namespace pavix::platform
