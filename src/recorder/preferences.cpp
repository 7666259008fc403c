#include "recorder/preferences.h"

#include "pavix/base/utf.h"
#include "pavix/text/unicode.h"

namespace pavix::app {
namespace {

bool is_drive_root(std::string_view text) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return text.size() >= 3 && letter(text[0]) && text[1] == ':' && (text[2] == '\\' || text[2] == '/');
}

}  // namespace

std::optional<std::string> validated_display_name(std::string_view name) {
    const std::string_view trimmed = text::trim_white_space(name);
    if (base::count_scalars(trimmed) > kLongestDisplayName) return std::nullopt;
    return std::string(trimmed);
}

bool is_local_absolute_folder(std::string_view folder) {
    if (is_drive_root(folder)) return true;
    // The verbatim form takes only backslashes after its prefix.
    if (folder.starts_with(R"(\\?\)")) {
        const std::string_view rest = folder.substr(4);
        return is_drive_root(rest) && rest[2] == '\\';
    }
#ifndef _WIN32
    if (folder.starts_with('/')) return true;
#endif
    return false;
}

std::expected<RecorderPreferences, CommandError> validate_recorder_preferences(const RecorderPreferences& preferences) {
    auto name = validated_display_name(preferences.display_name);
    if (!name || !is_local_absolute_folder(preferences.library_folder))
        return std::unexpected(CommandError{
            "invalidPreferences", "Enter a name of up to 120 characters and an absolute local library folder."});
    return RecorderPreferences{std::move(*name), preferences.library_folder};
}

}  // namespace pavix::app
