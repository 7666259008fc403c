#include "recorder/commands/recording_settings.h"

#include "recorder/commands/frame.h"
#include "recorder/commands/session_folders.h"
#include "recorder/recorder_service.h"
#include "recorder/session_metadata.h"

namespace pavix::app {
namespace {

using std::filesystem::path;

std::expected<json::Value, CommandError> recording_settings(RecorderService& service, std::string_view session_id) {
    library::FileSystem& fs = library::default_file_system();
    std::scoped_lock lock(service.core->mutex);
    const path folder = PAVIX_TRY(resolve_session_folder(service.core->inner, service.user.get(), session_id, fs));
    const auto session = read_session_json(folder / "session.json", fs);
    if (!session) return json::Value(nullptr);
    const auto settings = stored_recording_settings(*session);
    return settings ? json::to_value(*settings) : json::Value(nullptr);
}

}  // namespace

void recorder_get_recording_settings(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    const auto session_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "sessionId"));
    respond_value(call.responder, recording_settings(service, session_id));
}

}  // namespace pavix::app
