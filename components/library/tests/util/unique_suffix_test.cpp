#include "pavix/library/util/unique_suffix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <thread>

namespace pavix::library {
namespace {

TEST(UniqueTempSuffix, IsTimeThenDigestIn32LowerCaseHexDigits) {
    const auto before = std::chrono::system_clock::now();
    const std::string suffix = unique_temp_suffix();
    ASSERT_TRUE(std::regex_match(suffix, std::regex("[0-9a-f]{32}"))) << suffix;
    const std::uint64_t nanoseconds = std::stoull(suffix.substr(0, 16), nullptr, 16);
    EXPECT_EQ(nanoseconds % 100, 0u);  // the precision of the Windows clock
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(before.time_since_epoch());
    EXPECT_NEAR(static_cast<double>(nanoseconds), static_cast<double>(since_epoch.count()), 60e9);
}

TEST(UniqueTempSuffix, IsUniqueAcrossThreads) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    std::vector<std::vector<std::string>> made(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&made, t] {
                for (int i = 0; i < kPerThread; ++i) made[t].push_back(unique_temp_suffix());
            });
        }
    }
    std::set<std::string> all;
    for (const auto& list : made) all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), std::size_t{kThreads * kPerThread});
    // Within one clock tick only the digest tells calls apart.
    std::set<std::string> digests;
    for (const auto& suffix : all) digests.insert(suffix.substr(16));
    EXPECT_EQ(digests.size(), all.size());
}

}  // namespace
}  // namespace pavix::library
