#pragma once
// A process-wide cache of what is read from a guide folder, valid while the
// folder's change stamp (guide_change_stamp) stays the same: guide folder →
// (stamp, value). It is emptied as a whole when an insertion finds it at its
// capacity, which bounds its memory without per-entry bookkeeping; entries of
// deleted or moved guides stay until then.
//
// Thread-safe. Its mutex is held for one lookup or one insertion, never while
// a value is read from disk; values are shared, so a reader keeps using what
// it took even when the entry is replaced or the cache emptied meanwhile.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "pavix/base/keyed_hash.h"
#include "pavix/library/fs/file_system.h"

namespace pavix::library {

template <class T>
class StampedCache {
public:
    static constexpr std::size_t kCapacity = 20'000;

    // The one cache of T values in the process.
    [[nodiscard]] static StampedCache& instance() {
        static StampedCache cache;
        return cache;
    }

    // The value stored for this folder under this stamp, or nullptr.
    [[nodiscard]] std::shared_ptr<const T> find(const Path& guide_folder, std::uint64_t stamp) const {
        const Key key = key_of(guide_folder);
        std::scoped_lock lock(mutex_);
        const auto found = entries_.find(key);
        if (found == entries_.end() || found->second.stamp != stamp) return nullptr;
        return found->second.value;
    }

    // Stores the value, replacing any for the folder.
    void store(const Path& guide_folder, std::uint64_t stamp, std::shared_ptr<const T> value) {
        Key key = key_of(guide_folder);
        std::scoped_lock lock(mutex_);
        if (entries_.size() >= kCapacity) entries_.clear();
        entries_.insert_or_assign(std::move(key), Cached{stamp, std::move(value)});
    }

    [[nodiscard]] std::size_t size() const {
        std::scoped_lock lock(mutex_);
        return entries_.size();
    }

    void clear() {
        std::scoped_lock lock(mutex_);
        entries_.clear();
    }

private:
    struct Cached {
        std::uint64_t stamp;
        std::shared_ptr<const T> value;
    };
    // Paths compare component by component ("a//b" is "a/b"): the key is
    // their components, each ended by a zero, found by hashing rather than
    // by comparing paths.
    using Key = Path::string_type;
    static Key key_of(const Path& path) {
        Key key;
        key.reserve(path.native().size() + 8);
        for (const Path& part : path) {
            key += part.native();
            key += Path::value_type{};
        }
        return key;
    }

    mutable std::mutex mutex_;
    base::KeyedMap<Key, Cached> entries_;
};

}  // namespace pavix::library
