#include "pavix/framework/invoke.h"

#include "pavix/json/write.h"

namespace pavix::framework {

struct Responder::Channel {
    Sink sink;
    std::atomic<bool> answered = false;

    ~Channel() {
        // Every copy is gone and nobody answered: release the page's call
        // rather than leave it waiting for ever.
        if (!answered.exchange(true) && sink) sink({Answer::Kind::error_text, "The command ended without an answer."});
    }
};

Responder::Responder(Sink sink) : channel_(std::make_shared<Channel>()) { channel_->sink = std::move(sink); }

void Responder::answer(Answer answer) const {
    if (!channel_ || channel_->answered.exchange(true)) return;
    if (channel_->sink) channel_->sink(std::move(answer));
}

void Responder::resolve(const json::Value& value) const { answer({Answer::Kind::value, json::to_json_compact(value)}); }

void Responder::reject(const json::Value& error) const {
    answer({Answer::Kind::error_value, json::to_json_compact(error)});
}

bool Responder::answered() const { return channel_ && channel_->answered.load(); }

}  // namespace pavix::framework
