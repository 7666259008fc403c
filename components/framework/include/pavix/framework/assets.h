#pragma once
// The embedded page: every file stored Brotli-compressed under its path, with
// the content-policy hash source of each script.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pavix::framework {

struct EmbeddedAsset {
    std::string_view path;  // "/index.html", "/assets/index-….js"
    std::span<const unsigned char> compressed;
    std::size_t length = 0;  // the file's size once decompressed
};

class AssetSet {
public:
    AssetSet() = default;
    // `assets` must be sorted by path; the spans must outlive the set (the
    // generated table is static data).
    AssetSet(std::span<const EmbeddedAsset> assets, std::vector<std::string> script_hashes)
        : assets_(assets), script_hashes_(std::move(script_hashes)) {}

    [[nodiscard]] const EmbeddedAsset* find(std::string_view path) const;
    [[nodiscard]] std::span<const EmbeddedAsset> all() const { return assets_; }
    // "'sha256-<base64>'" for every script file, in path order.
    [[nodiscard]] const std::vector<std::string>& script_hashes() const { return script_hashes_; }

    // Decompresses one asset. Fails with a technical sentence when the stored
    // bytes are damaged or do not decompress to the recorded length.
    [[nodiscard]] static std::expected<std::string, std::string> decompress(const EmbeddedAsset& asset);

private:
    std::span<const EmbeddedAsset> assets_;
    std::vector<std::string> script_hashes_;
};

// The media type served for a path, by its extension.
[[nodiscard]] std::string_view mime_type_for(std::string_view path);

}  // namespace pavix::framework
