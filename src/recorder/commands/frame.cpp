#include "recorder/commands/frame.h"

#include <sodium.h>

#include <algorithm>

namespace pavix::app {

CommandError io_error_to_command_error(const library::IoError& error) { return {"storageError", error.text()}; }

CommandError json_error_to_command_error(const json::Error& error) { return {"storageError", error.to_string()}; }

std::string webp_data_url(std::string_view bytes) {
    constexpr std::string_view prefix = "data:image/webp;base64,";
    const std::size_t encoded_size = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string url(prefix.size() + encoded_size, '\0');
    std::copy(prefix.begin(), prefix.end(), url.begin());
    sodium_bin2base64(url.data() + prefix.size(), encoded_size, reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    url.resize(url.size() - 1);  // the terminating NUL
    return url;
}

void respond_null(const framework::Responder& responder, const std::expected<void, CommandError>& reply) {
    if (reply)
        responder.resolve(nullptr);
    else
        reject(responder, reply.error());
}

void respond_value(const framework::Responder& responder, const std::expected<json::Value, CommandError>& reply) {
    if (reply)
        responder.resolve(*reply);
    else
        reject(responder, reply.error());
}

}  // namespace pavix::app
