#include "pavix/library/guides/command_records.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <utility>

#include "pavix/base/hash.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/guides/stale_cleanup.h"
#include "pavix/library/json_files.h"
#include "util/file_names.h"

namespace pavix::library {

namespace {

// The records taken on, each with the session that took it on.
class TakenRecords {
public:
    void add(const Path& record, std::string_view session) {
        std::scoped_lock lock(mutex_);
        records_.insert_or_assign(record, std::string(session));
    }
    void drop(const Path& record) {
        std::scoped_lock lock(mutex_);
        records_.erase(record);
    }
    bool has(const Path& record, std::string_view session) {
        std::scoped_lock lock(mutex_);
        const auto found = records_.find(record);
        return found != records_.end() && found->second == session;
    }
    std::vector<Path> in(const Path& guide_folder, std::string_view session) {
        std::scoped_lock lock(mutex_);
        std::vector<Path> found;
        for (const auto& [record, taker] : records_) {
            if (taker == session && record.parent_path() == guide_folder) found.push_back(record);
        }
        return found;
    }

private:
    std::mutex mutex_;
    std::map<Path, std::string> records_;  // paths compare component by component
};

TakenRecords& taken_records() {
    static TakenRecords records;
    return records;
}

std::string hex_text(std::uint64_t value) {
    char buffer[16];
    return std::string(base::hex16(value, buffer));
}

// Whether an entry of a guide's folders is the guide's own content.
bool is_content_name(std::string_view name) { return !name.starts_with('.') && !has_tmp_extension(name); }

void hash_entry(base::SipHasher13& hasher, const Path& folder, std::string_view name, bool with_metadata,
                FileSystem& fs) {
    hasher.write_u64(name.size());
    hasher.write(name);
    if (!with_metadata) return;
    const auto metadata = fs.metadata(folder / std::string(name));
    if (!metadata) {
        hasher.write_u8(2);
        return;
    }
    hasher.write_u8(metadata->kind == FileKind::folder ? 1 : 0);
    hasher.write_u64(metadata->size);
    hasher.write_i64(
        std::chrono::duration_cast<std::chrono::nanoseconds>(metadata->modified.time_since_epoch()).count());
}

// A folder's content entries in name order; one byte 0 when it cannot be
// listed. Sub-folders count by their names alone at the guide's level,
// whose own listings follow.
void hash_content_listing(base::SipHasher13& hasher, const Path& folder, bool folders_by_name, FileSystem& fs) {
    auto listing = fs.list_folder(folder);
    if (!listing) {
        hasher.write_u8(0);
        return;
    }
    std::vector<std::pair<std::string, bool>> entries;
    for (const auto& entry : *listing) {
        if (entry && is_content_name(entry->name)) entries.emplace_back(entry->name, entry->kind == FileKind::folder);
    }
    std::sort(entries.begin(), entries.end());
    hasher.write_u8(1);
    for (const auto& [name, folder_entry] : entries) {
        if (folders_by_name && name == "media") continue;
        hash_entry(hasher, folder, name, !(folders_by_name && folder_entry), fs);
    }
}

}  // namespace

void add_writer(json::Object& record, const LockOwner& writer) {
    record.insert_or_assign("name", writer.name);
    record.insert_or_assign("pc", writer.pc);
    record.insert_or_assign("session", writer.session);
    record.insert_or_assign("user", writer.user);
}

std::optional<LockOwner> writer_of(const json::Value& record) {
    const std::string* name = record["name"].as_string();
    const std::string* pc = record["pc"].as_string();
    const std::string* session = record["session"].as_string();
    if (name == nullptr || pc == nullptr || session == nullptr) return std::nullopt;
    const std::string* user = record["user"].as_string();
    return LockOwner{.name = *name, .pc = *pc, .session = *session, .user = user != nullptr ? *user : std::string()};
}

WriterState writer_state(const std::optional<LockOwner>& writer, const LockOwner* self) {
    if (self == nullptr || !writer || writer->session.empty()) return WriterState::maybe_at_work;
    if (writer->session == self->session) return WriterState::this_run;
    if (!self->user.empty() && writer->user == self->user && writer->pc == self->pc) return WriterState::gone;
    return WriterState::maybe_at_work;
}

bool at_least_a_day_old(const Path& path, FileSystem& fs, const platform::Clock& clock) {
    const auto metadata = fs.metadata(path);
    if (!metadata) return false;
    const auto now = clock.system_now();
    return metadata->modified <= now && now - metadata->modified >= kStaleLeftoverAge;
}

bool edit_lock_taken(const Path& guide_folder, const std::optional<LockOwner>& writer, const LockOwner* self,
                     FileSystem& fs, const platform::Clock& clock) {
    const Path lock_file = edit_lock_path(guide_folder);
    const LockFileReading reading = read_edit_lock(lock_file, fs);
    if (reading.state == LockFileReading::State::none) return false;
    if (reading.state == LockFileReading::State::unreadable) return true;
    const std::string& session = reading.lock.session;
    if (self != nullptr && session == self->session) return false;
    if (writer && session == writer->session && writer_state(writer, self) == WriterState::gone) return false;
    // A lock its holder has not refreshed for a day is held by no one.
    return !at_least_a_day_old(lock_file, fs, clock);
}

bool writer_done(const Path& record, const std::optional<LockOwner>& writer, const LockOwner* self, FileSystem& fs,
                 const platform::Clock& clock) {
    switch (writer_state(writer, self)) {
        case WriterState::this_run:
            return record_taken_on(record, self->session);
        case WriterState::gone:
            return true;
        case WriterState::maybe_at_work:
            return at_least_a_day_old(record, fs, clock);
    }
    return false;
}

bool may_mend(const Path& record, const std::optional<LockOwner>& writer, const Path& guide_folder,
              const LockOwner* self, FileSystem& fs, const platform::Clock& clock) {
    return writer_done(record, writer, self, fs, clock) && !edit_lock_taken(guide_folder, writer, self, fs, clock);
}

void take_on_record(const Path& record, std::string_view session) { taken_records().add(record, session); }

void drop_taken_record(const Path& record) { taken_records().drop(record); }

bool record_taken_on(const Path& record, std::string_view session) { return taken_records().has(record, session); }

std::vector<Path> records_taken_on_in(const Path& guide_folder, std::string_view session) {
    return taken_records().in(guide_folder, session);
}

std::string guide_title_of(const Path& guide_folder, FileSystem& fs) {
    const auto document = read_json_file(guide_folder / "guide.json", fs);
    const std::string* title = document ? (*document)["title"].as_string() : nullptr;
    return title != nullptr && !title->empty() ? *title : std::string(kUntitledGuide);
}

std::optional<std::string> file_digest(const Path& file, FileSystem& fs) {
    const auto bytes = fs.read_file(file, kJsonFileLimit);
    if (!bytes || bytes->size() > kJsonFileLimit) return std::nullopt;
    return hex_text(base::fnv1a64(*bytes));
}

std::string guide_content_stamp(const Path& guide_folder, FileSystem& fs) {
    base::SipHasher13 hasher;
    hash_content_listing(hasher, guide_folder, true, fs);
    for (const char* sub : {"steps", "deleted", "drafts", "comments", "versions"})
        hash_content_listing(hasher, guide_folder / sub, false, fs);
    return hex_text(hasher.finish());
}

}  // namespace pavix::library
