#pragma once
// The file steps at which the journal's crash helper can be told to kill
// itself: just after a file was created, halfway through writing it, after it
// was flushed, after it was renamed into place, and after its folder was
// flushed.

#include <array>
#include <optional>
#include <string_view>

namespace pavix::app::crash {

enum class FileStep { created, half_written, flushed, renamed, folder_flushed };

inline constexpr std::array<std::string_view, 5> kFileStepNames{"created", "half-written", "flushed", "renamed",
                                                                "folder-flushed"};

[[nodiscard]] inline std::string_view step_name(FileStep step) { return kFileStepNames[static_cast<int>(step)]; }

[[nodiscard]] inline std::optional<FileStep> step_named(std::string_view name) {
    for (std::size_t i = 0; i < kFileStepNames.size(); ++i)
        if (kFileStepNames[i] == name) return static_cast<FileStep>(i);
    return std::nullopt;
}

}  // namespace pavix::app::crash
