// The brand-profile store: listing, sorting, saving with its checks,
// deleting, and the brands the organisation manages.

#include "user_files/brands.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "command_answers.h"
#include "pavix/json/write.h"
#include "pavix/library/fs/posix_file_system.h"
#include "shell_fixture.h"
#include "support/temp_folder.h"

namespace pavix::app {
namespace {

using testing::expect_command_error;
using testing::expect_framework_error;
using testing::expect_value;
using testing::json_text;
using testing::read_text_file;
using testing::write_text_file;
namespace fs = std::filesystem;

constexpr std::string_view kInvalidId = "The brand profile has an invalid id.";
constexpr std::string_view kSetByPolicy = "Your organisation manages this brand, so it can't be changed here.";
constexpr std::string_view kNotDeployed = "Only a brand your organisation deploys is saved this way.";

std::string profile_args(std::string_view profile) { return R"({"profile":)" + std::string(profile) + "}"; }

class BrandsTest : public testing::ShellTest {
protected:
    fs::path brands() const { return root_ / "appdata" / "Zuvrak" / "Pavix" / "brands"; }

    // A brand file with that "/profile/id", listed by the policy.
    void deploy(std::vector<std::pair<std::string, std::string>> files) {
        std::vector<std::string> paths;
        for (const auto& [name, text] : files) {
            write_text_file(root_ / "deployed" / name, text);
            paths.push_back((root_ / "deployed" / name).string());
        }
        desktop_.set_registry_value(win32::HKEY_LOCAL_MACHINE, kPolicyKey, "BrandProfiles",
                                    win32::sim::RegistryValue::multi_sz(paths));
        reset_organisation_policy_for_testing();
    }
    static std::string brand_file(std::string_view id) {
        return R"({"format": "zuvbrand", "profile": {"id": )" + json_text(id) + "}}";
    }
};

TEST_F(BrandsTest, WithoutABrandsFolderTheListIsEmptyAndTheFirstSaveMakesIt) {
    start();
    expect_value(call("brands_list"), "[]");
    expect_value(call("brands_managed_ids"), "[]");
    expect_value(call("brands_save", profile_args(R"({"id": "Main", "name": "Main", "logo": {"w": 2}})")), "null");
    EXPECT_EQ(read_text_file(brands() / "Main" / "profile.json"),
              "{\n  \"id\": \"Main\",\n  \"logo\": {\n    \"w\": 2\n  },\n  \"name\": \"Main\"\n}");
    expect_value(call("brands_list"), R"([{"id":"Main","logo":{"w":2},"name":"Main"}])");
}

TEST_F(BrandsTest, TheListLeavesOutWhatIsNoStoredBrand) {
    start();
    write_text_file(brands() / "good" / "profile.json", R"({"id": "good", "name": "Good"})");
    fs::create_directories(brands() / "empty");
    write_text_file(brands() / "other" / "profile.json", R"({"id": "OTHER"})");
    write_text_file(brands() / "broken" / "profile.json", R"({"id": "broken")");
    write_text_file(brands() / "array" / "profile.json", R"(["array"])");
    write_text_file(brands() / "loose", R"({"id": "loose"})");
    write_text_file(brands() / "bad.name" / "profile.json", R"({"id": "bad.name"})");
    // A link to a folder that would pass every other test.
    write_text_file(root_ / "elsewhere" / "linked" / "profile.json", R"({"id": "linked"})");
    fs::create_directory_symlink(root_ / "elsewhere" / "linked", brands() / "linked");
    expect_value(call("brands_list"), R"([{"id":"good","name":"Good"}])");
}

// Lists a folder in a chosen order of names, so that a test can see what the
// listing order decides.
class OrderedListing final : public library::PosixFileSystem {
public:
    explicit OrderedListing(std::vector<std::string> order) : order_(std::move(order)) {}
    std::expected<library::FolderListing, library::IoError> list_folder(const library::Path& folder) override {
        auto listing = PosixFileSystem::list_folder(folder);
        if (!listing) return listing;
        const auto rank = [this](const auto& entry) {
            return entry ? std::ranges::find(order_, entry->name) - order_.begin() : 0;
        };
        std::ranges::sort(*listing, {}, rank);
        return listing;
    }

private:
    std::vector<std::string> order_;
};

TEST(BrandList, SortsByTheLowerCasedNameAndKeepsTheListingOrderOfEqualNames) {
    library::testing::TempFolder folder;
    const std::pair<std::string_view, std::string_view> brands[] = {
        {"b", R"({"id": "b", "name": "beta"})"},
        {"a2", R"({"id": "a2", "name": "alpha"})"},
        {"a1", R"({"id": "a1", "name": "Alpha"})"},
        {"none", R"({"id": "none", "logo": 1})"},
        {"s1", R"({"id": "s1", "name": "\u03bf\u03c3"})"},  // οσ
        {"s2", R"({"id": "s2", "name": "\u039f\u03a3"})"},  // ΟΣ: a final sigma, which sorts first
        {"n", R"({"id": "n", "name": 7})"},
    };
    for (const auto& [id, text] : brands) library::testing::write_text(folder / id / "profile.json", text);
    for (const auto& order : {std::vector<std::string>{"b", "a1", "a2", "none", "s1", "s2", "n"},
                              std::vector<std::string>{"s1", "n", "a2", "b", "a1", "s2", "none"}}) {
        OrderedListing listing(order);
        std::vector<std::string> ids;
        for (const auto& profile : list_brand_profiles(folder.path(), listing))
            ids.push_back(*profile.as_object()->find("id")->as_string());
        const bool alpha_first = std::ranges::find(order, "a1") < std::ranges::find(order, "a2");
        const bool none_first = std::ranges::find(order, "none") < std::ranges::find(order, "n");
        const std::string a = alpha_first ? "a1" : "a2", b = alpha_first ? "a2" : "a1";
        const std::string x = none_first ? "none" : "n", y = none_first ? "n" : "none";
        EXPECT_EQ(ids, (std::vector<std::string>{x, y, a, b, "b", "s2", "s1"}));
    }
}

TEST_F(BrandsTest, SavingChecksTheIdTheSizeAndTheCapitalLetters) {
    start();
    const std::string id64(64, 'a');
    expect_value(call("brands_save", profile_args(R"({"id": ")" + id64 + R"("})")), "null");
    for (const std::string& profile :
         {R"({"id": ")" + std::string(65, 'a') + R"("})", std::string(R"({"id": ""})"), std::string(R"({"id": "a b"})"),
          std::string(R"({"id": "a.b"})"), std::string(R"({"id": 5})"), std::string(R"({"name": "x"})"),
          std::string(R"(["x"])"), std::string("null")}) {
        SCOPED_TRACE(profile);
        expect_command_error(call("brands_save", profile_args(profile)), "invalidBrand", kInvalidId);
    }

    expect_value(call("brands_save", profile_args(R"({"id": "Acme", "name": "one"})")), "null");
    expect_value(call("brands_save", profile_args(R"({"id": "Acme", "name": "two"})")), "null");
    EXPECT_EQ(read_text_file(brands() / "Acme" / "profile.json"), "{\n  \"id\": \"Acme\",\n  \"name\": \"two\"\n}");
    expect_command_error(call("brands_save", profile_args(R"({"id": "ACME"})")), "invalidBrand",
                         "Another brand already has this id with different capital letters.");
    write_text_file(brands() / "Zed", "");  // a file counts too
    expect_command_error(call("brands_save", profile_args(R"({"id": "ZED"})")), "invalidBrand",
                         "Another brand already has this id with different capital letters.");
    EXPECT_EQ(library::testing::names_in(brands()), (std::vector<std::string>{"Acme", "Zed", id64}));

    expect_framework_error(call("brands_save", "{}"), "command brands_save missing required key profile");
}

TEST_F(BrandsTest, AProfileOver24MiBOfPrettyJsonIsRefusedUnwritten) {
    start();
    const json::Value empty_logo = json::Object{{"id", "big"}, {"logo", ""}};
    const std::size_t room = kMaxBrandProfileBytes - json::to_json_pretty(empty_logo).size();
    json::Value profile = json::Object{{"id", "big"}, {"logo", std::string(room + 1, 'x')}};
    expect_command_error(framework::call_as_page(*app_, "brands_save", "main",
                                                 framework::JsonArgs{json::Object{{"profile", std::move(profile)}}}),
                         "tooLarge", "The brand profile is too large. Use a smaller logo.");
    EXPECT_FALSE(fs::exists(brands()));
}

TEST(BrandSize, APrettyTextAtTheLimitIsWrittenAndOneByteMoreIsNot) {
    library::testing::TempFolder folder;
    const json::Value profile = json::Object{{"id", "big"}, {"logo", "xxxx"}};
    const std::size_t size = json::to_json_pretty(profile).size();
    const auto refused = validate_and_write_brand(folder.path(), profile, library::default_file_system(), size - 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "tooLarge");
    EXPECT_FALSE(fs::exists(folder / "big"));
    EXPECT_TRUE(validate_and_write_brand(folder.path(), profile, library::default_file_system(), size));
    EXPECT_EQ(fs::file_size(folder / "big" / "profile.json"), size);
}

TEST_F(BrandsTest, ThePolicysBrandsAreProtectedIgnoringCaseAndSavedOnlyExactly) {
    deploy({{"acme.zuvbrand", brand_file("acme")},
            {"other.zuvbrand", R"({"format": "zuvtheme", "profile": {"id": "other"}})"},
            {"broken.zuvbrand", "{"},
            {"noid.zuvbrand", R"({"format": "zuvbrand", "profile": {"id": 3}})"}});
    start();
    expect_value(call("brands_managed_ids"), R"(["acme"])");
    expect_command_error(call("brands_save", profile_args(R"({"id": "ACME"})")), "setByPolicy", kSetByPolicy);
    expect_command_error(call("brands_delete", R"({"id": "ACME"})"), "setByPolicy", kSetByPolicy);
    expect_command_error(call("brands_save_managed", profile_args(R"({"id": "ACME"})")), "invalidBrand", kNotDeployed);
    expect_command_error(call("brands_save_managed", profile_args(R"({"id": "other"})")), "invalidBrand", kNotDeployed);
    EXPECT_FALSE(fs::exists(brands()));

    expect_value(call("brands_save_managed", profile_args(R"({"id": "acme", "name": "Acme"})")), "null");
    EXPECT_EQ(read_text_file(brands() / "acme" / "managed.json"), R"({ "deployedBy": "policy", "formatVersion": 1 })");
    EXPECT_EQ(fs::file_size(brands() / "acme" / "managed.json"), 46u);
    expect_value(call("brands_save_managed", profile_args(R"({"id": "acme", "name": "Acme 2"})")), "null");
    expect_value(call("brands_list"), R"([{"id":"acme","name":"Acme 2"}])");
}

TEST_F(BrandsTest, ABrandStaysManagedAfterThePolicyDropsIt) {
    deploy({{"acme.zuvbrand", brand_file("acme")}});
    start();
    expect_value(call("brands_save_managed", profile_args(R"({"id": "acme"})")), "null");
    deploy({});
    expect_value(call("brands_managed_ids"), R"(["acme"])");
    expect_command_error(call("brands_save", profile_args(R"({"id": "Acme"})")), "setByPolicy", kSetByPolicy);
    expect_command_error(call("brands_delete", R"({"id": "acme"})"), "setByPolicy", kSetByPolicy);
    expect_command_error(call("brands_save_managed", profile_args(R"({"id": "acme"})")), "invalidBrand", kNotDeployed);
    EXPECT_TRUE(fs::exists(brands() / "acme" / "profile.json"));
}

TEST_F(BrandsTest, ManagedIdsAreListedOnceInThePolicysSpelling) {
    deploy({{"a.zuvbrand", brand_file("Acme")}, {"b.zuvbrand", brand_file("x y")}, {"c.zuvbrand", brand_file("Acme")}});
    start();
    for (const char* id : {"acme", "Beta", "gamma"}) write_text_file(brands() / id / "profile.json", "{}");
    write_text_file(brands() / "acme" / "managed.json", "");
    write_text_file(brands() / "Beta" / "managed.json", "");
    fs::create_directories(brands() / "gamma" / "managed.json");  // a folder is no marker
    write_text_file(brands() / "bad.id" / "managed.json", "");
    // The policy's ids are taken as they are, repeats and all.
    expect_value(call("brands_managed_ids"), R"(["Acme","x y","Acme","Beta"])");
}

TEST_F(BrandsTest, DeletingRemovesTheWholeFolderAndAMissingOneIsFine) {
    start();
    expect_value(call("brands_save", profile_args(R"({"id": "old"})")), "null");
    write_text_file(brands() / "old" / "logos" / "a.png", "png");
    expect_value(call("brands_delete", R"({"id": "old"})"), "null");
    EXPECT_FALSE(fs::exists(brands() / "old"));
    expect_value(call("brands_delete", R"({"id": "never"})"), "null");
    expect_command_error(call("brands_delete", R"({"id": "../x"})"), "invalidBrand", kInvalidId);
}

}  // namespace
}  // namespace pavix::app
