#include "pavix/base/keyed_hash.h"

#include <chrono>
#include <random>

namespace pavix::base {

namespace {

struct ProcessKey {
    std::uint64_t key0 = 0;
    std::uint64_t key1 = 0;
};

ProcessKey draw_key() noexcept {
    ProcessKey key;
    try {
        std::random_device source;
        key.key0 = std::uint64_t{source()} << 32 | source();
        key.key1 = std::uint64_t{source()} << 32 | source();
    } catch (...) {
        // No random source: the clock and where this process's code and
        // stack lie, which another process cannot read either.
        int here = 0;
        key.key0 = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   reinterpret_cast<std::uintptr_t>(&here);
        key.key1 = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
                   reinterpret_cast<std::uintptr_t>(&draw_key);
    }
    return key;
}

}  // namespace

SipHasher13 keyed_hasher() noexcept {
    static const ProcessKey key = draw_key();
    return SipHasher13(key.key0, key.key1);
}

std::size_t KeyedHash::operator()(std::string_view text) const {
    SipHasher13 hasher = keyed_hasher();
    hasher.write(text);
    return static_cast<std::size_t>(hasher.finish());
}

}  // namespace pavix::base
