#include "page_storage.h"

#include <spdlog/spdlog.h>

#include "pavix/json/parse.h"
#include "pavix/json/value.h"
#include "pavix/json/write.h"

namespace pavix::framework {
namespace {

// The kept set: {"formatVersion": 1, "items": {key: value}, "removed": [key]}.
constexpr std::uint64_t kFormatVersion = 1;

std::string text_of(const std::map<std::string, std::optional<std::string>>& items) {
    json::Object kept;
    json::Array removed;
    for (const auto& [key, value] : items) {
        if (value)
            kept.insert_or_assign(key, json::Value(*value));
        else
            removed.emplace_back(key);
    }
    return json::to_json_pretty(json::Value(json::Object{{"formatVersion", json::Value(kFormatVersion)},
                                                         {"items", json::Value(std::move(kept))},
                                                         {"removed", json::Value(std::move(removed))}}));
}

// The set a kept text holds; an entry that is not text is left out.
std::expected<std::map<std::string, std::optional<std::string>>, std::string> items_of(std::string_view text) {
    const auto parsed = json::parse_json_value(text);
    if (!parsed) return std::unexpected(parsed.error().to_string());
    if (!parsed->as_object() || (*parsed)["formatVersion"].as_u64() != kFormatVersion)
        return std::unexpected("it is not a set of settings of this version");
    std::map<std::string, std::optional<std::string>> items;
    if (const json::Object* kept = (*parsed)["items"].as_object())
        for (const json::Member& member : *kept)
            if (const auto value = member.value.as_str()) items.emplace(member.key, std::string(*value));
    if (const json::Array* removed = (*parsed)["removed"].as_array())
        for (const json::Value& key : *removed)
            if (const auto name = key.as_str()) items.emplace(std::string(*name), std::nullopt);
    return items;
}

// The windows' journals: {"formatVersion": 1, "windows": {label: {key: value}}}.
std::string journals_text(const std::map<std::string, App::WindowJournals::Items>& windows) {
    json::Object kept;
    for (const auto& [label, items] : windows) {
        json::Object set;
        for (const auto& [key, value] : items) set.insert_or_assign(key, json::Value(value));
        kept.insert_or_assign(label, json::Value(std::move(set)));
    }
    return json::to_json_pretty(json::Value(
        json::Object{{"formatVersion", json::Value(kFormatVersion)}, {"windows", json::Value(std::move(kept))}}));
}

// The sets a kept text holds; an entry that is not text is left out, and so
// is a window with none.
std::expected<std::map<std::string, App::WindowJournals::Items>, std::string> journals_of(std::string_view text) {
    const auto parsed = json::parse_json_value(text);
    if (!parsed) return std::unexpected(parsed.error().to_string());
    if (!parsed->as_object() || (*parsed)["formatVersion"].as_u64() != kFormatVersion)
        return std::unexpected("it is not a set of journals of this version");
    std::map<std::string, App::WindowJournals::Items> windows;
    if (const json::Object* kept = (*parsed)["windows"].as_object()) {
        for (const json::Member& window : *kept) {
            const json::Object* set = window.value.as_object();
            if (!set) continue;
            App::WindowJournals::Items items;
            for (const json::Member& member : *set)
                if (const auto value = member.value.as_str()) items.emplace(member.key, std::string(*value));
            if (!items.empty()) windows.emplace(window.key, std::move(items));
        }
    }
    return windows;
}

}  // namespace

void App::PageStorage::keep_in(PageStorageFile file) {
    std::scoped_lock lock(mutex_);
    file_ = std::move(file);
}

void App::PageStorage::load() {
    if (loaded_) return;
    loaded_ = true;
    if (!file_) return;
    const auto text = file_->read();
    if (!text) {
        spdlog::warn("the windows' settings could not be read: {}", text.error());
        return;
    }
    if (!*text) return;
    auto items = items_of(**text);
    if (!items) {
        spdlog::warn("the windows' settings could not be read: {}", items.error());
        return;
    }
    items_ = std::move(*items);
}

App::PageStorage::Items App::PageStorage::join(App& app, const Items& own) {
    std::scoped_lock lock(mutex_);
    load();
    bool added = false;
    for (const auto& [key, value] : own) added = items_.try_emplace(key, value).second || added;
    if (added) write_soon(app);
    Items shared;
    for (const auto& [key, value] : items_)
        if (value) shared.emplace(key, *value);
    return shared;
}

void App::PageStorage::set(App& app, const std::string& key, std::optional<std::string> value) {
    std::scoped_lock lock(mutex_);
    load();
    items_.insert_or_assign(key, std::move(value));
    write_soon(app);
}

void App::PageStorage::write_soon(App& app) {
    if (!file_) return;
    changed_ = true;
    if (writing_) return;
    writing_ = true;
    app.runtime().spawn_blocking([this] { write_out(); });
}

// Runs until the set it wrote last is the latest; the application's end
// waits for it.
void App::PageStorage::write_out() {
    while (true) {
        std::string text;
        {
            std::scoped_lock lock(mutex_);
            if (!changed_) {
                writing_ = false;
                return;
            }
            changed_ = false;
            text = text_of(items_);
        }
        if (auto written = file_->write(text); !written)
            spdlog::warn("the windows' settings could not be kept: {}", written.error());
    }
}

void App::WindowJournals::keep_in(PageStorageFile file) {
    std::scoped_lock lock(mutex_);
    file_ = std::move(file);
}

void App::WindowJournals::load() {
    if (loaded_) return;
    loaded_ = true;
    if (!file_) return;
    const auto text = file_->read();
    if (!text) {
        spdlog::warn("the windows' journals could not be read: {}", text.error());
        return;
    }
    if (!*text) return;
    auto windows = journals_of(**text);
    if (!windows) {
        spdlog::warn("the windows' journals could not be read: {}", windows.error());
        return;
    }
    windows_ = std::move(*windows);
}

std::optional<App::WindowJournals::Items> App::WindowJournals::offer(const std::string& label) {
    std::scoped_lock lock(mutex_);
    load();
    if (kept_now_.contains(label)) return std::nullopt;
    const auto found = windows_.find(label);
    if (found == windows_.end()) return std::nullopt;
    return found->second;
}

void App::WindowJournals::keep(App& app, const std::string& label, Items items) {
    std::scoped_lock lock(mutex_);
    load();
    kept_now_.insert(label);
    const auto found = windows_.find(label);
    if (items.empty()) {
        if (found == windows_.end()) return;
        windows_.erase(found);
    } else if (found != windows_.end() && found->second == items) {
        return;
    } else {
        windows_.insert_or_assign(label, std::move(items));
    }
    write_soon(app);
}

void App::WindowJournals::offer_again(const std::string& label) {
    std::scoped_lock lock(mutex_);
    kept_now_.erase(label);
}

void App::WindowJournals::write_soon(App& app) {
    if (!file_) return;
    changed_ = true;
    if (writing_) return;
    writing_ = true;
    app.runtime().spawn_blocking([this] { write_out(); });
}

// Runs until the sets it wrote last are the latest; the application's end
// waits for it.
void App::WindowJournals::write_out() {
    while (true) {
        std::optional<std::string> text;
        {
            std::scoped_lock lock(mutex_);
            if (!changed_) {
                writing_ = false;
                return;
            }
            changed_ = false;
            if (!windows_.empty() || !file_->remove) text = journals_text(windows_);
        }
        const auto done = text ? file_->write(*text) : file_->remove();
        if (!done) spdlog::warn("the windows' journals could not be kept: {}", done.error());
    }
}

}  // namespace pavix::framework
