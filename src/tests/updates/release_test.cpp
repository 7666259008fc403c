#include "updates/release.h"

#include <gtest/gtest.h>

#include "updates/check.h"

namespace pavix::app {
namespace {

TEST(Rfc3339, GivesWholeSecondsInUtc) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;
    };
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59Z", -1},
        {"1969-12-31T23:59:59.5Z", -1},  // rounded down
        {"2024-02-29t12:30:00.123456789+02:00", 1709202600},
        {"2000-01-01T00:00:00-05:00", 946702800},
        {"2016-12-31T23:59:60z", 1483228799},  // a leap second reads as :59
        {"2017-01-01T00:59:60+01:00", 1483228799},
        {"0001-01-01T00:00:00Z", -62135596800},
        {"9999-12-31T23:59:59Z", 253402300799},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-04-31T00:00:00Z", std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"2024-01-01T24:00:00Z", std::nullopt},
        {"2024-01-01T12:00:60Z", std::nullopt},  // not the last second of a UTC day
        {"2024-01-01 00:00:00Z", std::nullopt},
        {"2024-01-01T00:00:00", std::nullopt},
        {"2024-01-01T00:00:00+0200", std::nullopt},
        {"2024-01-01T00:00:00+24:00", std::nullopt},
        {"2024-01-01T00:00:00.Z", std::nullopt},
        {"2024-01-01T00:00Z", std::nullopt},
        {"2024-1-01T00:00:00Z", std::nullopt},
        {"2024-01-01", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_rfc3339_seconds(c.text), c.seconds) << c.text;
}

TEST(ReleaseDocument, NamesWhatIsWrongWithADocument) {
    struct Case {
        const char* body;
        const char* failure;
    };
    const Case cases[] = {
        {"[]", "invalid type: sequence, expected struct ReleaseDocument"},
        {R"({"notes":"x"})", "missing field `version`"},
        {R"({"version":3})", "the `version` field is invalid: invalid type: integer `3`, expected a string"},
        {R"({"version":"1.0","url":"u","signature":"s"})", "the `version` field \"1.0\" is not a semantic version"},
        {R"({"version":"1.0.3","name":"1.0.3","url":"u","signature":"s"})", "duplicate field `version`"},
        {R"({"version":"1.0.3","pub_date":"yesterday","url":"u","signature":"s"})",
         "the `pub_date` field \"yesterday\" is not an RFC 3339 date-time"},
        {R"({"version":"1.0.3","signature":"s"})", "the `url` field was not set on the updater response"},
        {R"({"version":"1.0.3","url":"u"})", "the `signature` field was not set on the updater response"},
        {R"({"version":"1.0.3","platforms":{"windows-x86_64":{"url":"u"}}})",
         "the platform `windows-x86_64` is invalid: missing field `signature`"},
        {R"({"version":"1.0.3","url":"u","signature":"s","url":"v"})", "duplicate field `url` at line 1 column 55"},
    };
    for (const auto& c : cases) {
        auto release = parse_release_document(c.body);
        ASSERT_FALSE(release) << c.body;
        EXPECT_EQ(release.error(), c.failure) << c.body;
    }

    auto named = parse_release_document(R"({"name":"vv2.0.0-rc.1","notes":null,"url":"u","signature":"s","x":1})");
    ASSERT_TRUE(named) << named.error();
    EXPECT_EQ(named->version.to_string(), "2.0.0-rc.1");
    EXPECT_EQ(named->notes, std::nullopt);
}

TEST(UpdateEndpoint, FillsEveryPlaceholderAlsoPercentEncoded) {
    CheckRequest request{.running = *parse_semantic_version("1.0.2-rc.1+b7"),
                         .kind = InstallKind::checks,
                         .marker = InstallerMarker::nsis};
    EXPECT_EQ(
        fill_endpoint("https://u.example/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}?v="
                      "%7B%7Bcurrent_version%7D%7D&t=%7B%7Btarget%7D%7D&a=%7B%7Barch%7D%7D&b=%7B%7Bbundle_type%7D%7D",
                      request),
        "https://u.example/windows/x86_64/1.0.2-rc.1%2Bb7/nsis?v=1.0.2-rc.1%2Bb7&t=windows&a=x86_64&b=nsis");
    request.kind = InstallKind::portable;
    request.marker = InstallerMarker::none;
    EXPECT_EQ(fill_endpoint("https://u.example/{{target}}/{{bundle_type}}/release.json", request),
              "https://u.example/windows-x86_64-portable/unknown/release.json");
    EXPECT_EQ(fill_endpoint("https://u.example/update/release.json", request), "https://u.example/update/release.json");
}

TEST(UpdateSettings, NeedAnEndpoint) {
    auto settings =
        read_update_settings(R"({"endpoints":["https://a","https://b"],"pubkey":"k","requireSignedVersion":true})");
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->endpoints, (std::vector<std::string>{"https://a", "https://b"}));
    EXPECT_EQ(settings->pubkey, "k");
    EXPECT_TRUE(settings->require_signed_version);
    EXPECT_FALSE(read_update_settings(R"({"endpoints":[]})"));
    EXPECT_FALSE(read_update_settings(R"({"endpoints":[1]})"));
    EXPECT_FALSE(read_update_settings("{"));
    EXPECT_EQ(read_update_settings(R"({"endpoints":["https://a"],"pubkey":7})")->pubkey, std::nullopt);
}

}  // namespace
}  // namespace pavix::app
