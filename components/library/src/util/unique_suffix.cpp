#include "pavix/library/util/unique_suffix.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "pavix/base/hash.h"
#include "pavix/base/saturating.h"

namespace pavix::library {

namespace {

std::atomic<std::uint64_t> next_counter{0};

struct ThreadKeys {
    std::uint64_t key0 = 0;
    std::uint64_t key1 = 0;
};

ThreadKeys draw_keys() noexcept {
    unsigned char bytes[16]{};
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            break;  // no random source: the counter alone still keeps the digest inputs apart
        }
    }
    ThreadKeys keys;
    std::memcpy(&keys.key0, bytes, 8);
    std::memcpy(&keys.key1, bytes + 8, 8);
    return keys;
}

// Nanoseconds since 1970 at the precision of the Windows clock (100 ns), so
// the text looks alike wherever it was made; 0 before 1970.
std::uint64_t now_nanoseconds() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec < 0) return 0;
    const auto seconds = static_cast<std::uint64_t>(now.tv_sec);
    const std::uint64_t ticks = base::saturating_add(base::saturating_mul(seconds, std::uint64_t{10'000'000}),
                                                     static_cast<std::uint64_t>(now.tv_nsec) / 100);
    return base::saturating_mul(ticks, std::uint64_t{100});
}

}  // namespace

std::string unique_temp_suffix() {
    thread_local ThreadKeys keys = draw_keys();
    const std::uint64_t nanoseconds = now_nanoseconds();
    const std::uint64_t key0 = keys.key0++;  // wraps
    const std::uint64_t counter = next_counter.fetch_add(1, std::memory_order_relaxed);

    base::SipHasher13 hasher(key0, keys.key1);
    hasher.write_u64(counter);
    hasher.write_u64(nanoseconds);
    hasher.write_u32(static_cast<std::uint32_t>(::getpid()));

    char time_digits[16];
    char digest_digits[16];
    std::string suffix(base::hex16(nanoseconds, time_digits));
    suffix += base::hex16(hasher.finish(), digest_digits);
    return suffix;
}

}  // namespace pavix::library
