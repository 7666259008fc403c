#pragma once
// The build-time application configuration the framework is started with:
// who the application is, its windows, the page's content policy and the
// self-update settings. Nothing here is read from a file at run time.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pavix/framework/assets.h"
#include "pavix/framework/body_limits.h"
#include "pavix/framework/permissions.h"

namespace pavix::framework {

// One window entry. Sizes are logical pixels. Entries with create == false are
// opened by the application itself (through App::create_window), never by the
// framework.
struct WindowConfig {
    std::string label;
    std::string url;  // page inside the asset set, e.g. "index.html?recorder-bar"
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    bool resizable = true;
    bool visible = true;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool shadow = true;
    bool zoom_hotkeys_enabled = false;
    bool center = false;
    bool focus = true;
    bool focusable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool drag_drop_enabled = true;
    bool fullscreen = false;
    bool maximized = false;
    bool content_protected = false;
    bool create = false;
    // Where the window's webview keeps its data; empty: the framework's folder.
    std::filesystem::path data_directory;
};

struct PackageInfo {
    std::string product_name;
    std::string program_name;
    std::string version;
    std::string description;
    std::string authors;
    std::string crate_name;
};

struct SecurityConfig {
    std::string csp;      // served with every page of the built application
    std::string dev_csp;  // used while the page comes from the development server
};

struct BuildConfig {
    std::string dev_url;
    std::string frontend_dist;
};

// An icon as straight RGBA pixels.
struct Icon {
    std::vector<unsigned char> rgba;
    unsigned width = 0;
    unsigned height = 0;
};

struct AppConfig {
    std::string identifier;
    PackageInfo package;
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    BuildConfig build;
    std::vector<std::string> bundle_icons;
    std::string updater_json;  // the self-update service's settings, a JSON object
};

// Everything the framework is built from: the configuration, the embedded
// page, the permission tables, the calls' body limits and the default window
// icon.
struct Context {
    AppConfig config;
    AssetSet assets;
    PermissionTable permissions;
    BodyLimits body_limits;
    std::optional<Icon> default_window_icon;
};

}  // namespace pavix::framework
