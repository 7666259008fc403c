#include "pavix/library/locks/edit_lock.h"

#include <type_traits>

#include "pavix/base/try.h"
#include "pavix/json/record.h"
#include "pavix/library/fs/atomic_write.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/util/timestamp.h"

namespace pavix::library {

// Found by argument-dependent lookup from the JSON kit.
const json::Record<EditLock>& json_record(std::type_identity<EditLock>) {
    static const json::Record<EditLock> record("EditLock", {
                                                               json::member("name", &EditLock::name),
                                                               json::member("pc", &EditLock::pc),
                                                               json::member("session", &EditLock::session),
                                                               json::member("counter", &EditLock::counter),
                                                               json::member("since", &EditLock::since),
                                                           });
    return record;
}

namespace {

const json::Record<EditLock>& lock_record() { return json_record(std::type_identity<EditLock>{}); }

// How often a free guide's lock is tried while other runs keep taking and
// releasing it; past that the guide counts as held by someone unknown.
constexpr int kFreeLockAttempts = 8;

EditLock unknown_holder_lock() { return EditLock{.name = std::string(kUnknownLockHolder)}; }

std::optional<EditLock> lock_of(const LockFileReading& reading) {
    switch (reading.state) {
        case LockFileReading::State::none:
            return std::nullopt;
        case LockFileReading::State::held:
            return reading.lock;
        case LockFileReading::State::unreadable:
            break;
    }
    return unknown_holder_lock();
}

}  // namespace

LockFileReading read_edit_lock(const Path& lock_file, FileSystem& fs) {
    const auto failure = [](const IoError& error) {
        return error.kind() == IoErrorKind::not_found ? LockFileReading::none() : LockFileReading::unreadable(error);
    };
    const auto metadata = fs.metadata(lock_file);
    if (!metadata) return failure(metadata.error());
    if (metadata->size > kEditLockFileLimit) return LockFileReading::none();
    const auto text = fs.read_file(lock_file, kEditLockFileLimit);
    if (!text) return failure(text.error());
    if (text->size() > kEditLockFileLimit) return LockFileReading::none();  // it grew meanwhile
    auto lock = lock_record().read_text(*text);
    if (!lock) return LockFileReading::none();
    return LockFileReading::held(std::move(*lock));
}

std::string edit_lock_json(const EditLock& lock) {
    std::string out;
    json::Writer writer(out);
    lock_record().write(writer, lock);
    return out;
}

void serialize_lock_member(json::Writer& writer, const EditLock& lock) {
    writer.key("lock");
    lock_record().write(writer, lock);
}

std::expected<void, LibraryError> write_edit_lock(const Path& lock_file, const EditLock& lock, FileSystem& fs) {
    PAVIX_TRY(write_file_atomically(lock_file, bytes_of(edit_lock_json(lock)), fs));
    return {};
}

Path edit_lock_path(const Path& guide_folder) { return guide_folder / ".lock"; }

std::expected<std::optional<EditLock>, LibraryError> read_guide_lock(const Path& library_root,
                                                                     std::string_view guide_id, FileSystem& fs) {
    const Path folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    return lock_of(read_edit_lock(edit_lock_path(folder), fs));
}

std::expected<bool, LibraryError> session_holds_lock(const Path& library_root, std::string_view guide_id,
                                                     std::string_view session, FileSystem& fs) {
    const Path folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    const LockFileReading reading = read_edit_lock(edit_lock_path(folder), fs);
    switch (reading.state) {
        case LockFileReading::State::none:
            return true;
        case LockFileReading::State::held:
            return reading.lock.session == session;
        case LockFileReading::State::unreadable:
            break;
    }
    return false;
}

std::expected<AcquireOutcome, LibraryError> acquire_edit_lock(const Path& library_root, std::string_view guide_id,
                                                              const LockOwner& owner, TakeOver take_over,
                                                              FileSystem& fs) {
    const Path folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    const Path lock_file = edit_lock_path(folder);
    const LockFileReading reading = read_edit_lock(lock_file, fs);
    if (reading.state == LockFileReading::State::held && reading.lock.session == owner.session) {
        return Acquired{reading.lock};
    }
    if (reading.state != LockFileReading::State::none && take_over == TakeOver::no) {
        return HeldByOther{*lock_of(reading)};
    }
    EditLock lock{
        .name = owner.name, .pc = owner.pc, .session = owner.session, .counter = 0, .since = now_timestamp_text()};
    if (reading.state == LockFileReading::State::none && take_over == TakeOver::no) {
        // A free guide: the lock is created without replacing anything, so of
        // two runs that open it at the same moment exactly one gets it. When a
        // file appeared meanwhile, it is read again: another run's lock wins.
        // A file gone again by then (its holder let go) is not replaced but
        // created anew, since that holder may take the guide back at any
        // moment; only an invalid file is replaced below.
        for (int attempt = 1;; ++attempt) {
            auto created = write_new_library_file(lock_file, bytes_of(edit_lock_json(lock)), fs);
            if (created) return Acquired{std::move(lock)};
            if (created.error().kind() != IoErrorKind::already_exists)
                return std::unexpected(LibraryError(created.error()));
            const LockFileReading now_there = read_edit_lock(lock_file, fs);
            if (now_there.state == LockFileReading::State::held && now_there.lock.session == owner.session) {
                return Acquired{now_there.lock};
            }
            if (now_there.state != LockFileReading::State::none) return HeldByOther{*lock_of(now_there)};
            const auto still_there = fs.metadata(lock_file);
            if (still_there || still_there.error().kind() != IoErrorKind::not_found) break;  // invalid: replaced
            if (attempt == kFreeLockAttempts) return HeldByOther{unknown_holder_lock()};
        }
    }
    PAVIX_TRY(write_edit_lock(lock_file, lock, fs));
    return Acquired{std::move(lock)};
}

std::expected<void, LibraryError> release_edit_lock(const Path& library_root, std::string_view guide_id,
                                                    std::string_view session, FileSystem& fs) {
    const Path folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    const Path lock_file = edit_lock_path(folder);
    const LockFileReading reading = read_edit_lock(lock_file, fs);
    if (reading.state != LockFileReading::State::held || reading.lock.session != session) return {};
    if (auto removed = fs.remove_file(lock_file); !removed && removed.error().kind() != IoErrorKind::not_found) {
        return std::unexpected(LibraryError(removed.error()));
    }
    return {};
}

}  // namespace pavix::library
