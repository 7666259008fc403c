#include "ocr/ocr_runner.h"

#include <spdlog/spdlog.h>

#include <deque>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace pavix::app {

struct OcrRunner::Slot::Shared : std::enable_shared_from_this<Shared> {
    Shared(Pool pool, std::size_t max_running) : pool(std::move(pool)), max_running(max_running) {}

    void launch(Work work) {
        pool([self = shared_from_this(), work = std::move(work)]() mutable {
            Slot slot(self);
            try {
                work(slot);
            } catch (const std::exception& e) {
                spdlog::error("a text reading failed: {}", e.what());
            } catch (...) {
                spdlog::error("a text reading failed");
            }
            self->finish(slot.stuck_);
        });
    }

    void finish(bool was_stuck) {
        Work next;
        {
            std::scoped_lock lock(mutex);
            --running;
            if (was_stuck) --stuck;
            if (!queue.empty()) {
                next = std::move(queue.front().first);
                queue.pop_front();
                ++running;
            }
        }
        if (next) launch(std::move(next));
    }

    void mark_stuck(Slot& slot) {
        std::deque<std::pair<Work, Refuse>> refused;
        {
            std::scoped_lock lock(mutex);
            if (slot.stuck_) return;
            slot.stuck_ = true;
            if (++stuck >= max_running) refused.swap(queue);
        }
        for (auto& [work, refuse] : refused) refuse();
    }

    void submit(Work work, Refuse refuse) {
        {
            std::unique_lock lock(mutex);
            if (running < max_running) {
                ++running;
                lock.unlock();
                launch(std::move(work));
                return;
            }
            if (stuck < max_running) {
                queue.emplace_back(std::move(work), std::move(refuse));
                return;
            }
        }
        refuse();
    }

    const Pool pool;
    const std::size_t max_running;
    std::mutex mutex;
    std::size_t running = 0;  // slots taken, stuck ones included
    std::size_t stuck = 0;
    std::deque<std::pair<Work, Refuse>> queue;
};

void OcrRunner::Slot::mark_stuck() { shared_->mark_stuck(*this); }

OcrRunner::OcrRunner(Pool pool, std::size_t max_running)
    : shared_(std::make_shared<Slot::Shared>(std::move(pool), max_running)) {}

void OcrRunner::submit(Work work, Refuse refuse) { shared_->submit(std::move(work), std::move(refuse)); }

}  // namespace pavix::app
