#include "recorder/commands/frame.h"

namespace pavix::app {

void respond_value(const framework::Responder& responder, const std::expected<json::Value, CommandError>& reply) {
    if (reply)
        responder.resolve(*reply);
    else
        reject(responder, reply.error());
}

}  // namespace pavix::app
