#include "context/context.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "commands.h"
#include "context/embedded_assets.h"

namespace pavix::app {
namespace {

TEST(ContentPolicy, BothPoliciesAreExact) {
    EXPECT_EQ(application_config().security.csp,
              "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
              "font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; "
              "base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    EXPECT_EQ(application_config().security.dev_csp,
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
              "font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost ws://localhost:1420; "
              "object-src 'none'; base-uri 'none'");
}

TEST(ApplicationContext, GivesTheWindowIconSetupBuildsTheTrayFrom) {
    const auto context = generate_context();
    ASSERT_TRUE(context.has_value());
    ASSERT_TRUE(context->default_window_icon.has_value());
    const auto& icon = *context->default_window_icon;
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.rgba.size(), 32u * 32u * 4u);
    const auto alpha_at = [&](unsigned x, unsigned y) { return icon.rgba[(y * 32u + x) * 4u + 3u]; };
    EXPECT_EQ(alpha_at(16, 16), 0xff);
    EXPECT_EQ(alpha_at(0, 0), 0x00);  // rounded corners stay clear
}

TEST(ApplicationConfig, ThreeWindowsInOrderNoneOpenedByTheFramework) {
    const auto config = application_config();
    ASSERT_EQ(config.windows.size(), 3u);
    const std::pair<const char*, const char*> expected[] = {{"main", "index.html"},
                                                            {"recorder-bar", "index.html?recorder-bar"},
                                                            {"shortcut-popup", "index.html?shortcut-popup"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(config.windows[i].label, expected[i].first);
        EXPECT_EQ(config.windows[i].url, expected[i].second);
        EXPECT_FALSE(config.windows[i].create);
        EXPECT_EQ(config.windows[i].visible, i == 0);
    }
    EXPECT_EQ(config.windows[0].min_width, 800);
    EXPECT_EQ(config.windows[0].min_height, 560);
    // The pop-up's window grows with its content, up from 250 high.
    EXPECT_EQ(config.windows[2].min_height, 250);
    EXPECT_FALSE(config.windows[2].max_height.has_value());
    EXPECT_EQ(config.identifier, "com.zuvrak.pavix");
    EXPECT_EQ(config.package.version, "1.0.2");
}

TEST(CommandPermissions, TableHas148NamesAnd163Grants) {
    const auto table = command_permissions();
    EXPECT_EQ(table.entries().size(), 148u);
    EXPECT_EQ(table.grant_count(), 163u);
    EXPECT_EQ(table.grant_count("main"), 139u);
    EXPECT_EQ(table.grant_count("recorder-bar"), 19u);
    EXPECT_EQ(table.grant_count("shortcut-popup"), 5u);
    EXPECT_EQ(table.entries().at("library_export_zuvpavix_to").identifier, "allow-library-export-zuvpavix-to");
    EXPECT_EQ(table.entries().at("policy_get").identifier, "allow-policy-get");
}

TEST(CommandPermissions, AllowsAndRefusesByWindow) {
    const auto table = command_permissions();
    struct Case {
        const char* command;
        const char* window;
        bool allowed;
    };
    const Case cases[] = {
        {"library_save_step", "recorder-bar", false},
        {"recorder_start", "recorder-bar", false},
        {"recorder_finalize", "recorder-bar", false},
        {"library_save_step", "main", true},
        {"recorder_start", "main", true},
        {"recorder_finalize", "main", true},
        {"recorder_bar_heartbeat", "main", false},
        {"recorder_move_bar", "main", false},
        {"recorder_add_shortcut", "main", false},
        {"plugin:window|set_size", "main", false},
        {"recorder_bar_heartbeat", "recorder-bar", true},
        {"recorder_move_bar", "recorder-bar", true},
        {"plugin:window|set_size", "recorder-bar", true},
        {"recorder_append_step", "shortcut-popup", true},
        {"recorder_close_shortcut_popup", "shortcut-popup", true},
        {"plugin:event|listen", "shortcut-popup", true},
        {"recorder_get_state", "shortcut-popup", false},
        {"hotkeys_get", "shortcut-popup", false},
        {"plugin:window|set_size", "shortcut-popup", true},
        {"plugin:window|start_dragging", "shortcut-popup", false},
        {"hotkeys_get", "recorder-bar", true},
        {"plugin:window|hide", "recorder-bar", false},
        {"plugin:event|emit", "main", false},
        {"no_such_command", "main", false},
        {"policy_get", "some-other-window", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " from " + c.window);
        EXPECT_EQ(table.allows(c.command, c.window), c.allowed);
    }
    EXPECT_FALSE(table.allows("policy_get", "main", /*local_page=*/false));
}

TEST(CommandPermissions, MainMayCallEveryCommandButTheSmallWindowsOwn) {
    const auto table = command_permissions();
    const std::set<std::string_view> not_main = {
        "recorder_add_shortcut", "recorder_bar_heartbeat",    "recorder_bar_place",           "recorder_move_bar",
        "recorder_start_again",  "recorder_undo_start_again", "recorder_close_shortcut_popup"};
    for (const auto& command : command_table()) {
        SCOPED_TRACE(command.name);
        EXPECT_EQ(table.allows(command.name, "main"), !not_main.contains(command.name));
    }
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(EmbeddedAssets, EveryFileDecompressesToItsSource) {
    const auto assets = embedded_assets();
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(PAVIX_WEB_DIST)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const std::string path = "/" + std::filesystem::relative(entry.path(), PAVIX_WEB_DIST).generic_string();
        SCOPED_TRACE(path);
        const auto* asset = assets.find(path);
        ASSERT_NE(asset, nullptr);
        auto bytes = framework::AssetSet::decompress(*asset);
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_EQ(*bytes, read_file(entry.path()));
        EXPECT_LT(asset->compressed.size(), asset->length + 16);
    }
    EXPECT_EQ(assets.all().size(), files);
    EXPECT_NE(assets.find("/index.html"), nullptr);
    EXPECT_EQ(assets.find("/missing.js"), nullptr);
}

TEST(EmbeddedAssets, CarryTheHashSourceOfEveryScript) {
    ASSERT_GE(sodium_init(), 0);
    const auto assets = embedded_assets();
    std::vector<std::string> expected;
    for (const auto& asset : assets.all()) {
        if (!asset.path.ends_with(".js")) continue;
        const std::string bytes = *framework::AssetSet::decompress(asset);
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        char base64[64];
        sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
        expected.push_back("'sha256-" + std::string(base64) + "'");
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(assets.script_hashes(), expected);
}

TEST(EmbeddedAssets, DamagedBytesAreRefused) {
    const unsigned char junk[] = {1, 2, 3, 4, 5};
    const framework::EmbeddedAsset asset{"/x.js", junk, 40};
    EXPECT_FALSE(framework::AssetSet::decompress(asset));
}

}  // namespace
}  // namespace pavix::app
