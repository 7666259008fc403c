// The runner of text readings: at most two at once, in order of arrival,
// and no waiting behind an engine that does not answer.

#include "ocr/ocr_runner.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace pavix::app {
namespace {

// A pool whose tasks run when the test says so, on the test's thread.
class ManualPool {
public:
    OcrRunner::Pool pool() {
        return [this](std::function<void()> task) { tasks_.push_back(std::move(task)); };
    }
    [[nodiscard]] std::size_t waiting() const { return tasks_.size(); }
    void run_next() {
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        task();
    }

private:
    std::deque<std::function<void()>> tasks_;
};

class OcrRunnerTest : public ::testing::Test {
protected:
    // A reading that notes its name when it runs and then does `during`.
    void submit(const std::string& name, std::function<void(OcrRunner::Slot&)> during = {}) {
        runner_.submit(
            [this, name, during](OcrRunner::Slot& slot) {
                events_.push_back("run " + name);
                if (during) during(slot);
            },
            [this, name] { events_.push_back("refuse " + name); });
    }

    ManualPool pool_;
    OcrRunner runner_{pool_.pool(), 2};
    std::vector<std::string> events_;
};

TEST_F(OcrRunnerTest, RunsTwoAtOnceInOrderOfArrival) {
    for (const char* name : {"a", "b", "c", "d"}) submit(name);
    EXPECT_EQ(pool_.waiting(), 2u) << "c and d wait without a thread";
    pool_.run_next();  // a ends: c takes its place
    EXPECT_EQ(pool_.waiting(), 2u);
    while (pool_.waiting() > 0) pool_.run_next();
    EXPECT_EQ(events_, (std::vector<std::string>{"run a", "run b", "run c", "run d"}));
}

TEST_F(OcrRunnerTest, RefusesAtOnceWhileEverySlotIsStuck) {
    submit("a", [this](OcrRunner::Slot& slot) {
        slot.mark_stuck();
        slot.mark_stuck();  // counted once
        pool_.run_next();   // b runs while a's engine still hangs
        submit("f");        // b has returned: one slot is free again
    });
    submit("b", [this](OcrRunner::Slot& slot) {
        slot.mark_stuck();  // both stuck: the queue is refused
        submit("e");
    });
    submit("c");
    submit("d");
    pool_.run_next();
    EXPECT_EQ(events_, (std::vector<std::string>{"run a", "run b", "refuse c", "refuse d", "refuse e"}));
    ASSERT_EQ(pool_.waiting(), 1u);
    pool_.run_next();
    EXPECT_EQ(events_.back(), "run f");
}

TEST_F(OcrRunnerTest, AReadingThatThrowsFreesItsSlot) {
    submit("a", [](OcrRunner::Slot&) { throw std::runtime_error("broken"); });
    submit("b");
    submit("c");
    pool_.run_next();
    pool_.run_next();
    pool_.run_next();
    EXPECT_EQ(events_, (std::vector<std::string>{"run a", "run b", "run c"}));
}

}  // namespace
}  // namespace pavix::app
