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

framework::WindowConfig main_window() {
    framework::WindowConfig w;
    w.label = "main";
    w.url = "index.html";
    w.title = "Pavix by Zuvrak";
    w.width = 1040;
    w.height = 680;
    w.min_width = 800;
    w.min_height = 560;
    w.resizable = true;
    w.visible = true;
    w.decorations = true;
    w.transparent = false;
    w.always_on_top = false;
    w.skip_taskbar = false;
    w.shadow = true;
    w.zoom_hotkeys_enabled = true;
    return w;
}

framework::WindowConfig recorder_bar() {
    framework::WindowConfig w;
    w.label = "recorder-bar";
    w.url = "index.html?recorder-bar";
    w.title = "Pavix recorder";
    w.width = 440;
    w.height = 64;
    w.resizable = false;
    w.visible = false;
    w.decorations = false;
    w.transparent = true;
    w.always_on_top = true;
    w.skip_taskbar = true;
    w.shadow = false;
    w.zoom_hotkeys_enabled = false;
    return w;
}

framework::WindowConfig shortcut_popup() {
    framework::WindowConfig w;
    w.label = "shortcut-popup";
    w.url = "index.html?shortcut-popup";
    w.title = "Add a shortcut step";
    w.width = 440;
    w.height = 250;
    w.min_width = 430;
    w.min_height = 250;
    w.max_height = 250;
    w.resizable = false;
    w.visible = false;
    w.decorations = false;
    w.transparent = false;
    w.always_on_top = true;
    w.skip_taskbar = true;
    w.shadow = true;
    w.zoom_hotkeys_enabled = false;
    return w;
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
