#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "pavix/capture/sensitive.h"

namespace pavix::capture {
namespace {

const std::vector<std::string> kNoFurtherLabelWords;

TEST(NormaliseLabelWords, SplitsByCaseAndPunctuation) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Password", " password "},
        {"userPassword", " user password "},
        {"txtPwd", " txt pwd "},
        {"PINCode", " pin code "},
        {"PINs", " pins "},
        {"URLs list", " urls list "},
        {"APIKey", " api key "},
        {"APITokens", " api tokens "},
        {"APIsKey", " ap is key "},  // "s" followed by a letter is no plural
        {"pin2Code", " pin2code "},  // digits neither start nor end a word
        {"2FA code", " 2fa code "},
        {"One-time code", " one time code "},
        {"  Mot de passe :", " mot de passe "},
        {"CONTRASE\u00d1A", " contrase\u00f1a "},
        {"\u03a3\u039f\u03a3", " \u03c3\u03bf\u03c3 "},  // a capital sigma always becomes σ
        {"\u0130D", " i\u0307d "},                       // the full lower-case mapping
        {"\u30ed\u30b0\u30a4\u30f3\u30d1\u30b9\u30ef\u30fc\u30c9",
         " \u30ed\u30b0\u30a4\u30f3\u30d1\u30b9\u30ef\u30fc\u30c9 "},
        {"", "  "},
        {"*** --", "  "},
        {"a\xff"
         "b",
         " a b "},  // a malformed byte is no letter
    };
    for (const auto& [label, words] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(normalise_label_words(label), words);
    }
}

TEST(LabelMeansPassword, WorkedExamplesAndEdgeCases) {
    const std::pair<std::string_view, bool> cases[] = {
        {"Password", true},
        {"userPassword", true},
        {"txtPwd", true},
        {"PINCode", true},
        {"PINs", false},
        {"APIKey", true},
        {"APITokens", false},
        {"One-time code", true},
        {"Mot de passe :", true},
        {"CONTRASE\u00d1A", true},
        {"Contrasena", true},
        {"Shipping address", false},
        {"\u30ed\u30b0\u30a4\u30f3\u30d1\u30b9\u30ef\u30fc\u30c9", true},
        {"PASSWORD:", true},
        {"e-PIN", true},
        {"pass word", false},
        {"Spinner", false},
        {"tokens", false},
        {"pinned", false},
        {"Enter your PIN code", true},
        {"Salasona", false},
        {"SALAS\u00d5NA", true},
        {"Has\u0142o", true},
        {"\u041f\u0410\u0420\u041e\u041b\u042c", true},        // ПАРОЛЬ
        {"M\u1eadt kh\u1ea9u", true},                          // Mật khẩu
        {"\u039a\u03c9\u03b4\u03b9\u03ba\u03cc\u03c2", true},  // Κωδικός
        {"Slapta\u017eodis", true},
        {"\u015eifre", true},
        {"Kata Sandi", true},
        {"Your sortCode", true},
        {"Card No.", true},
        {"CVV2", false},                                 // one word "cvv2"
        {"\u8bf7\u8f93\u5165\u5bc6\u7801", true},        // 请输入密码: found inside a longer word
        {"\ube44\ubc00\ubc88\ud638\ud655\uc778", true},  // 비밀번호확인
        {"\u6697\u8a3c\u756a\u53f7", true},              // 暗証番号
        {"", false},
        {"   ", false},
    };
    for (const auto& [label, means] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(label_means_password(label, kNoFurtherLabelWords), means);
    }
}

TEST(LabelMeansPassword, LooksAtEveryLabel) {
    const std::array<std::string_view, 4> labels = {"", "Name", "Login", "Your passcode"};
    EXPECT_TRUE(label_means_password(labels, kNoFurtherLabelWords));
    const std::array<std::string_view, 4> plain = {"Name", "", "Street", "edit"};
    EXPECT_FALSE(label_means_password(plain, kNoFurtherLabelWords));
    EXPECT_FALSE(label_means_password(std::span<const std::string_view>(), kNoFurtherLabelWords));
}

TEST(LabelMeansPassword, FurtherWordsMatchLikeTableWords) {
    const std::vector<std::string> further = {"Customer ID", "memorableWord"};
    EXPECT_TRUE(label_means_password("customer-id", further));
    EXPECT_TRUE(label_means_password("Your CUSTOMER ID please", further));
    EXPECT_FALSE(label_means_password("CustomerIDs", further));
    EXPECT_FALSE(label_means_password("customer", further));
    EXPECT_TRUE(label_means_password("memorable word", further));
}

TEST(LabelMeansPassword, FurtherWordWithoutLettersOrDigitsNeverMatches) {
    // Such a word normalises to the same two spaces as a label without any
    // letters or digits; it must not mark every unnamed field as a password.
    const std::vector<std::string> further = {"", "  ", "***", "-"};
    for (const std::string_view label : {"", " ", "***", "--", "Name"}) {
        SCOPED_TRACE(label);
        EXPECT_FALSE(label_means_password(label, further));
    }
    const std::array<std::string_view, 2> empty_labels = {"", ""};
    EXPECT_FALSE(label_means_password(empty_labels, further));
}

}  // namespace
}  // namespace pavix::capture
