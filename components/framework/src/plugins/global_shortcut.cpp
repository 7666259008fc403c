#include "pavix/framework/plugins/global_shortcut.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "pavix/base/ascii.h"
#include "pavix/framework/app.h"
#include "pavix/platform/system_hotkeys.h"
#include "pavix/platform/win32/hotkeys.h"

namespace pavix::framework {
namespace {

struct NamedKey {
    std::string_view alias;
    std::string_view name;
    std::uint16_t virtual_key;
};

constexpr NamedKey kNamedKeys[] = {
    {"space", "Space", 0x20},
    {"enter", "Enter", 0x0D},
    {"tab", "Tab", 0x09},
    {"escape", "Escape", 0x1B},
    {"esc", "Escape", 0x1B},
    {"backspace", "Backspace", 0x08},
    {"delete", "Delete", 0x2E},
    {"insert", "Insert", 0x2D},
    {"home", "Home", 0x24},
    {"end", "End", 0x23},
    {"pageup", "PageUp", 0x21},
    {"pagedown", "PageDown", 0x22},
    {"up", "Up", 0x26},
    {"down", "Down", 0x28},
    {"left", "Left", 0x25},
    {"right", "Right", 0x27},
    {"printscreen", "PrintScreen", 0x2C},
};

constexpr std::uint16_t kVirtualKeyF1 = 0x70;

std::optional<Modifier> modifier_named(std::string_view name) {
    if (name == "ctrl" || name == "control") return Modifier::ctrl;
    if (name == "alt" || name == "option") return Modifier::alt;
    if (name == "shift") return Modifier::shift;
    if (name == "super" || name == "meta" || name == "win" || name == "cmd" || name == "command")
        return Modifier::super;
    return std::nullopt;
}

// The key's name and virtual-key code, from its lower-case text.
std::optional<std::pair<std::string, std::uint16_t>> key_named(std::string_view name) {
    if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9'))) {
        const char upper = static_cast<char>(name[0] >= 'a' ? name[0] - 'a' + 'A' : name[0]);
        return std::pair{std::string(1, upper), static_cast<std::uint16_t>(upper)};
    }
    if (name.size() >= 2 && name[0] == 'f') {
        // Any number of digits, leading zeros included; the count stops
        // growing once it is past the last function key.
        unsigned number = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            number = std::min(number * 10 + static_cast<unsigned>(c - '0'), 100u);
        }
        if (number < 1 || number > 24) return std::nullopt;
        return std::pair{fmt::format("F{}", number), static_cast<std::uint16_t>(kVirtualKeyF1 + number - 1)};
    }
    for (const auto& named : kNamedKeys)
        if (name == named.alias) return std::pair{std::string(named.name), named.virtual_key};
    return std::nullopt;
}

constexpr std::pair<Modifier, std::uint32_t> kSystemModifiers[] = {
    {Modifier::ctrl, win32::MOD_CONTROL},
    {Modifier::alt, win32::MOD_ALT},
    {Modifier::shift, win32::MOD_SHIFT},
    {Modifier::super, win32::MOD_WIN},
};

// System-wide hotkeys through the platform facade, on a message-only window
// of the event-loop thread.
class PlatformSystem final : public GlobalShortcutPlugin::System {
public:
    explicit PlatformSystem(std::unique_ptr<platform::SystemHotkeys> hotkeys) : hotkeys_(std::move(hotkeys)) {}

    std::expected<void, std::string> add(const Shortcut& shortcut) override {
        return hotkeys_->add(combination_of(shortcut));
    }
    std::expected<void, std::string> remove(const Shortcut& shortcut) override {
        return hotkeys_->remove(combination_of(shortcut));
    }

    static platform::HotkeyCombination combination_of(const Shortcut& shortcut) {
        platform::HotkeyCombination combination{0, shortcut.virtual_key};
        for (const auto& [modifier, bit] : kSystemModifiers)
            if (shortcut.modifiers & static_cast<std::uint8_t>(modifier)) combination.modifiers |= bit;
        return combination;
    }

    static std::uint32_t id_of(platform::HotkeyCombination combination) {
        Shortcut shortcut;
        for (const auto& [modifier, bit] : kSystemModifiers)
            if (combination.modifiers & bit) shortcut.modifiers |= static_cast<std::uint8_t>(modifier);
        shortcut.virtual_key = static_cast<std::uint16_t>(combination.virtual_key);
        return shortcut.id();
    }

private:
    std::unique_ptr<platform::SystemHotkeys> hotkeys_;
};

std::expected<std::unique_ptr<GlobalShortcutPlugin::System>, std::string> make_platform_system(
    GlobalShortcutPlugin& plugin) {
    auto hotkeys = platform::SystemHotkeys::create([&plugin](platform::HotkeyCombination combination) {
        plugin.deliver(PlatformSystem::id_of(combination), ShortcutState::pressed);
    });
    if (!hotkeys) return std::unexpected(hotkeys.error());
    return std::make_unique<PlatformSystem>(std::move(*hotkeys));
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
            shortcut.key = std::move(key->first);
            shortcut.virtual_key = key->second;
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

GlobalShortcutPlugin::~GlobalShortcutPlugin() = default;

std::expected<void, std::string> GlobalShortcutPlugin::initialize(App& app) {
    app_ = &app;
    auto system = make_system_ ? make_system_(*this) : make_platform_system(*this);
    if (!system) return std::unexpected(system.error());
    system_ = std::move(*system);
    return {};
}

std::expected<void, std::string> GlobalShortcutPlugin::register_shortcut(const Shortcut& shortcut) {
    std::expected<void, std::string> result;
    const auto work = [&] {
        std::scoped_lock lock(mutex_);
        if (registered_.contains(shortcut.id())) {
            result = std::unexpected(fmt::format("{} is registered already.", shortcut.to_string()));
            return;
        }
        result = system_ ? system_->add(shortcut)
                         : std::expected<void, std::string>(std::unexpected("The plugin is not initialised."));
        if (result) registered_.emplace(shortcut.id(), shortcut);
    };
    if (app_)
        app_->run_on_main_and_wait(work);
    else
        work();
    return result;
}

std::expected<void, std::string> GlobalShortcutPlugin::unregister_shortcut(const Shortcut& shortcut) {
    std::expected<void, std::string> result;
    const auto work = [&] {
        std::scoped_lock lock(mutex_);
        if (!registered_.contains(shortcut.id())) {
            result = std::unexpected(fmt::format("{} is not registered.", shortcut.to_string()));
            return;
        }
        result = system_ ? system_->remove(shortcut)
                         : std::expected<void, std::string>(std::unexpected("The plugin is not initialised."));
        if (result) registered_.erase(shortcut.id());
    };
    if (app_)
        app_->run_on_main_and_wait(work);
    else
        work();
    return result;
}

bool GlobalShortcutPlugin::is_registered(const Shortcut& shortcut) const {
    std::scoped_lock lock(mutex_);
    return registered_.contains(shortcut.id());
}

void GlobalShortcutPlugin::deliver(std::uint32_t id, ShortcutState state) {
    {
        std::scoped_lock lock(mutex_);
        if (!registered_.contains(id)) return;
    }
    if (!app_ || !handler_) return;
    if (app_->on_main_thread())
        handler_(*app_, id, state);
    else
        app_->run_on_main([this, id, state] { handler_(*app_, id, state); });
}

}  // namespace pavix::framework
