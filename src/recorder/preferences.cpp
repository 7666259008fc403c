#include "recorder/preferences.h"

#include "pavix/base/utf.h"
#include "pavix/library/util/windows_path.h"
#include "pavix/text/unicode.h"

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

}  // namespace pavix::app
