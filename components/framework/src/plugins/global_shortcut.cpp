#include "pavix/framework/plugins/global_shortcut.h"

#include <fmt/format.h>

#include <algorithm>

#include "pavix/base/ascii.h"
#include "pavix/framework/app.h"

namespace pavix::framework {
namespace {

std::optional<Modifier> modifier_named(std::string_view name) {
    if (name == "ctrl" || name == "control") return Modifier::ctrl;
    if (name == "alt" || name == "option") return Modifier::alt;
    if (name == "shift") return Modifier::shift;
    if (name == "super" || name == "meta" || name == "win" || name == "cmd" || name == "command")
        return Modifier::super;
    return std::nullopt;
}

std::optional<std::string> key_named(std::string_view name) {
    if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9')))
        return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        int number = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + (c - '0');
        }
        if (number >= 1 && number <= 24 && name[1] != '0') return fmt::format("F{}", number);
        return std::nullopt;
    }
    static constexpr std::pair<std::string_view, std::string_view> named[] = {
        {"space", "Space"},
        {"enter", "Enter"},
        {"tab", "Tab"},
        {"escape", "Escape"},
        {"esc", "Escape"},
        {"backspace", "Backspace"},
        {"delete", "Delete"},
        {"insert", "Insert"},
        {"home", "Home"},
        {"end", "End"},
        {"pageup", "PageUp"},
        {"pagedown", "PageDown"},
        {"up", "Up"},
        {"down", "Down"},
        {"left", "Left"},
        {"right", "Right"},
        {"printscreen", "PrintScreen"},
    };
    for (const auto& [alias, key] : named)
        if (name == alias) return std::string(key);
    return std::nullopt;
}

}  // namespace

std::string Shortcut::to_string() const {
    std::string text;
    for (auto [bit, name] : {std::pair{Modifier::ctrl, "ctrl+"}, std::pair{Modifier::alt, "alt+"},
                             std::pair{Modifier::shift, "shift+"}, std::pair{Modifier::super, "super+"}})
        if (modifiers & static_cast<std::uint8_t>(bit)) text += name;
    return text + base::to_ascii_lower(key);
}

std::expected<Shortcut, std::string> parse_accelerator(std::string_view text) {
    Shortcut shortcut;
    bool have_key = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto plus = text.find('+', start);
        const std::string part =
            base::to_ascii_lower(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
        if (part.empty()) return std::unexpected("The shortcut has an empty part.");
        if (have_key) return std::unexpected("The shortcut has more than one key.");
        if (auto modifier = modifier_named(part)) {
            const auto bit = static_cast<std::uint8_t>(*modifier);
            if (shortcut.modifiers & bit) return std::unexpected(fmt::format("The shortcut repeats {}.", part));
            shortcut.modifiers |= bit;
        } else if (auto key = key_named(part)) {
            shortcut.key = *key;
            have_key = true;
        } else {
            return std::unexpected(fmt::format("The shortcut's part {} is no key.", part));
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    if (!have_key) return std::unexpected("The shortcut has no key.");
    return shortcut;
}

std::expected<void, std::string> GlobalShortcutPlugin::initialize(App& app) {
    app_ = &app;
    return {};
}

std::expected<std::uint32_t, std::string> GlobalShortcutPlugin::register_shortcut(const Shortcut& shortcut) {
    std::scoped_lock lock(mutex_);
    for (const auto& [id, held] : registered_)
        if (held == shortcut) return std::unexpected(fmt::format("{} is registered already.", shortcut.to_string()));
    const std::uint32_t id = next_id_++;
    if (registrar_ && !registrar_(id, shortcut, true))
        return std::unexpected(fmt::format("{} is held by another program.", shortcut.to_string()));
    registered_.emplace(id, shortcut);
    return id;
}

void GlobalShortcutPlugin::unregister(std::uint32_t id) {
    std::scoped_lock lock(mutex_);
    auto found = registered_.find(id);
    if (found == registered_.end()) return;
    if (registrar_) registrar_(id, found->second, false);
    registered_.erase(found);
}

void GlobalShortcutPlugin::unregister_all() {
    std::scoped_lock lock(mutex_);
    if (registrar_)
        for (const auto& [id, shortcut] : registered_) registrar_(id, shortcut, false);
    registered_.clear();
}

bool GlobalShortcutPlugin::is_registered(const Shortcut& shortcut) const {
    std::scoped_lock lock(mutex_);
    return std::ranges::any_of(registered_, [&](const auto& entry) { return entry.second == shortcut; });
}

void GlobalShortcutPlugin::deliver(std::uint32_t id, ShortcutState state) {
    {
        std::scoped_lock lock(mutex_);
        if (!registered_.contains(id)) return;
    }
    if (app_ && handler_) app_->run_on_main([this, id, state] { handler_(*app_, id, state); });
}

}  // namespace pavix::framework
