#pragma once
// Global shortcuts. The plugin keeps the registered combinations; the
// platform layer registers them with the system through the Registrar and
// reports each press and release through deliver().

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "pavix/framework/plugin.h"

namespace pavix::framework {

enum class Modifier : std::uint8_t { none = 0, ctrl = 1, alt = 2, shift = 4, super = 8 };

struct Shortcut {
    std::uint8_t modifiers = 0;  // Modifier bits
    std::string key;             // "N", "5", "F7", "Space", …
    bool operator==(const Shortcut&) const = default;
    // "ctrl+alt+shift+n" form, modifiers in that order, key in lower case.
    [[nodiscard]] std::string to_string() const;
};

// Reads "Ctrl+Alt+N", "control+shift+f5", "super+space": modifiers and one key
// joined by "+", any case. Fails with a sentence for an empty or unknown part,
// a repeated modifier or a missing key.
[[nodiscard]] std::expected<Shortcut, std::string> parse_accelerator(std::string_view text);

enum class ShortcutState { pressed, released };

class GlobalShortcutPlugin final : public Plugin {
public:
    using Handler = std::function<void(App&, std::uint32_t id, ShortcutState)>;
    // Registers with the system; answers false when another program holds the
    // combination. Without one every registration succeeds here.
    using Registrar = std::function<bool(std::uint32_t id, const Shortcut&, bool add)>;

    explicit GlobalShortcutPlugin(Handler handler, Registrar registrar = nullptr)
        : handler_(std::move(handler)), registrar_(std::move(registrar)) {}
    [[nodiscard]] std::string_view name() const override { return "global-shortcut"; }
    std::expected<void, std::string> initialize(App& app) override;

    // Answers the id of the registration. Fails when the combination is taken.
    std::expected<std::uint32_t, std::string> register_shortcut(const Shortcut& shortcut);
    void unregister(std::uint32_t id);
    void unregister_all();
    [[nodiscard]] bool is_registered(const Shortcut& shortcut) const;

    // From the platform layer, on any thread: the handler runs on the event loop.
    void deliver(std::uint32_t id, ShortcutState state);

private:
    App* app_ = nullptr;
    Handler handler_;
    Registrar registrar_;
    mutable std::mutex mutex_;
    std::map<std::uint32_t, Shortcut> registered_;
    std::uint32_t next_id_ = 1;
};

}  // namespace pavix::framework
