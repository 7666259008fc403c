#include "recorder/commands/reply.h"

namespace pavix::app {

void reply_status_or_error(const framework::Responder& responder,
                           const std::expected<RecorderStatus, CommandError>& result) {
    if (!result) return reject(responder, result.error());
    responder.resolve_json_text(serialize_recorder_status(*result));
}

}  // namespace pavix::app
