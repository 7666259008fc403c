#pragma once
// OcrRunner: where text readings run. The page may ask for the text of every
// step at once; each reading decodes a picture and waits for the OCR engine,
// which can take seconds or, when it misbehaves, never return. Run on the
// asynchronous runtime's workers, a burst of readings would hold every
// worker and stall all other commands. So readings run on the blocking
// pool, at most two at once, in order of arrival; the rest wait in a queue
// that holds no thread.
//
// A reading whose engine passes its time limit is answered at once and
// marks its slot stuck: the slot stays taken until the engine really
// returns, so abandoned engine calls never pile up. While every slot is
// stuck the engine is not responding: queued readings and new ones are
// refused at once instead of waiting behind it.
//
// Thread-safe; the runner may be destroyed while readings run (they keep
// what they need alive).

#include <cstddef>
#include <functional>
#include <memory>

namespace pavix::app {

class OcrRunner {
public:
    // Runs a task on the blocking pool.
    using Pool = std::function<void(std::function<void()>)>;

    // The place of one running reading.
    class Slot {
    public:
        // The reading's engine has passed its time limit (the reading was
        // answered); the slot stays taken until the reading returns.
        void mark_stuck();

    private:
        friend class OcrRunner;
        struct Shared;
        explicit Slot(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        std::shared_ptr<Shared> shared_;
        bool stuck_ = false;
    };

    // Does the reading and answers it. Runs on a pool thread; an exception
    // is caught and logged (the reading's own answer then falls to its
    // responder's last resort).
    using Work = std::function<void(Slot& slot)>;
    // Answers a reading that will not run because the engine is stuck.
    using Refuse = std::function<void()>;

    explicit OcrRunner(Pool pool, std::size_t max_running = 2);

    void submit(Work work, Refuse refuse);

private:
    std::shared_ptr<Slot::Shared> shared_;
};

}  // namespace pavix::app
