// The organisation policy: reading both hives, merging and policy_get.

#include "system/policy.h"

#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace pavix::app {
namespace {

using testing::ShellTest;

constexpr std::string_view kDefaultPolicyJson =
    R"({"libraries":[],"defaultLibrary":null,"brandProfiles":[],"defaultPdfBrand":null,"appColoursBrand":null,)"
    R"("excludedApps":[],"blurTerms":[],"sensitiveFieldPatterns":[],"autoStart":null,"locked":[],)"
    R"("disableUpdateCheck":false,"disableKeystrokeRecording":false,"recordTypingByDefault":null,)"
    R"("includeOutputByDefault":null,"showUnnamedTyping":null,"language":null,"languageTone":null,)"
    R"("blurStrength":null,"disableGuideLocks":false,"guideLockRecoveryPassword":null,"recordPcAndLogin":null})";

bool mentions_policy(const std::vector<std::string>& lines) {
    return std::ranges::any_of(lines, [](const std::string& l) { return l.find("policy:") != std::string::npos; });
}

TEST_F(ShellTest, WithoutAPolicyKeyPolicyGetAnswersTheDefaultsAndLogsNothing) {
    start();
    EXPECT_EQ(call("policy_get").body, kDefaultPolicyJson);
    EXPECT_FALSE(mentions_policy(log_lines()));
}

TEST_F(ShellTest, PolicyGetMergesTheMachineAndTheUserHive) {
    desktop_.set_environment("USERPROFILE", R"(C:\Users\ann)");
    desktop_.set_environment("EMPTYVAR", "");
    load_registry(R"({
      "HKLM\\SOFTWARE\\Policies\\Zuvrak\\Pavix": {
        "Libraries": ["Team = D:\\Team\\Guides", "D:\\Team\\Guides/", "=D:\\Guides", "Archive=",
                      "d:\\team\\GUIDES", "%USERPROFILE%\\Guides", "D:/Shared/%USERNAME%"],
        "DefaultLibrary": "   ",
        "BrandProfiles": ["%EMPTYVAR%", " b.zuvbrand ", "B.ZUVBRAND"],
        "ExcludedApps": "Setup.exe;notepad.exe",
        "BlurTerms": "a; b;;A",
        "SensitiveFieldPatterns": ["x;y", "", "z"],
        "Locked": "screenshotquality; Foo",
        "DisableUpdateCheck": 0,
        "DisableKeystrokeRecording": "1",
        "RecordTypingByDefault": 2,
        "ShowUnnamedTyping": {"type": "REG_DWORD_BIG_ENDIAN", "value": 1},
        "DisableGuideLocks": {"type": "REG_QWORD", "value": 1},
        "Language": " de "
      },
      "HKCU\\SOFTWARE\\Policies\\Zuvrak\\Pavix": {
        "Libraries": ["U1", "U2"],
        "DefaultLibrary": "Team",
        "ExcludedApps": "NOTEPAD.EXE; calc.exe",
        "DisableUpdateCheck": 1,
        "DisableKeystrokeRecording": 1,
        "IncludeCommandOutputByDefault": 0,
        "RecordPcAndLogin": {"type": "REG_DWORD", "hex": "0100000000000000"},
        "GuideLockRecoveryPassword": "pw",
        "BlurStrength": "",
        "LanguageTone": "formal"
      }
    })");
    start();
    EXPECT_EQ(call("policy_get").body,
              R"({"libraries":[{"name":"Team","path":"D:\\Team\\Guides"},{"name":"Guides","path":"D:\\Team\\Guides/"},)"
              R"({"name":"D:\\Guides","path":"D:\\Guides"},{"name":"Guides","path":"C:\\Users\\ann\\Guides"},)"
              R"({"name":"%USERNAME%","path":"D:/Shared/ann"}],"defaultLibrary":"Team",)"
              R"("brandProfiles":["","b.zuvbrand"],"defaultPdfBrand":null,"appColoursBrand":null,)"
              R"("excludedApps":["Setup.exe","notepad.exe","calc.exe"],"blurTerms":["a","b"],)"
              R"("sensitiveFieldPatterns":["x;y","z"],"autoStart":null,"locked":["ScreenshotQuality"],)"
              R"("disableUpdateCheck":false,"disableKeystrokeRecording":true,"recordTypingByDefault":true,)"
              R"("includeOutputByDefault":false,"showUnnamedTyping":true,"language":"de","languageTone":"formal",)"
              R"("blurStrength":null,"disableGuideLocks":false,"guideLockRecoveryPassword":"pw",)"
              R"("recordPcAndLogin":null})");
    const auto lines = log_lines();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[WARN][zuvrak_pavix_lib::policy] policy: unknown setting in Locked ignored: Foo",
                         "[INFO][zuvrak_pavix_lib::policy] policy: 5 libraries, 3 excluded apps, 1 locked settings",
                     }));
    // Loaded once: a second call neither reads the registry again nor logs.
    EXPECT_EQ(&organisation_policy(), &organisation_policy());
    EXPECT_EQ(log_lines().size(), 2u);
}

TEST(OrganisationPolicy, AMachineListOrNumberWinsEvenWhenEmptyOrZero) {
    struct Case {
        const char* fixture;
        std::function<void(const OrganisationPolicy&)> check;
    };
    const Case cases[] = {
        {R"({"HKLM\\SOFTWARE\\Policies\\Zuvrak\\Pavix": {"Libraries": "", "BrandProfiles": " ; "},
             "HKCU\\SOFTWARE\\Policies\\Zuvrak\\Pavix": {"Libraries": ["A=D:\\A", "B=D:\\B"], "BrandProfiles": "x"}})",
         [](const OrganisationPolicy& p) {
             EXPECT_TRUE(p.libraries.empty());
             EXPECT_TRUE(p.brand_profiles.empty());
         }},
        {R"({"HKLM\\SOFTWARE\\Policies\\Zuvrak\\Pavix": {"DisableUpdateCheck": "1", "AutoStart": 0},
             "HKCU\\SOFTWARE\\Policies\\Zuvrak\\Pavix": {"DisableUpdateCheck": 1, "AutoStart": 1}})",
         [](const OrganisationPolicy& p) {
             EXPECT_TRUE(p.disable_update_check);
             EXPECT_EQ(p.auto_start, false);
         }},
        {R"({"HKCU\\SOFTWARE\\Policies\\Zuvrak\\Pavix": {"AutoStart": {"type": "REG_QWORD", "value": 1},
                                                         "DisableGuideLocks": 2}})",
         [](const OrganisationPolicy& p) {
             EXPECT_EQ(p.auto_start, std::nullopt);
             EXPECT_TRUE(p.disable_guide_locks);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        win32::sim::Desktop desktop;
        ASSERT_TRUE(win32::sim::load_registry_fixture(desktop, c.fixture).has_value());
        c.check(load_organisation_policy());
    }
}

TEST(OrganisationPolicy, ExpandsPercentReferencesOnce) {
    win32::sim::Desktop desktop;
    desktop.set_environment("USERNAME", "ann");
    desktop.set_environment("LOOP", "%USERNAME%");
    desktop.set_environment_units("BROKEN", std::u16string(1, char16_t(0xDC00)));
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"%NOSUCHVAR%\\x", "%NOSUCHVAR%\\x"},
        {"50%", "50%"},
        {"a%b", "a%b"},
        // A pair gives one "%" and its second "%" may open a reference; one
        // that is never closed is copied.
        {"%%", "%%"},
        {"%%%%", "%%%%"},
        {"%%USERNAME%", "%ann"},
        {"%username%.%USERNAME%", "ann.ann"},
        {"%LOOP%", "%USERNAME%"},
        {"%BROKEN%", "%BROKEN%"},
        {"a%b c%d", "a%b c%d"},
    };
    for (const auto& [text, expanded] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(expand_percent_variables(text), expanded);
    }
}

}  // namespace
}  // namespace pavix::app
