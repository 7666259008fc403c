#include "context/context.h"

#include "context/embedded_assets.h"

namespace pavix::app {
namespace {

// The update service's settings. The key is the public half of the maker's
// minisign key pair; the endpoint's host is the maker's update server.
constexpr std::string_view kUpdaterSettings = R"({
  "endpoints": ["https://updates.zuvrak.example/update/release.json"],
  "pubkey": "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQTU0NTQyOUIyRjVGNEZBQwpSV1NzVDE4dm0wSkZwY001dURSL1pRMXNkVSs0SE84VGJ5Nk5Bd2J5NFlkenFqRXluMUtuQ0ZmVwo=",
  "requireSignedVersion": true,
  "windows": {"installMode": "passive"}
})";

// The three window entries. The application opens each itself at setup.
framework::WindowConfig main_window() {
    return {.label = "main",
            .url = "index.html",
            .title = "Pavix by Zuvrak",
            .width = 1040,
            .height = 680,
            .min_width = 800,
            .min_height = 560,
            .resizable = true,
            .visible = true,
            .decorations = true,
            .transparent = false,
            .always_on_top = false,
            .skip_taskbar = false,
            .shadow = true,
            .zoom_hotkeys_enabled = true};
}

framework::WindowConfig recorder_bar() {
    return {.label = "recorder-bar",
            .url = "index.html?recorder-bar",
            .title = "Pavix recorder",
            .width = 440,
            .height = 64,
            .resizable = false,
            .visible = false,
            .decorations = false,
            .transparent = true,
            .always_on_top = true,
            .skip_taskbar = true,
            .shadow = false,
            .zoom_hotkeys_enabled = false};
}

framework::WindowConfig shortcut_popup() {
    return {.label = "shortcut-popup",
            .url = "index.html?shortcut-popup",
            .title = "Add a shortcut step",
            .width = 440,
            .height = 250,
            .min_width = 430,
            .min_height = 250,
            .max_height = 250,
            .resizable = false,
            .visible = false,
            .decorations = false,
            .transparent = false,
            .always_on_top = true,
            .skip_taskbar = true,
            .shadow = true,
            .zoom_hotkeys_enabled = false};
}

}  // namespace

framework::AppConfig application_config() {
    framework::AppConfig config;
    config.identifier = "com.zuvrak.pavix";
    config.package = {
        .product_name = "Pavix",
        .program_name = "zuvrak-pavix",
        .version = "1.0.2",
        .description = "Zuvrak Pavix: record a task click by click and turn it into a branded guide",
        .authors = "Zuvrak",
        .crate_name = "zuvrak_pavix",
    };
    config.windows = {main_window(), recorder_bar(), shortcut_popup()};
    config.security = {std::string(kContentSecurityPolicy), std::string(kDevContentSecurityPolicy)};
    config.build = {"http://localhost:1420/", "../dist"};
    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico",
                           "icons/icon.png"};
    config.updater_json = std::string(kUpdaterSettings);
    return config;
}

std::expected<framework::Context, std::string> generate_context() {
    framework::Context context;
    context.config = application_config();
    context.assets = embedded_assets();
    context.permissions = command_permissions();
    return context;
}

}  // namespace pavix::app
