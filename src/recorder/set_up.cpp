#include "recorder/set_up.h"

#include <fmt/format.h>
#include <unistd.h>

#include <limits>

#include "pavix/framework/app.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/json/parse.h"
#include "pavix/json/write.h"
#include "pavix/library/fs/durable_write.h"
#include "pavix/library/util/library_marker.h"
#include "pavix/library/util/windows_path.h"
#include "recorder/preferences.h"
#include "recorder/recorder_service.h"
#include "system/app_folder.h"

namespace pavix::app {
namespace {

constexpr std::string_view kPreferencesTarget = "zuvrak_pavix_lib::recorder::preferences";
constexpr std::string_view kRecordingTarget = "zuvrak_pavix_lib::recorder::recording";
constexpr std::string_view kLibTarget = "zuvrak_pavix_lib";

using std::filesystem::path;

std::expected<path, std::string> default_library_folder() {
    if (auto portable = portable_data_folder()) return *portable / "Guides";
    auto documents = known_folder(win32::FOLDERID_Documents);
    if (!documents) documents = profile_subfolder("Documents");
    if (!documents) return std::unexpected(std::string("unknown path"));
    return *documents / "Pavix";
}

// The two members of "recorder-settings.json"; empty texts where missing.
RecorderPreferences read_preferences_file(const path& file) {
    RecorderPreferences read;
    auto bytes = library::default_file_system().read_file(file, std::numeric_limits<std::uint64_t>::max() - 1);
    if (!bytes) {
        if (bytes.error().kind() != library::IoErrorKind::not_found)
            framework::logger(kPreferencesTarget)
                ->error("Recording settings could not be read; using defaults: {}", bytes.error().text());
        return read;
    }
    auto value = json::parse_json_value(*bytes);
    if (!value) {
        framework::logger(kPreferencesTarget)
            ->error("Recording settings are unreadable; using defaults: {}", value.error().to_string());
        return read;
    }
    if (const json::Value* name = value->find("displayName"); name && name->as_string())
        read.display_name = *name->as_string();
    if (const json::Value* folder = value->find("libraryFolder"); folder && folder->as_string())
        read.library_folder = *folder->as_string();
    return read;
}

// Each of the two preferences falls back on its own: a refused name does
// not cost a good folder, nor the other way round.
RecorderPreferences usable_preferences(const RecorderPreferences& read, const path& default_folder) {
    RecorderPreferences usable;
    if (auto name = validated_display_name(read.display_name)) {
        usable.display_name = std::move(*name);
    } else {
        framework::logger(kPreferencesTarget)
            ->warn("the display name in the recording settings is longer than {} characters; using none",
                   kLongestDisplayName);
    }
    if (read.library_folder.empty()) {
        usable.library_folder = default_folder.string();
    } else if (library::is_local_absolute_folder(read.library_folder)) {
        usable.library_folder = read.library_folder;
    } else {
        usable.library_folder = default_folder.string();
        framework::logger(kPreferencesTarget)
            ->warn("the library folder {} in the recording settings is not an absolute local folder; using {}",
                   read.library_folder, usable.library_folder);
    }
    return usable;
}

struct SetUp {
    path library_folder;
    std::string display_name;
    path app_data;
};

std::expected<SetUp, std::string> work_out(framework::App& app) {
    auto app_data = app_data_folder(app);
    if (!app_data) return std::unexpected(std::string("Windows did not provide an app-data folder"));
    auto default_folder = default_library_folder();
    if (!default_folder) return std::unexpected(default_folder.error());
    const RecorderPreferences preferences =
        usable_preferences(read_preferences_file(*app_data / kRecorderSettingsFile), *default_folder);
    if (auto made = library::default_file_system().create_folder_all(*app_data / "recordings"); !made)
        return std::unexpected(made.error().text());
    path library_folder(preferences.library_folder);
    if (auto prepared = prepare_default_library_folder(library_folder); !prepared) {
        framework::logger(kRecordingTarget)
            ->error("The library folder {} is unavailable ({}); using {} for now.", library_folder.string(),
                    prepared.error(), default_folder->string());
        library_folder = *default_folder;
        if (auto fallback = prepare_default_library_folder(library_folder); !fallback)
            return std::unexpected(fallback.error());
    }
    return SetUp{std::move(library_folder), preferences.display_name, std::move(*app_data)};
}

}  // namespace

void set_up_recorder(framework::App& app) {
    RecorderService* service = app.try_state<RecorderService>();
    if (!service || !service->user) {
        framework::logger(kLibTarget)->error("The recorder could not be set up: {}", "the recorder is not managed");
        return;
    }
    // Held for the whole set-up, file work included, in the recorder's order.
    std::scoped_lock core_lock(service->core->mutex);
    std::scoped_lock user_lock(service->user->mutex);
    if (service->user->record.app_data_folder) return;
    auto set_up = work_out(app);
    if (!set_up) {
        framework::logger(kLibTarget)->error("The recorder could not be set up: {}", set_up.error());
        return;
    }
    service->core->inner.library_folder = std::move(set_up->library_folder);
    service->user->record.display_name = std::move(set_up->display_name);
    service->user->record.app_data_folder = std::move(set_up->app_data);
}

std::expected<void, std::string> prepare_default_library_folder(const path& folder) {
    if (auto made = library::default_file_system().create_folder_all(folder / "guides"); !made)
        return std::unexpected(made.error().text());
    return write_default_library_marker(folder);
}

std::expected<void, std::string> write_default_library_marker(const path& folder) {
    const path marker = library::library_marker_path(folder);
    if (library::default_file_system().metadata(marker)) return {};
    const std::string text = json::to_json_pretty(library::library_marker_value(recorder_unique_value(), "Pavix"));
    if (auto written = library::write_new_file_durably(marker, library::bytes_of(text)); !written)
        return std::unexpected(written.error().text());
    return {};
}

std::string default_library_marker_id(std::chrono::system_clock::time_point now, std::uint32_t process_id) {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    const auto ticks = std::chrono::floor<Ticks>(now.time_since_epoch()).count();
    unsigned __int128 nanos = ticks > 0 ? static_cast<unsigned __int128>(ticks) * 100 : 0;
    nanos ^= process_id;
    return fmt::format("{:016x}{:016x}", static_cast<std::uint64_t>(nanos >> 64), static_cast<std::uint64_t>(nanos));
}

std::string recorder_unique_value() {
    return default_library_marker_id(std::chrono::system_clock::now(), static_cast<std::uint32_t>(::getpid()));
}

}  // namespace pavix::app
