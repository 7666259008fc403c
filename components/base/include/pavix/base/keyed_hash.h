#pragma once
// The one hash of containers filled from outside text (names in a package,
// ids from a shared library or a caller, anything a file chooses):
// SipHash-1-3 under a key drawn once per process from the system's random
// source. A fixed hash, as std::hash is, lets text made elsewhere gather
// every key in one bucket, which makes each insertion and lookup compare
// with all the keys before it; no one outside the process knows this key.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "pavix/base/hash.h"

namespace pavix::base {

// A SipHash-1-3 hasher under the process's key, for a key of several parts
// (write each part's length before it, so that parts cannot run together).
[[nodiscard]] SipHasher13 keyed_hasher() noexcept;

struct KeyedHash {
    using is_transparent = void;  // found by any text, as std::string_view
    // Not noexcept on purpose: containers then keep each key's hash beside
    // it, so that a long key is hashed once, not again at every rehash and
    // at every key a lookup passes.
    [[nodiscard]] std::size_t operator()(std::string_view text) const;
};

template <class Key = std::string>
using KeyedSet = std::unordered_set<Key, KeyedHash, std::equal_to<>>;
template <class Key, class Value>
using KeyedMap = std::unordered_map<Key, Value, KeyedHash, std::equal_to<>>;

}  // namespace pavix::base
