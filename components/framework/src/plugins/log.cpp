#include "pavix/framework/plugins/log.h"

#include <fcntl.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <mutex>

#include "pavix/framework/app.h"

namespace pavix::framework {
namespace {

// The level as the log file names it: only ERROR, WARN and INFO are written,
// so the lower levels share INFO's spelling should a caller lower the level.
class LevelFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        std::string_view text = "INFO";
        if (msg.level >= spdlog::level::err)
            text = "ERROR";
        else if (msg.level == spdlog::level::warn)
            text = "WARN";
        dest.append(text.data(), text.data() + text.size());
    }
    [[nodiscard]] std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<LevelFlag>();
    }
};

std::mutex g_mutex;
spdlog::sink_ptr g_sink;  // guarded by g_mutex
spdlog::level::level_enum g_level = spdlog::level::info;

}  // namespace

std::expected<void, std::string> start_file_log(const LogSettings& settings) {
    spdlog::sink_ptr sink;
    try {
        std::filesystem::create_directories(settings.folder);
        // Each log file, the live one and each after a rotation, is closed
        // on exec: no program the back end starts holds it.
        spdlog::file_event_handlers handlers;
        handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) {
            ::fcntl(::fileno(file), F_SETFD, FD_CLOEXEC);
        };
        sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            (settings.folder / (settings.file_stem + ".log")).string(), settings.max_file_size,
            settings.max_rotated_files, false, handlers);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
    formatter->add_flag<LevelFlag>('*').set_pattern("[%Y-%m-%d][%H:%M:%S][%*][%n] %v");
    sink->set_formatter(std::move(formatter));
    std::scoped_lock lock(g_mutex);
    g_sink = sink;
    g_level = settings.level;
    spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& existing) {
        existing->sinks() = {sink};
        existing->set_level(settings.level);
    });
    return {};
}

void stop_file_log() {
    std::scoped_lock lock(g_mutex);
    g_sink.reset();
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& existing) { existing->sinks().clear(); });
}

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
    std::scoped_lock lock(g_mutex);
    const std::string name(target);
    if (auto existing = spdlog::get(name)) return existing;
    auto created = g_sink ? std::make_shared<spdlog::logger>(name, g_sink) : std::make_shared<spdlog::logger>(name);
    created->set_level(g_level);
    created->flush_on(spdlog::level::info);
    spdlog::register_logger(created);
    return created;
}

std::expected<void, std::string> LogPlugin::initialize(App& app) {
    if (settings_.folder.empty()) settings_.folder = app.paths().log;
    const OwnFolder own = own_folder_at(app.paths(), settings_.folder);
    if (auto made = make_own_folder(own); !made) return std::unexpected(made.error());
    auto started = start_file_log(settings_);
    if (!started)
        return std::unexpected(
            unopened_file_text(own, settings_.folder / (settings_.file_stem + ".log"), started.error()));
    // Lines logged without a target go under the application's identifier.
    spdlog::set_default_logger(
        logger(app.config().package.crate_name.empty() ? "app" : app.config().package.crate_name));
    return {};
}

}  // namespace pavix::framework
