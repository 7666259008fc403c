#include "pavix/framework/assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace pavix::framework {

const EmbeddedAsset* AssetSet::find(std::string_view path) const {
    auto found = std::ranges::lower_bound(assets_, path, {}, &EmbeddedAsset::path);
    return found != assets_.end() && found->path == path ? &*found : nullptr;
}

std::expected<std::string, std::string> AssetSet::decompress(const EmbeddedAsset& asset) {
    std::string out(asset.length, '\0');
    std::size_t size = out.size();
    const auto result = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &size,
                                                reinterpret_cast<std::uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.length)
        return std::unexpected("the embedded file " + std::string(asset.path) + " is damaged");
    return out;
}

std::string_view mime_type_for(std::string_view path) {
    struct Kind {
        std::string_view extension, type;
    };
    static constexpr Kind kinds[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
    };
    for (const auto& kind : kinds)
        if (path.ends_with(kind.extension)) return kind.type;
    return "application/octet-stream";
}

}  // namespace pavix::framework
