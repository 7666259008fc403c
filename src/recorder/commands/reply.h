#pragma once
// The reply of every recorder command that answers a RecorderStatus: the
// status as compact JSON, or the CommandError {code, message}.

#include <expected>

#include "pavix/framework/invoke.h"
#include "recorder/recorder_service.h"
#include "system/command_error.h"

namespace pavix::app {

void reply_status_or_error(const framework::Responder& responder,
                           const std::expected<RecorderStatus, CommandError>& result);

}  // namespace pavix::app
