#include "updates/release.h"

#include <fmt/format.h>

#include "pavix/json/parse.h"
#include "pavix/json/read.h"

namespace pavix::app {
namespace {

// Digits at `pos`, exactly `count` of them.
std::optional<int> digits_at(std::string_view text, std::size_t pos, std::size_t count) {
    if (pos + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<std::int64_t>(year - era * 400);
    const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

std::string type_error(const json::Value& value, std::string_view key, std::string_view expected) {
    return fmt::format("the `{}` field is invalid: {}", key, json::invalid_type(value, expected).message);
}

// A member that may be absent or null; another kind than a string fails.
std::expected<std::optional<std::string>, std::string> optional_text(const json::Object& object, std::string_view key) {
    const json::Value* value = object.find(key);
    if (!value || value->is_null()) return std::nullopt;
    const std::string* text = value->as_string();
    if (!text) return std::unexpected(type_error(*value, key, "a string"));
    return *text;
}

std::expected<ReleasePlatform, std::string> read_platform(std::string_view key, const json::Value& value) {
    const json::Object* object = value.as_object();
    if (!object)
        return std::unexpected(fmt::format("the platform `{}` is invalid: {}", key,
                                           json::invalid_type(value, "struct ReleasePlatform").message));
    ReleasePlatform platform;
    for (const std::string_view field : {"url", "signature"}) {
        const json::Value* member = object->find(field);
        if (!member)
            return std::unexpected(
                fmt::format("the platform `{}` is invalid: {}", key, json::missing_field(field).message));
        const std::string* text = member->as_string();
        if (!text)
            return std::unexpected(
                fmt::format("the platform `{}` is invalid: {}", key, json::invalid_type(*member, "a string").message));
        (field == "url" ? platform.url : platform.signature) = *text;
    }
    return platform;
}

}  // namespace

std::optional<std::int64_t> parse_rfc3339_seconds(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const auto year = digits_at(text, 0, 4), month = digits_at(text, 5, 2), day = digits_at(text, 8, 2);
    const auto hour = digits_at(text, 11, 2), minute = digits_at(text, 14, 2), second = digits_at(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) || *hour > 23 || *minute > 59 ||
        *second > 60)
        return std::nullopt;
    std::size_t pos = 19;
    if (text[pos] == '.') {
        const std::size_t digits_end = text.find_first_not_of("0123456789", pos + 1);
        if (digits_end == std::string_view::npos || digits_end == pos + 1) return std::nullopt;
        pos = digits_end;
    }
    int offset = 0;
    const std::string_view zone = text.substr(pos);
    if (zone == "Z" || zone == "z") {
        offset = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        const auto hours = digits_at(zone, 1, 2), minutes = digits_at(zone, 4, 2);
        if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
        offset = (*hours * 3600 + *minutes * 60) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const bool leap_second = *second == 60;
    const std::int64_t seconds = days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 +
                                 (leap_second ? 59 : *second) - offset;
    if (leap_second && ((seconds % 86400) + 86400) % 86400 != 86399) return std::nullopt;
    return seconds;
}

std::expected<ReleaseDocument, std::string> parse_release_document(std::string_view body) {
    auto parsed = json::parse_json_value_unique_keys(body);
    if (!parsed) return std::unexpected(parsed.error().to_string());
    const json::Object* object = parsed->as_object();
    if (!object) return std::unexpected(json::invalid_type(*parsed, "struct ReleaseDocument").message);

    ReleaseDocument release;
    const json::Value* version = object->find("version");
    if (const json::Value* name = object->find("name")) {
        if (version) return std::unexpected(json::duplicate_field("version").message);
        version = name;
    }
    if (!version) return std::unexpected(json::missing_field("version").message);
    const std::string* version_text = version->as_string();
    if (!version_text) return std::unexpected(type_error(*version, "version", "a string"));
    auto read_version = parse_semantic_version(without_leading_v(*version_text));
    if (!read_version)
        return std::unexpected(
            fmt::format("the `version` field {} is not a semantic version", json::debug_quoted(*version_text)));
    release.version = std::move(*read_version);

    auto notes = optional_text(*object, "notes");
    if (!notes) return std::unexpected(notes.error());
    release.notes = std::move(*notes);

    auto date = optional_text(*object, "pub_date");
    if (!date) return std::unexpected(date.error());
    if (*date) {
        release.published = parse_rfc3339_seconds(**date);
        if (!release.published)
            return std::unexpected(
                fmt::format("the `pub_date` field {} is not an RFC 3339 date-time", json::debug_quoted(**date)));
    }

    const json::Value* platforms = object->find("platforms");
    if (platforms && !platforms->is_null()) {
        const json::Object* entries = platforms->as_object();
        if (!entries) return std::unexpected(type_error(*platforms, "platforms", "a map"));
        release.platforms.emplace();
        for (const auto& entry : *entries) {
            auto platform = read_platform(entry.key, entry.value);
            if (!platform) return std::unexpected(platform.error());
            release.platforms->emplace_back(entry.key, std::move(*platform));
        }
        return release;
    }
    auto url = optional_text(*object, "url");
    if (!url) return std::unexpected(url.error());
    if (!*url) return std::unexpected(std::string("the `url` field was not set on the updater response"));
    auto signature = optional_text(*object, "signature");
    if (!signature) return std::unexpected(signature.error());
    if (!*signature) return std::unexpected(std::string("the `signature` field was not set on the updater response"));
    release.everywhere = ReleasePlatform{std::move(**url), std::move(**signature)};
    return release;
}

namespace {

std::optional<std::string> public_key_of(const json::Object& settings) {
    const json::Value* key = settings.find("pubkey");
    return key && key->as_string() ? std::optional(*key->as_string()) : std::nullopt;
}

}  // namespace

std::optional<std::string> update_public_key(std::string_view updater_json) {
    auto parsed = json::parse_json_value(updater_json);
    const json::Object* object = parsed ? parsed->as_object() : nullptr;
    return object ? public_key_of(*object) : std::nullopt;
}

std::expected<UpdateSettings, std::string> read_update_settings(std::string_view updater_json) {
    auto parsed = json::parse_json_value(updater_json);
    if (!parsed)
        return std::unexpected(fmt::format("the update settings aren't valid: {}", parsed.error().to_string()));
    const json::Object* object = parsed->as_object();
    if (!object) return std::unexpected(std::string("the update settings aren't a JSON object"));
    UpdateSettings settings;
    if (const json::Value* endpoints = object->find("endpoints"); endpoints && endpoints->as_array()) {
        for (const auto& endpoint : *endpoints->as_array()) {
            const std::string* text = endpoint.as_string();
            if (!text) return std::unexpected(std::string("the update settings' endpoints must be texts"));
            settings.endpoints.push_back(*text);
        }
    }
    if (settings.endpoints.empty()) return std::unexpected(std::string("the update settings name no endpoint"));
    settings.pubkey = public_key_of(*object);
    if (const json::Value* required = object->find("requireSignedVersion"))
        settings.require_signed_version = required->as_bool().value_or(false);
    return settings;
}

}  // namespace pavix::app
