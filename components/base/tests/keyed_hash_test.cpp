#include "pavix/base/keyed_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>

#include "support/one_std_hash.h"

namespace pavix::base {
namespace {

// Ids that a shared library or a package could hold, made to share one value
// of std::hash: a container of that fixed hash keeps them all in one bucket,
// one keyed per process spreads them as it spreads any texts.
TEST(KeyedHash, TextsMadeToShareOneStdHashValueSpreadOverTheBuckets) {
    const auto texts = pavix::collisions::texts_of_one_std_hash(
        "step-", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", "", 64);
    const std::unordered_set<std::string> fixed(texts.begin(), texts.end());
    ASSERT_EQ(fixed.size(), texts.size());
    EXPECT_EQ(fixed.bucket_size(fixed.bucket(texts.front())), texts.size());

    const KeyedSet<> keyed(texts.begin(), texts.end());
    ASSERT_EQ(keyed.size(), texts.size());
    std::size_t fullest = 0;
    for (std::size_t bucket = 0; bucket < keyed.bucket_count(); ++bucket)
        fullest = std::max(fullest, keyed.bucket_size(bucket));
    EXPECT_LE(fullest, 8u);
    EXPECT_TRUE(keyed.contains(std::string_view(texts.back())));
}

}  // namespace
}  // namespace pavix::base
