#include "library/edit_locks.h"

#include <variant>

#include "library/edit_lock_session.h"
#include "library/frame.h"
#include "pavix/base/try.h"
#include "pavix/base/utf.h"
#include "pavix/framework/args.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/guides/versions.h"
#include "pavix/platform/win32.h"
#include "system/user.h"

namespace pavix::app {

namespace {

using std::filesystem::path;

std::string editing_reply() { return R"({"kind":"editing"})"; }

std::string read_only_reply(const library::EditLock& lock) {
    return json::compact_text([&](json::Writer& writer) {
        writer.begin_object().key("kind").string("readOnly");
        library::serialize_lock_member(writer, lock);
        writer.end_object();
    });
}

// Whether the other holder's lock has gone stale: its session and counter
// unchanged for kStaleLockAge since this process first saw them. Every call
// records what it sees, so a lock found now is never stale before a later call.
bool lock_is_stale(LibraryService& service, library::LockService& locks, const path& library_root,
                   std::string_view guide_id, const library::EditLock& lock) {
    const auto folder = library::resolve_guide_folder(library_root, guide_id, *service.fs);
    if (!folder) return false;
    const path lock_file = library::edit_lock_path(*folder);
    const bool settled = lock_file_settled(lock_file);
    const auto now = service.clock->now();
    const auto seen_since = locks.with_sightings([&](auto& sightings) {
        auto [found, added] = sightings.try_emplace(lock_file, library::LockSighting{lock.session, lock.counter, now});
        if (!added && (found->second.session != lock.session || found->second.counter != lock.counter))
            found->second = library::LockSighting{lock.session, lock.counter, now};
        return found->second.first_seen;
    });
    return settled && now - seen_since >= kStaleLockAge;
}

}  // namespace

bool lock_file_settled(const path& lock_file) {
    win32::WIN32_FIND_DATAW found;
    const std::u16string name = base::utf8_to_utf16(library::path_text(lock_file));
    const win32::HANDLE search = win32::FindFirstFileW(name.c_str(), &found);
    if (search == win32::INVALID_HANDLE_VALUE) return false;
    (void)win32::FindClose(search);
    const win32::CF_PLACEHOLDER_STATE state =
        win32::CfGetPlaceholderStateFromAttributeTag(found.dwFileAttributes, found.dwReserved0);
    const bool placeholder = (state & win32::CF_PLACEHOLDER_STATE_PLACEHOLDER) != 0;
    return !placeholder || (state & win32::CF_PLACEHOLDER_STATE_IN_SYNC) != 0;
}

std::expected<std::string, CommandError> open_guide_for_editing(LibraryService& service, UserCell& user,
                                                                library::LockService& locks,
                                                                std::string_view library_id, std::string_view guide_id,
                                                                bool take_over) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    const library::LockOwner owner = make_lock_owner(locks, current_author_name(user));
    const auto acquire = [&](library::TakeOver how) {
        return from_store(library::acquire_edit_lock(root, guide_id, owner, how, *service.fs));
    };
    // Whose lock a take-over replaces: what that run left half done in the
    // guide is this run's to mend once it holds the lock.
    std::string taken_from;
    if (take_over) {
        if (auto previous = library::read_guide_lock(root, guide_id, *service.fs); previous && *previous)
            taken_from = (*previous)->session;
    }
    library::AcquireOutcome outcome = PAVIX_TRY(acquire(take_over ? library::TakeOver::yes : library::TakeOver::no));
    if (const auto* other = std::get_if<library::HeldByOther>(&outcome)) {
        const library::EditLock lock = other->lock;
        const bool earlier_run = lock.name == owner.name && lock.pc == owner.pc;
        // Judged even for this PC's earlier run, so that the sighting is kept up to date.
        const bool stale = lock_is_stale(service, locks, root, guide_id, lock);
        if (!earlier_run && !stale) return read_only_reply(lock);
        framework::logger(kLibraryLogTarget)
            ->info("taking over guide {} from {} ({})", guide_id, lock.name, stale ? "stale" : "this PC's earlier run");
        PAVIX_TRY(acquire(library::TakeOver::yes));
        // A display name is no identity: what "this PC's earlier run" left is
        // judged by the run's account (take_over_restores), a stale lock's
        // holder has stopped.
        if (stale) taken_from = lock.session;
    }
    locks.add_held_lock(library::HeldLock{std::string(library_id), std::string(guide_id), root});
    // A guide left between two states by a restore cut short is made whole
    // before it is edited, or (should that fail now) before it is written.
    if (const std::size_t kept =
            library::take_over_restores(root, guide_id, owner, taken_from, *service.fs, *service.clock)) {
        framework::logger(kLibraryLogTarget)
            ->warn("A restore of guide {} was cut short and has been undone; {} step file(s) saved since were kept.",
                   guide_id, kept);
    }
    return editing_reply();
}

void library_open_for_editing(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    User& user = *PAVIX_READ_CALL(call, framework::service<User>(call, "user"));
    EditLockSession& locks = *PAVIX_READ_CALL(call, framework::service<EditLockSession>(call, "locks"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const bool take_over = PAVIX_READ_CALL(call, framework::arg<bool>(call, "takeOver"));
    respond_json_text(call.responder,
                      open_guide_for_editing(service, *user.cell, *locks.locks, library_id, guide_id, take_over));
}

void library_release_lock(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    EditLockSession& locks = *PAVIX_READ_CALL(call, framework::service<EditLockSession>(call, "locks"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    // Forgotten first: the refresher stops rewriting the lock even when the
    // release below fails.
    locks.locks->forget_held_lock(library_id, guide_id);
    const auto release = [&]() -> std::expected<void, CommandError> {
        const path root = PAVIX_TRY(library_root_for_id(service, library_id));
        auto released = library::release_edit_lock(root, guide_id, locks.session_id(), *service.fs);
        // A guide gone from the library (binned or moved away, here or on
        // another PC) took its lock with it: nothing is left to release, and
        // the page releases its lock after binning or moving a guide.
        if (!released && released.error().kind() == library::LibraryError::Kind::GuideNotFound) return {};
        return from_store(std::move(released));
    };
    respond_null(call.responder, release());
}

}  // namespace pavix::app
