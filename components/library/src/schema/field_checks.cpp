#include "pavix/library/schema/field_checks.h"

#include <fmt/format.h>

#include "pavix/base/utf.h"
#include "pavix/json/value.h"

namespace pavix::library {

namespace {

constexpr bool is_ascii_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

template <class Test>
constexpr bool all_of(std::string_view text, Test test) noexcept {
    for (const char c : text) {
        if (!test(c)) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> check_text_length(std::string_view label, std::string_view text, std::size_t limit) {
    if (base::fits_utf16_units(text, limit)) return std::nullopt;
    return longer_than_message(label, limit);
}

bool is_valid_language_code(std::string_view text) noexcept {
    std::size_t part_index = 0;
    for (;;) {
        const std::size_t dash = text.find('-');
        const std::string_view part = text.substr(0, dash);
        const bool ok = part_index == 0
                            ? part.size() >= 2 && part.size() <= 3 && all_of(part, is_ascii_letter)
                            : part.size() >= 2 && part.size() <= 8 &&
                                  all_of(part, [](char c) { return is_ascii_letter(c) || is_ascii_digit(c); });
        if (!ok || part_index > 2) return false;
        if (dash == std::string_view::npos) return true;
        text.remove_prefix(dash + 1);
        ++part_index;
    }
}

FormatVersion classify_format_version(const json::Value* member) noexcept {
    const json::Number* number = member != nullptr ? member->as_number() : nullptr;
    // Only an unsigned integer qualifies: the parser keeps "1.0", "1e0" and
    // "-0" as floats, and negative numbers as signed.
    if (number == nullptr || !number->is_unsigned_integer()) return FormatVersion::invalid;
    const std::uint64_t version = number->as_u64().value_or(0);
    if (version == 0) return FormatVersion::invalid;
    return version == 1 ? FormatVersion::current : FormatVersion::newer;
}

std::string longer_than_message(std::string_view label, std::size_t limit) {
    return fmt::format("{} is longer than {} characters", label, limit);
}
std::string wrong_type_message(std::string_view label) { return fmt::format("{} has the wrong type", label); }
std::string reader_message(std::string_view label, std::string_view message) {
    return fmt::format("{}: {}", label, message);
}
std::string label_phrase(std::string_view label, std::string_view phrase) {
    return fmt::format("{} {}", label, phrase);
}
std::string step_label(std::string_view step_id) { return fmt::format("step {}", step_id); }
std::string translated_label(std::string_view language, std::string_view member) {
    return fmt::format("its {} {}", language, member);
}
std::string step_notes_message(std::string_view step_label, std::string_view phrase) {
    return fmt::format("{} notes {}", step_label, phrase);
}
std::string step_text_message(std::string_view step_label, std::string_view phrase) {
    return fmt::format("{} text {}", step_label, phrase);
}
std::string invalid_image_message(std::string_view step_label) {
    return fmt::format("{} names an invalid image", step_label);
}
std::string step_file_message(std::string_view message) { return fmt::format("a step: {}", message); }
std::optional<std::string_view> step_file_id(std::string_view file_name) {
    constexpr std::string_view kSuffix = ".json";
    if (!file_name.ends_with(kSuffix)) return std::nullopt;
    const std::string_view id = file_name.substr(0, file_name.size() - kSuffix.size());
    if (!is_valid_id(id)) return std::nullopt;
    return id;
}
std::optional<std::string> check_step_file_id(std::string_view file_id, std::string_view step_id) {
    if (step_id == file_id) return std::nullopt;
    return fmt::format("the step file {}.json holds a step with another id", file_id);
}
std::string guide_file_message(std::string_view message) { return fmt::format("guide.json: {}", message); }
std::string guide_translations_message(std::string_view phrase) { return fmt::format("guide.json {}", phrase); }
std::string guide_rich_text_message(std::string_view member, std::string_view phrase) {
    return fmt::format("the guide {} {}", member, phrase);
}
std::string manifest_message(std::string_view message) { return fmt::format("zuvpavix.json: {}", message); }
std::string export_refusal_message(std::string_view message) {
    return fmt::format("This guide can't be exported because {}.", message);
}

}  // namespace pavix::library
