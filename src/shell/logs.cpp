#include "shell/logs.h"

#include "pavix/framework/plugins/log.h"

namespace pavix::app {
namespace {

using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

Ticks ticks_of(std::chrono::system_clock::time_point t) { return std::chrono::floor<Ticks>(t.time_since_epoch()); }

}  // namespace

std::size_t remove_old_log_files(const std::filesystem::path& folder, std::chrono::system_clock::time_point now,
                                 library::FileSystem& fs) {
    auto listing = fs.list_folder(folder);
    if (!listing) return 0;
    const Ticks now_ticks = ticks_of(now);
    std::size_t removed = 0;
    for (const auto& entry : *listing) {
        if (!entry || entry->kind == library::FileKind::folder || entry->kind == library::FileKind::symlink) continue;
        const Ticks written = ticks_of(entry->modified);
        if (written > now_ticks) continue;
        if (now_ticks - written <= std::chrono::duration_cast<Ticks>(kLogKeepTime)) continue;
        if (fs.remove_file(folder / entry->name)) ++removed;
    }
    if (removed > 0)
        framework::logger("zuvrak_pavix_lib::logs")->info("removed {} log file(s) older than 30 days", removed);
    return removed;
}

}  // namespace pavix::app
