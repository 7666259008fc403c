#include "recorder/preferences.h"

#include "library/frame.h"
#include "pavix/base/try.h"
#include "pavix/base/utf.h"
#include "pavix/json/writer.h"
#include "pavix/library/fs/durable_write.h"
#include "pavix/library/util/windows_path.h"
#include "pavix/text/unicode.h"
#include "recorder/commands/frame.h"
#include "recorder/set_up.h"

namespace pavix::app {

std::optional<std::string> validated_display_name(std::string_view name) {
    const std::string_view trimmed = text::trim_white_space(name);
    if (base::count_scalars(trimmed) > kLongestDisplayName) return std::nullopt;
    return std::string(trimmed);
}

std::expected<RecorderPreferences, CommandError> validate_recorder_preferences(const RecorderPreferences& preferences) {
    auto name = validated_display_name(preferences.display_name);
    if (!name || !library::is_local_absolute_folder(preferences.library_folder))
        return std::unexpected(CommandError{
            "invalidPreferences", "Enter a name of up to 120 characters and an absolute local library folder."});
    return RecorderPreferences{std::move(*name), preferences.library_folder};
}

std::string recorder_preferences_json(const RecorderPreferences& preferences) {
    std::string out;
    json::Writer writer(out);
    writer.begin_object()
        .key("displayName")
        .string(preferences.display_name)
        .key("libraryFolder")
        .string(preferences.library_folder)
        .end_object();
    return out;
}

std::expected<RecorderPreferences, CommandError> save_recorder_preferences(RecorderService& recorder,
                                                                           const RecorderPreferences& preferences) {
    RecorderPreferences saved = PAVIX_TRY(validate_recorder_preferences(preferences));
    // Held to the end, so that no recording starts while the preferences change.
    std::scoped_lock core_lock(recorder.core->mutex);
    if (!recorder.core->inner.state_machine.lock()->state.is<capture::RecordingState::Idle>())
        return std::unexpected(
            CommandError{"recordingActive", "Save or discard the current recording before changing these settings."});
    const auto app_data = recorder.user ? library_app_folder(*recorder.user) : std::nullopt;
    if (!app_data) return std::unexpected(CommandError{"notReady", "The recorder is not initialized."});

    library::FileSystem& fs = library::default_file_system();
    const std::filesystem::path folder(saved.library_folder);
    if (auto made = fs.create_folder_all(folder / "guides"); !made)
        return std::unexpected(io_error_to_command_error(made.error()));
    if (auto marked = write_default_library_marker(folder); !marked)
        return std::unexpected(CommandError{"storageError", marked.error()});

    const std::string text = recorder_preferences_json(saved);
    const auto target = *app_data / kRecorderSettingsFile;
    const auto temporary = *app_data / ("recorder-settings-" + recorder_unique_value() + ".tmp");
    auto written = library::write_new_file_durably(temporary, library::bytes_of(text), fs);
    if (written) written = fs.rename_replace(temporary, target);
    if (!written) {
        (void)fs.remove_file(temporary);
        return std::unexpected(io_error_to_command_error(written.error()));
    }

    recorder.core->inner.library_folder = folder;
    if (recorder.user) set_user_display_name(*recorder.user, saved.display_name);
    return saved;
}

const json::Record<RecorderPreferences>& json_record(std::type_identity<RecorderPreferences>) {
    static const json::Record<RecorderPreferences> record(
        "RecorderPreferences", {
                                   json::member("displayName", &RecorderPreferences::display_name),
                                   json::member("libraryFolder", &RecorderPreferences::library_folder),
                               });
    return record;
}

void recorder_set_preferences(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    const auto preferences = PAVIX_READ_CALL(call, typed_arg<RecorderPreferences>(call, "preferences"));
    auto saved = save_recorder_preferences(service, preferences);
    if (!saved) return reject(call.responder, saved.error());
    call.responder.resolve(json::to_value(*saved));
}

void recorder_get_preferences(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    std::optional<RecorderPreferences> current;
    {
        std::scoped_lock lock(service.core->mutex);
        if (const auto& folder = service.core->inner.library_folder) {
            current = RecorderPreferences{.library_folder = folder->string()};
            if (service.user) current->display_name = current_author_name(*service.user);
        }
    }
    if (!current) return reject(call.responder, CommandError{"notReady", "The library folder is not initialized."});
    call.responder.resolve(json::to_value(*current));
}

LibraryService make_library_service(const RecorderService& recorder) {
    LibraryService service;
    service.user = recorder.user;
    service.library_folder = [core = recorder.core]() -> std::optional<std::filesystem::path> {
        std::scoped_lock lock(core->mutex);
        return core->inner.library_folder;
    };
    service.save_preferences =
        [recorder = recorder](const RecorderPreferences& preferences) mutable -> std::expected<void, CommandError> {
        PAVIX_TRY(save_recorder_preferences(recorder, preferences));
        return {};
    };
    return service;
}

}  // namespace pavix::app
