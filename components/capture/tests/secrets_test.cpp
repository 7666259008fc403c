#include "pavix/capture/secrets.h"

#include <gtest/gtest.h>

#include <vector>

#include "pavix/capture/sensitive.h"
#include "support/mask_notation.h"

namespace pavix::capture {
namespace {

const std::vector<std::string> kNoFurtherWords;

using test_support::with_mask;

struct ScanCase {
    std::string_view command;
    std::string_view masked;  // "~~~~" stands for the mask
    std::vector<std::string> secrets;
};

void check_scans(const std::vector<ScanCase>& cases, std::span<const std::string> further = kNoFurtherWords) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const SecretScan scan = scan_command_for_secrets(c.command, further);
        EXPECT_EQ(scan.text, with_mask(c.masked));
        EXPECT_EQ(scan.secrets, c.secrets);
    }
}

TEST(ScanCommandForSecrets, EachRule) {
    check_scans({
        // 1: name and value
        {"tool --db-password=hunter22 --verbose", "tool --db-password=~~~~ --verbose", {"hunter22"}},
        {"tool.exe /Password:hunter22", "tool.exe /Password:~~~~", {"hunter22"}},
        {"tool -Token:abc123", "tool -Token:~~~~", {"abc123"}},
        {"DB_PASSWORD=s3cr3t ./run", "DB_PASSWORD=~~~~ ./run", {"s3cr3t"}},
        {"$secret='q1w2e3'", "$secret='~~~~'", {"q1w2e3"}},
        {"$env:API_KEY=\"k-123\"", "$env:API_KEY=\"~~~~\"", {"k-123"}},
        {"curl https://x.example/a?user=jo&access_key=AK1;",
         "curl https://x.example/a?user=jo&access_key=~~~~;",
         {"AK1"}},
        {"curl 'https://u:pw1@x.example/?token=t0k'", "curl 'https://u:pw1@x.example/?token=~~~~'", {"t0k"}},
        {"PGPASSWORD=s3cr3t psql", "PGPASSWORD=s3cr3t psql", {}},  // the word is glued to another
        {"MYSQL_PWD=abc mysql", "MYSQL_PWD=~~~~ mysql", {"abc"}},
        {"dbPassword=(xyz),", "dbPassword=(~~~~),", {"xyz"}},
        {"password=", "password=", {}},
        {"--password=--other", "--password=~~~~", {"--other"}},  // rule 1 takes any value
        // 2: option followed by its value
        {"mysql --password hunter22 db", "mysql --password ~~~~ db", {"hunter22"}},
        {"Connect -Password 'P w d!' -Force", "Connect -Password '~~~~' -Force", {"P w d!"}},
        {"run /token abc", "run /token ~~~~", {"abc"}},
        {"mysql --password --force", "mysql --password --force", {}},
        {"mysql -p hunter22", "mysql -p hunter22", {}},
        {"mysql --password", "mysql --password", {}},
        // 3: assignment
        {"$Token = 'abc123'", "$Token = '~~~~'", {"abc123"}},
        {"SET Password = pa55", "SET Password = ~~~~", {"pa55"}},
        {"set   DB_PWD = pa55", "set   DB_PWD = ~~~~", {"pa55"}},
        {"echo Password = pa55", "echo Password = pa55", {}},
        {"setx Password = pa55", "setx Password = pa55", {}},
        {"$Token = -x", "$Token = -x", {}},
        // 4: keywords
        {"curl -H Authorization: Bearer eyJabc", "curl -H Authorization: Bearer ~~~~", {"eyJabc"}},
        {"auth basic dXNlcjpwdw==", "auth basic ~~~~", {"dXNlcjpwdw=="}},
        {"ConvertTo-SecureString 'Pa55' -AsPlainText", "ConvertTo-SecureString '~~~~' -AsPlainText", {"Pa55"}},
        {"convertto-securestring -String 'Pa55'", "convertto-securestring -String 'Pa55'", {}},
        // 5: credentials inside a token
        {"curl -H 'Authorization: Bearer eyJ.a.b' x", "curl -H 'Authorization: Bearer ~~~~' x", {"eyJ.a.b"}},
        {"-H \"authorization: BASIC dXM=\"", "-H \"authorization: BASIC ~~~~\"", {"dXM="}},
        {"'Bearer '", "'Bearer '", {}},
        // 6: address with a password
        {"git clone https://jo:tok3n@git.example/r.git", "git clone https://jo:~~~~@git.example/r.git", {"tok3n"}},
        {"psql postgres://jo:p:w@db/x", "psql postgres://jo:~~~~@db/x", {"p:w"}},
        {"git clone https://jo:p@ss@git.example/r@x", "git clone https://jo:~~~~@git.example/r@x", {"p@ss"}},
        {"x://u:p?q@h", "x://u:~~~~@h", {"p?q"}},
        {"git clone https://jo@git.example/r.git", "git clone https://jo@git.example/r.git", {}},
        {"https://x.example/a:b@c", "https://x.example/a:b@c", {}},
        {"ftp://jo:@host", "ftp://jo:@host", {}},
    });
}

TEST(ScanCommandForSecrets, EdgeCases) {
    check_scans({
        {"", "", {}},
        // A rule 1 hit in an address ends the token's turn: the user part is left.
        {"https://jo:pw9@x.example/?password=V1", "https://jo:pw9@x.example/?password=~~~~", {"V1"}},
        // The same value twice: masked twice, listed once, in order of first place.
        {"--token=aaa --pwd bbb --secret=aaa", "--token=~~~~ --pwd ~~~~ --secret=~~~~", {"aaa", "bbb"}},
        // Overlapping spans: the one that starts first wins; rule 2 on "--password"
        // records "pin=1234" and rule 1 on that token records "1234" inside it.
        {"--password pin=1234", "--password ~~~~", {"pin=1234"}},
        // A span inside one already masked is dropped whole.
        {"--pwd 'token=abc'", "--pwd '~~~~'", {"token=abc"}},
        // An open quote runs to the end of its line only.
        {"--password 'a b\n--token=c d", "--password '~~~~\n--token=~~~~ d", {"a b", "c"}},
        // Windows line ends: the carriage return ends the last token.
        {"--password abc\r\nnext", "--password ~~~~\r\nnext", {"abc"}},
        // Tokens are cut at any White_Space character.
        {"--password\u00a0abc\u3000x", "--password\u00a0~~~~\u3000x", {"abc"}},
        // Card numbers and IBANs are masked at the end without being listed.
        {"pay 0000 0000 0000 0018 --pin 4321", "pay ~~~~0018 --pin ~~~~", {"4321"}},
        {"call 07000 000000", "call 07000 000000", {}},  // only the payment masker runs
    });
}

TEST(ScanCommandForSecrets, FurtherWordsNameSecrets) {
    const std::vector<std::string> further = {"customer ref"};
    check_scans({{"tool --customer-ref=C-77 --customerRef C-78",
                  "tool --customer-ref=~~~~ --customerRef ~~~~",
                  {"C-77", "C-78"}}},
                further);
}

TEST(OptionNameMeansSecret, StripsPrefixesAndQuotes) {
    const std::pair<std::string_view, bool> cases[] = {
        {"--db-password", true}, {"/Password", true},  {"$env:API_KEY", true}, {"'SECRET'", true},
        {"-p", false},           {"$ENV:pwd", true},   {"-/$-token", true},    {"\"'--pin'\"", true},
        {"--", false},           {"$env:", false},     {"env:x", false},       {"PGPASSWORD", false},
        {"DB_PASSWORD", true},   {"dbPassword", true}, {"MYSQL_PWD", true},    {"''", false},
    };
    for (const auto& [name, secret] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(option_name_means_secret(name, kNoFurtherWords), secret);
    }
}

TEST(LooksLikeOption, NeedsALetterAfterThePrefix) {
    for (const std::string_view yes : {"-p", "--password", "/P", "-Force"}) EXPECT_TRUE(looks_like_option(yes)) << yes;
    for (const std::string_view no : {"-", "--", "-1", "--1", "---x", "/", "/1", "p", "", "'-p'"})
        EXPECT_FALSE(looks_like_option(no)) << no;
}

TEST(RecordValueToken, AddsAtMostOneStrippedSpan) {
    const std::string_view text = "a ('v1'), -x \"\" ok;";
    const std::vector<TextRange> tokens = {{0, 1}, {2, 9}, {10, 12}, {13, 15}, {16, 19}};
    const std::pair<std::size_t, std::vector<TextRange>> cases[] = {
        {1, {{4, 6}}},             // ('v1'), → v1
        {2, {}},                   // an option
        {3, {}},                   // nothing left inside the quotes
        {4, {{16, 18}}}, {5, {}},  // no such token
    };
    for (const auto& [index, want] : cases) {
        SCOPED_TRACE(index);
        std::vector<TextRange> spans;
        record_value_token(text, tokens, index, spans);
        EXPECT_EQ(spans, want);
    }
}

TEST(MaskSecretValues, MasksEveryOccurrenceOfLongerValues) {
    struct Case {
        std::string_view text;
        std::vector<std::string> secrets;
        std::string_view masked;
    };
    const Case cases[] = {
        {"user hunter22 logged in with hunter22", {"hunter22"}, "user ~~~~ logged in with ~~~~"},
        {"ab abc", {"ab", "abc"}, "ab ~~~~"},  // two characters are left alone
        {"\u00e9\u00e9 \u00e9\u00e9\u00e9",
         {"\u00e9\u00e9"},
         "\u00e9\u00e9 \u00e9\u00e9\u00e9"},  // counted in characters
        {"aaaaaaa", {"aaa"}, "~~~~~~~~a"},    // left to right without overlap
        // Later values are sought in the text as already changed.
        {"xabcx abc", {"abc", "x~~~~x"}, "~~~~ ~~~~"},
        {"card 0000 0000 0000 0018", {}, "card ~~~~0018"},
        {"", {"abc"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> secrets;
        for (const auto& s : c.secrets) secrets.push_back(with_mask(s));
        EXPECT_EQ(mask_secret_values(c.text, secrets), with_mask(c.masked));
    }
}

TEST(MaskSecretValues, NeverSplitsACharacter) {
    // "\x82\xac\xe2" is inside "€€" (E2 82 AC E2 82 AC) but is no character of it.
    const std::vector<std::string> secrets = {"\x82\xac\xe2"};
    EXPECT_EQ(mask_secret_values("\u20ac\u20ac", secrets), "\u20ac\u20ac");
    // In malformed text a stray continuation byte is a character of its own.
    EXPECT_EQ(mask_secret_values("a\x82\xac\xe2 b", secrets), "a" + std::string(kHiddenTextMask) + " b");
}

}  // namespace
}  // namespace pavix::capture
