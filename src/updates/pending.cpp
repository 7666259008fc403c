#include "updates/pending.h"

#include <limits>

#include "pavix/json/parse.h"
#include "pavix/json/read.h"
#include "pavix/json/writer.h"
#include "pavix/library/fs/atomic_write.h"

namespace pavix::app {
namespace {

// The record is a few hundred bytes; anything far larger is not one.
constexpr std::uint64_t kPendingReadLimit = 1024 * 1024;

std::expected<std::string, std::string> required_text(const json::Object& object, std::string_view key) {
    const json::Value* value = object.find(key);
    if (!value) return std::unexpected(json::missing_field(key).message);
    const std::string* text = value->as_string();
    if (!text) return std::unexpected(json::invalid_type(*value, "a string").message);
    return *text;
}

}  // namespace

std::string pending_to_json(const Pending& pending) {
    return json::compact_text([&](json::Writer& writer) {
        writer.begin_object()
            .key("version")
            .string(pending.version)
            .key("signature")
            .string(pending.signature)
            .key("attempts")
            .integer(pending.attempts)
            .end_object();
    });
}

std::expected<Pending, std::string> parse_pending(std::string_view text) {
    auto parsed = json::parse_json_value_unique_keys(text);
    if (!parsed) return std::unexpected(parsed.error().to_string());
    const json::Object* object = parsed->as_object();
    if (!object) return std::unexpected(json::invalid_type(*parsed, "struct Pending").message);
    Pending pending;
    auto version = required_text(*object, "version");
    if (!version) return std::unexpected(version.error());
    pending.version = std::move(*version);
    auto signature = required_text(*object, "signature");
    if (!signature) return std::unexpected(signature.error());
    pending.signature = std::move(*signature);
    const json::Value* attempts = object->find("attempts");
    if (!attempts) return std::unexpected(json::missing_field("attempts").message);
    const json::Number* number = attempts->as_number();
    const auto count = number && number->is_unsigned_integer() ? number->as_u64() : std::nullopt;
    if (!count || *count > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(json::invalid_type(*attempts, "u32").message);
    pending.attempts = static_cast<std::uint32_t>(*count);
    return pending;
}

std::expected<Pending, std::string> read_pending_update(const std::filesystem::path& updates_folder) {
    auto text = library::default_file_system().read_file(updates_folder / kPendingFileName, kPendingReadLimit);
    if (!text) return std::unexpected(text.error().text());
    if (text->size() > kPendingReadLimit) return std::unexpected(std::string("the pending record is too large"));
    return parse_pending(*text);
}

std::expected<void, library::IoError> write_pending_update(const std::filesystem::path& updates_folder,
                                                           const Pending& pending) {
    return library::write_file_atomically(updates_folder / kPendingFileName,
                                          library::bytes_of(pending_to_json(pending)));
}

}  // namespace pavix::app
