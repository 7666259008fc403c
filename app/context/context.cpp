#include "context/context.h"

#include <algorithm>
#include <cmath>

#include "body_limits.h"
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

// The pop-up's page asks its window for the size of its content, which in
// some languages, or with its error shown, is taller than it opens.
framework::WindowConfig shortcut_popup() {
    return {.label = "shortcut-popup",
            .url = "index.html?shortcut-popup",
            .title = "Add a shortcut step",
            .width = 440,
            .height = 250,
            .min_width = 430,
            .min_height = 250,
            .resizable = false,
            .visible = false,
            .decorations = false,
            .transparent = false,
            .always_on_top = true,
            .skip_taskbar = true,
            .shadow = true,
            .zoom_hotkeys_enabled = false};
}

// The window and tray icon, drawn rather than shipped as a file: a navy
// rounded square holding a blue record dot.
framework::Icon application_icon() {
    constexpr unsigned kSize = 32;
    constexpr unsigned char kNavy[] = {0x0e, 0x25, 0x42};
    constexpr unsigned char kBlue[] = {0x48, 0xcd, 0xeb};
    framework::Icon icon{std::vector<unsigned char>(std::size_t{kSize} * kSize * 4, 0), kSize, kSize};
    const auto inside_rounded_square = [](double x, double y) {
        constexpr double kRadius = 7.0;
        const double dx = std::max({kRadius - x, x - (kSize - kRadius), 0.0});
        const double dy = std::max({kRadius - y, y - (kSize - kRadius), 0.0});
        return dx * dx + dy * dy <= kRadius * kRadius;
    };
    for (unsigned y = 0; y < kSize; ++y) {
        for (unsigned x = 0; x < kSize; ++x) {
            const double cx = x + 0.5;
            const double cy = y + 0.5;
            if (!inside_rounded_square(cx, cy)) continue;
            const double to_centre = std::hypot(cx - kSize / 2.0, cy - kSize / 2.0);
            const unsigned char* colour = to_centre <= 7.0 ? kBlue : kNavy;
            unsigned char* pixel = &icon.rgba[(std::size_t{y} * kSize + x) * 4];
            pixel[0] = colour[0];
            pixel[1] = colour[1];
            pixel[2] = colour[2];
            pixel[3] = 0xff;
        }
    }
    return icon;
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
    context.body_limits = command_body_limits();
    // Setup builds the tray icon from this; without one there would be no tray.
    context.default_window_icon = application_icon();
    return context;
}

}  // namespace pavix::app
