#include "recorder/commands/screenshots.h"

#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "library/pictures.h"
#include "pavix/base/ascii.h"
#include "pavix/json/value.h"
#include "pavix/library/schema/field_checks.h"
#include "recorder/commands/frame.h"
#include "recorder/commands/session_folders.h"
#include "recorder/recorder_service.h"

namespace pavix::app {
namespace {

using std::filesystem::path;

// An entry of that name that is not a folder, links followed.
bool holds_picture(const path& file, library::FileSystem& fs) {
    auto found = fs.metadata(file);
    return found && found->kind != library::FileKind::folder;
}

std::expected<json::Value, CommandError> load_image(RecorderService& service, std::string_view session_id,
                                                    std::string_view name) {
    if (!is_image_name(name) || !library::is_valid_id(session_id))
        return std::unexpected(CommandError{"invalidImage", "The image reference is invalid."});
    library::FileSystem& fs = library::default_file_system();
    std::scoped_lock lock(service.core->mutex);
    const RecorderInner& inner = service.core->inner;
    std::optional<path> found;
    if (auto folder = resolve_session_folder(inner, service.user.get(), session_id, fs);
        folder && holds_picture(*folder / "media" / std::string(name), fs))
        found = *folder / "media" / std::string(name);
    if (!found && inner.library_folder) {
        const path guide_picture =
            *inner.library_folder / "guides" / std::string(session_id) / "media" / std::string(name);
        if (holds_picture(guide_picture, fs)) found = guide_picture;
    }
    if (!found) return std::unexpected(CommandError{"imageNotFound", "The screenshot was not found."});
    auto bytes = fs.read_file(*found, std::numeric_limits<std::uint64_t>::max() - 1);
    if (!bytes) return std::unexpected(io_error_to_command_error(bytes.error()));
    return json::Value(webp_data_url(*bytes));
}

}  // namespace

bool is_image_name(std::string_view name) noexcept {
    const std::size_t point = name.rfind('.');
    if (point == std::string_view::npos) return false;
    return library::is_valid_id(name.substr(0, point)) && base::eq_ignore_ascii_case(name.substr(point + 1), "webp");
}

void recorder_load_image(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    const auto session_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "sessionId"));
    const auto name = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "name"));
    respond_value(call.responder, load_image(service, session_id, name));
}

}  // namespace pavix::app
