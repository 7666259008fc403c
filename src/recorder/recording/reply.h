#pragma once
// The reply of every recorder command that answers a RecorderStatus: the
// status as compact JSON, or the CommandError {code, message}.

#include <expected>

#include "command_error.h"
#include "pavix/framework/invoke.h"
#include "recorder/mod.h"

namespace pavix::app {

void reply_status_or_error(const framework::Responder& responder,
                           const std::expected<RecorderStatus, CommandError>& result);

}  // namespace pavix::app
