#include "pavix/library/locks/lock_service.h"

#include "pavix/base/keyed_hash.h"
#include "pavix/base/try.h"
#include "pavix/json/writer.h"
#include "pavix/library/util/unique_suffix.h"

namespace pavix::library {

namespace {

// A path's components, each after its length: paths that compare equal
// ("a//b" and "a/b") hash alike.
void write_path(base::SipHasher13& hasher, const Path& path) {
    for (const Path& part : path) {
        hasher.write_u64(part.native().size());
        hasher.write(part.native());
    }
}

}  // namespace

std::size_t HeldLockHash::operator()(const HeldLock& lock) const {
    base::SipHasher13 hasher = base::keyed_hasher();
    for (const std::string* id : {&lock.library_id, &lock.guide_id}) {
        hasher.write_u64(id->size());
        hasher.write(*id);
    }
    write_path(hasher, lock.library_folder);
    return static_cast<std::size_t>(hasher.finish());
}

std::size_t PathHash::operator()(const Path& path) const {
    base::SipHasher13 hasher = base::keyed_hasher();
    write_path(hasher, path);
    return static_cast<std::size_t>(hasher.finish());
}

LockService::LockService() : session_(unique_temp_suffix()) {}

void LockService::add_held_lock(HeldLock lock) {
    std::scoped_lock guard(held_mutex_);
    held_.insert(std::move(lock));
}

void LockService::forget_held_lock(std::string_view library_id, std::string_view guide_id) {
    std::scoped_lock guard(held_mutex_);
    std::erase_if(held_,
                  [&](const HeldLock& held) { return held.library_id == library_id && held.guide_id == guide_id; });
}

bool LockService::is_held(const HeldLock& lock) const {
    std::scoped_lock guard(held_mutex_);
    return held_.contains(lock);
}

std::vector<HeldLock> LockService::held_locks() const {
    std::scoped_lock guard(held_mutex_);
    return {held_.begin(), held_.end()};
}

std::expected<void, LibraryError> LockService::release(const Path& library_root, std::string_view library_id,
                                                       std::string_view guide_id, FileSystem& fs) {
    forget_held_lock(library_id, guide_id);
    return release_edit_lock(library_root, guide_id, session_, fs);
}

std::string lock_lost_payload(std::string_view library_id, std::string_view guide_id, const EditLock& lock) {
    return json::compact_text([&](json::Writer& writer) {
        writer.begin_object();
        writer.key("libraryId").string(library_id);
        writer.key("guideId").string(guide_id);
        serialize_lock_member(writer, lock);
        writer.end_object();
    });
}

}  // namespace pavix::library
