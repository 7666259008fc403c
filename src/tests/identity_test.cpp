// identity_names and identity_machine through the dispatcher.

#include "shell/identity.h"

#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace pavix::app {
namespace {

using testing::ShellTest;

TEST_F(ShellTest, IdentityNamesFollowLoginOneDriveAndOffice) {
    desktop_.set_environment("USERNAME", "first.last");
    load_registry(R"({
      "HKCU\\Software\\Microsoft\\OneDrive\\Accounts\\Business1": {
        "UserEmail": "First.Last@example.com", "DisplayName": "  First Last "},
      "HKCU\\Software\\Microsoft\\OneDrive\\Accounts\\Personal": {
        "UserEmail": "ab@mail.example", "DisplayName": "@nobody"},
      "HKCU\\Software\\Microsoft\\OneDrive\\Accounts\\Empty": {"UserEmail": 5},
      "HKCU\\Software\\Microsoft\\Office\\Common\\UserInfo": {"UserName": "FIRST LAST"}
    })");
    start();
    // The local part First.Last repeats the login in lower case; "ab" and the
    // empty text before "@nobody" are too short; Office's name repeats the
    // display name.
    EXPECT_EQ(call("identity_names").body,
              R"(["first.last","First.Last@example.com","  First Last ","ab@mail.example","@nobody"])");
}

TEST_F(ShellTest, IdentityNamesCompareByTheFullLowerCaseMapping) {
    // Full lower-casing turns U+0130 into "i" and a combining dot above, so
    // only the candidate spelled that way repeats the login.
    desktop_.set_environment("USERNAME", "\u0130lkay");
    load_registry(R"({
      "HKCU\\Software\\Microsoft\\OneDrive\\Accounts\\A": {"DisplayName": "ilkay"},
      "HKCU\\Software\\Microsoft\\OneDrive\\Accounts\\B": {"DisplayName": "i\u0307lkay"}
    })");
    start();
    EXPECT_EQ(call("identity_names").body, "[\"\u0130lkay\",\"ilkay\"]");
}

TEST_F(ShellTest, IdentityNamesWithoutAccountsAreTheLoginOrNothing) {
    start();
    EXPECT_EQ(call("identity_names").body, R"(["ann"])");
    desktop_.set_environment("USERNAME", " ab ");
    EXPECT_EQ(call("identity_names").body, "[]");
    desktop_.unset_environment("USERNAME");
    EXPECT_EQ(call("identity_names").body, "[]");
}

TEST_F(ShellTest, IdentityMachineClampsAndNeverAnswersNull) {
    start();
    desktop_.set_environment("COMPUTERNAME", "  " + std::string(120, 'P') + " ");
    EXPECT_EQ(call("identity_machine").body, R"({"pc":")" + std::string(100, 'P') + R"(","login":"ann"})");
    desktop_.unset_environment("COMPUTERNAME");
    desktop_.set_environment_units("USERNAME", std::u16string(1, char16_t(0xD800)));
    EXPECT_EQ(call("identity_machine").body, R"({"pc":"","login":""})");
    EXPECT_EQ(clamp_text_100(std::string(99, 'a') + "\u00e9\u00e9"), std::string(99, 'a') + "\u00e9");
}

}  // namespace
}  // namespace pavix::app
