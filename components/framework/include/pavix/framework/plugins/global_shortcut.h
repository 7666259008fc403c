#pragma once
// Global shortcuts: combinations registered system-wide, whichever program
// has the keyboard focus. Each combination carries an id derived from the
// combination itself, known at parse time before anything is registered, so
// the application can tell presses apart and compare combinations by id.
// Registering and unregistering run on the event-loop thread (a caller on
// another thread waits for the answer); the plugin keeps the combinations it
// registered and passes their presses to its handler on the event-loop
// thread.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "pavix/framework/plugin.h"

namespace pavix::framework {

enum class Modifier : std::uint8_t { none = 0, ctrl = 1, alt = 2, shift = 4, super = 8 };

struct Shortcut {
    std::uint8_t modifiers = 0;     // Modifier bits
    std::uint16_t virtual_key = 0;  // the key's Windows virtual-key code
    std::string key;                // its name: "N", "5", "F7", "Space", …
    bool operator==(const Shortcut&) const = default;
    // Equal for equal combinations, whatever text they were read from.
    [[nodiscard]] std::uint32_t id() const noexcept {
        return static_cast<std::uint32_t>(modifiers) << 16 | virtual_key;
    }
    // "ctrl+alt+shift+n" form, modifiers in that order, key in lower case.
    [[nodiscard]] std::string to_string() const;
};

// Reads "Ctrl+Alt+N", "control+shift+f5", "super+space": modifiers and one key
// joined by "+", any case. Keys are a letter, a digit, "f" with the number 1
// to 24 (leading zeros allowed: "f05" is F5) or a named key. Fails with a
// sentence for an empty or unknown part, a repeated modifier or a missing key.
[[nodiscard]] std::expected<Shortcut, std::string> parse_accelerator(std::string_view text);

enum class ShortcutState { pressed, released };

class GlobalShortcutPlugin final : public Plugin {
public:
    using Handler = std::function<void(App&, std::uint32_t id, ShortcutState)>;

    // The operating system's side. Called on the event-loop thread only; it
    // reports presses through deliver().
    class System {
    public:
        virtual ~System() = default;
        // Fail with a sentence, among others when another program holds the combination.
        virtual std::expected<void, std::string> add(const Shortcut& shortcut) = 0;
        virtual std::expected<void, std::string> remove(const Shortcut& shortcut) = 0;
    };
    // Makes the system side on the event-loop thread while the plugin is
    // initialised.
    using SystemFactory = std::function<std::expected<std::unique_ptr<System>, std::string>(GlobalShortcutPlugin&)>;

    // Without a factory, the platform's system-wide hotkeys.
    explicit GlobalShortcutPlugin(Handler handler, SystemFactory make_system = nullptr)
        : handler_(std::move(handler)), make_system_(std::move(make_system)) {}
    ~GlobalShortcutPlugin() override;
    [[nodiscard]] std::string_view name() const override { return "global-shortcut"; }
    // Fails when the system side cannot be made.
    std::expected<void, std::string> initialize(App& app) override;

    // Fails when this plugin holds the combination already, or with the
    // system's refusal; the plugin then holds nothing new.
    std::expected<void, std::string> register_shortcut(const Shortcut& shortcut);
    // Fails when the plugin does not hold the combination, or with the
    // system's refusal; the plugin then still holds it.
    std::expected<void, std::string> unregister_shortcut(const Shortcut& shortcut);
    [[nodiscard]] bool is_registered(const Shortcut& shortcut) const;

    // A press or release of a combination, from the system side (on any
    // thread): the handler runs on the event loop, for registered ids only.
    void deliver(std::uint32_t id, ShortcutState state);

private:
    App* app_ = nullptr;
    Handler handler_;
    SystemFactory make_system_;
    std::unique_ptr<System> system_;
    mutable std::mutex mutex_;  // guards registered_
    std::map<std::uint32_t, Shortcut> registered_;
};

}  // namespace pavix::framework
