#include "system/command_body.h"

namespace pavix::app {

void respond_json_text(const framework::Responder& responder, const std::expected<std::string, CommandError>& reply) {
    if (!reply) return reject(responder, reply.error());
    responder.resolve_json_text(*reply);
}

void respond_null(const framework::Responder& responder, const std::expected<void, CommandError>& reply) {
    if (!reply) return reject(responder, reply.error());
    responder.resolve(nullptr);
}

}  // namespace pavix::app
