#include "recorder/commands/session_folders.h"

#include <limits>

#include "pavix/json/parse.h"
#include "pavix/json/write.h"
#include "pavix/library/fs/atomic_write.h"
#include "pavix/library/schema/field_checks.h"
#include "recorder/commands/frame.h"
#include "recorder/set_up.h"

namespace pavix::app {

using std::filesystem::path;

std::expected<path, CommandError> recordings_folder(UserCell* user) {
    const std::optional<path> app_data = user ? library_app_folder(*user) : std::nullopt;
    if (!app_data) return std::unexpected(CommandError{"notReady", "The recorder is not initialized."});
    return *app_data / "recordings";
}

std::expected<path, CommandError> resolve_session_folder(const RecorderInner& inner, UserCell* user,
                                                         std::string_view session_id, library::FileSystem& fs) {
    if (!library::is_valid_id(session_id))
        return std::unexpected(CommandError{"invalidSession", "The recording id is invalid."});
    if (inner.session && inner.session->id == session_id) return inner.session->folder;
    const path folder = PAVIX_TRY(recordings_folder(user)) / std::string(session_id);
    if (auto found = fs.metadata(folder); found && found->kind == library::FileKind::folder) return folder;
    return std::unexpected(CommandError{"sessionNotFound", "The recording session was not found."});
}

std::expected<path, CommandError> refuse_while_recording(const RecorderInner& inner, UserCell* user,
                                                         std::string_view session_id, library::FileSystem& fs) {
    if (!inner.state_machine.lock()->state.is<capture::RecordingState::Idle>())
        return std::unexpected(
            CommandError{"stillRecording", "Wait for recording to finish before editing the guide."});
    return resolve_session_folder(inner, user, session_id, fs);
}

path session_temporary_path(const path& target, std::string_view unique) {
    path temporary = target;
    temporary.replace_extension(std::string(unique) + ".tmp");
    return temporary;
}

std::expected<void, CommandError> write_session_json_atomically(const path& target, const json::Value& value,
                                                                library::FileSystem& fs) {
    const std::string text = json::to_json_pretty(value);
    const path temporary = session_temporary_path(target, recorder_unique_value());
    auto file = fs.create_new(temporary);
    if (!file) return std::unexpected(io_error_to_command_error(file.error()));
    auto written = library::write_all_bytes(**file, library::bytes_of(text));
    if (written) written = (*file)->sync();
    if (written) written = (*file)->close();
    file->reset();
    if (written) written = fs.rename_replace(temporary, target);
    if (!written) {
        (void)fs.remove_file(temporary);
        return std::unexpected(io_error_to_command_error(written.error()));
    }
    return {};
}

std::expected<json::Value, CommandError> read_session_json(const path& file, library::FileSystem& fs) {
    // The largest limit the facade takes: session files are read whole.
    auto text = fs.read_file(file, std::numeric_limits<std::uint64_t>::max() - 1);
    if (!text) return std::unexpected(io_error_to_command_error(text.error()));
    auto value = json::parse_json_value(*text);
    if (!value) return std::unexpected(json_error_to_command_error(value.error()));
    return std::move(*value);
}

std::optional<std::string> validate_id_text(const std::optional<std::string>& text) {
    if (text && library::is_valid_id(*text)) return text;
    return std::nullopt;
}

}  // namespace pavix::app
