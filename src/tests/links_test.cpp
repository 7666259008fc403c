// Opening links, web pages, Explorer and the support e-mail; the browser
// link's status.

#include <gtest/gtest.h>

#include <thread>

#include "shell/support.h"
#include "shell_fixture.h"
#include "system/shell_open.h"

namespace pavix::app {
namespace {

using testing::ShellTest;
using testing::write_text_file;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kRundll32 = R"("C:\Windows\System32\rundll32.exe" url.dll,FileProtocolHandler )";
constexpr std::string_view kRefusedLink =
    R"({"code":"openFailed","message":"Only email and web links can be opened."})";
constexpr std::string_view kRefusedPage = R"({"code":"openFailed","message":"That page can't be opened."})";
constexpr std::string_view kFileGone = R"({"code":"notFound","message":"The support file isn't there any more."})";
constexpr std::string_view kMailto =
    "mailto:support@zuvrak.example?subject=Pavix%3A%20help%20needed&body=Please%20describe%20what%20happened%20and%"
    "20what%20you%20expected.%0D%0A%0D%0AThe%20support%20file%20is%20in%20the%20folder%20Pavix%20just%20opened.%"
    "20Please%20attach%20it%20to%20this%20email.";

class LinksTest : public ShellTest {
protected:
    std::vector<std::string> started() const {
        std::vector<std::string> lines;
        for (const auto& p : desktop_.started_processes()) lines.push_back(p.command_line);
        return lines;
    }
    fs::path support() const { return root_ / "xdg-data" / "com.zuvrak.pavix" / "support"; }
    fs::path bundle() const { return support() / "Pavix support 2025-06-01 10-00-00.zip"; }
    std::string path_args(const fs::path& path, std::string_view more = "") const {
        return R"({"path":")" + path.string() + "\"" + std::string(more) + "}";
    }
    // The e-mail runs on its own thread; wait for its last program start.
    void wait_for_starts(std::size_t n) const {
        for (int i = 0; i < 10'000 && desktop_.started_processes().size() < n; ++i) std::this_thread::sleep_for(1ms);
    }
};

TEST_F(LinksTest, OpenLinkTakesOnlyMailAndEncryptedWebAddresses) {
    const std::pair<std::string_view, bool> cases[] = {
        {"https://example.com/a?b=c", true},
        {"HTTPS://Example.com/A", true},
        {"MailTo:ann@example.com", true},
        {"mailto:", true},
        {"https://", true},
        {"https://a b", true},
        {"https://example.com/\u00a0", true},
        {"http://example.com", false},
        {"ftp://example.com", false},
        {"file:///C:/Windows", false},
        {"mailto", false},
        {"mailt:ann@example.com", false},
        {"https:/", false},
        {" https://example.com", false},
        {"https://a\tb", false},
        {"https://a\nb", false},
        {"https://a\u0085b", false},
        {"https://a\x7f", false},
        {"https://a\xff", false},
        {"", false},
    };
    start();
    std::vector<std::string> expected;
    for (const auto& [address, accepted] : cases) {
        SCOPED_TRACE(address);
        const auto opened = open_link(address);
        EXPECT_EQ(opened.has_value(), accepted);
        if (!accepted) {
            EXPECT_EQ(opened.error().code, "openFailed");
            EXPECT_EQ(opened.error().message, "Only email and web links can be opened.");
            continue;
        }
        // Passed on as received; an address with a blank is one quoted argument.
        expected.push_back(std::string(kRundll32) + (address.find(' ') != std::string_view::npos
                                                         ? "\"" + std::string(address) + "\""
                                                         : std::string(address)));
    }
    EXPECT_EQ(started(), expected);
}

TEST(PercentEncode, KeepsOnlyUnreservedBytes) {
    EXPECT_EQ(percent_encode("a ~"), "a%20~");
    EXPECT_EQ(percent_encode("\u00e9"), "%C3%A9");
    EXPECT_EQ(percent_encode("AZaz09-._\r\n:/?&="), "AZaz09-._%0D%0A%3A%2F%3F%26%3D");
}

TEST(WindowsCommandLine, QuotesWhatWouldSplitAndEscapesQuotes) {
    const ProcessCommand command{
        R"(C:\Windows\explorer.exe)",
        {{"plain"}, {""}, {"a b"}, {R"(say "hi")"}, {R"(C:\dir\)"}, {R"(C:\a b\)"}, {R"(/select,"C:\a b")", true}}};
    EXPECT_EQ(windows_command_line(command),
              R"("C:\Windows\explorer.exe" plain "" "a b" "say \"hi\"" C:\dir\ "C:\a b\\" /select,"C:\a b")");
}

TEST_F(LinksTest, AFailedStartAnswersTheSystemText) {
    start();
    desktop_.fail("CreateProcessW", win32::ERROR_ACCESS_DENIED);
    EXPECT_EQ(call("open_web_page", R"({"page":"zuvrak"})").body,
              R"x({"code":"openFailed","message":"Access is denied. (os error 5)"})x");
}

TEST_F(LinksTest, OpenWebPageOpensOnlyTheFixedPages) {
    start();
    const std::string long_name(214, 'a');
    struct Case {
        std::string args;
        std::string opened;  // "" when refused
    };
    const Case cases[] = {
        {R"({"page":"npm","name":"@scope/pkg.js"})", "https://www.npmjs.com/package/@scope/pkg.js"},
        {R"({"page":"npm","name":"react"})", "https://www.npmjs.com/package/react"},
        {R"({"page":"npm","name":")" + long_name + R"("})", "https://www.npmjs.com/package/" + long_name},
        {R"({"page":"npm","name":"@s/)" + long_name + R"("})", "https://www.npmjs.com/package/@s/" + long_name},
        {R"({"page":"npm","name":")" + long_name + R"(a"})", ""},
        {R"({"page":"npm","name":"@/pkg"})", ""},
        {R"({"page":"npm","name":"@scope"})", ""},
        {R"({"page":"npm","name":"@scope/"})", ""},
        {R"({"page":"npm","name":"React"})", ""},
        {R"({"page":"npm","name":""})", ""},
        {R"({"page":"npm","name":null})", ""},
        {R"({"page":"native","name":")" + std::string(64, 'Z') + R"("})",
         "https://tracker.debian.org/pkg/" + std::string(64, 'Z')},
        {R"({"page":"native","name":"lib_web-p2"})", "https://tracker.debian.org/pkg/lib_web-p2"},
        {R"({"page":"native","name":")" + std::string(65, 'z') + R"("})", ""},
        {R"({"page":"native","name":""})", ""},
        {R"({"page":"native","name":"a.b"})", ""},
        {R"({"page":"pavix"})", "https://pavix.zuvrak.example/#download"},
        {R"({"page":"pavix","name":null})", "https://pavix.zuvrak.example/#download"},
        {R"({"page":"pavix","name":"x"})", ""},
        {R"({"page":"pavix","name":""})", ""},
        {R"({"page":"zuvrak"})", "https://zuvrak.example/"},
        {R"({"page":"source"})", "https://github.com/zuvrak/pavix"},
        {R"({"page":"Source"})", ""},
        {R"({"page":"https://evil.example"})", ""},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto answer = call("open_web_page", c.args);
        if (c.opened.empty()) {
            EXPECT_EQ(answer.body, kRefusedPage);
        } else {
            EXPECT_EQ(answer.body, "null");
            expected.push_back(std::string(kRundll32) + c.opened);
        }
    }
    EXPECT_EQ(started(), expected);
    EXPECT_EQ(call("open_web_page", R"({"name":"react"})").body, "command open_web_page missing required key page");
}

TEST_F(LinksTest, OnlyAFileDirectlyInTheSupportFolderIsShownOrMailed) {
    start();
    write_text_file(bundle(), "zip");
    write_text_file(support() / "older" / "bundle.zip", "zip");
    write_text_file(root_ / "elsewhere.zip", "zip");
    fs::create_directories(support() / "a-folder");
    fs::create_symlink(root_ / "elsewhere.zip", support() / "link.zip");
    const fs::path refused[] = {
        support() / "older" / "bundle.zip",
        root_ / "elsewhere.zip",
        support() / "a-folder",
        support(),
        support() / "gone.zip",
        support() / "link.zip",
        support() / ".." / "elsewhere.zip",
    };
    for (const auto& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_EQ(call("support_show_bundle", path_args(path)).body, kFileGone);
        EXPECT_EQ(call("support_open_email", path_args(path, R"(,"folderShown":false)")).body, kFileGone);
    }
    EXPECT_TRUE(started().empty());

    EXPECT_EQ(call("support_show_bundle", path_args(bundle())).body, "null");
    EXPECT_EQ(started(), std::vector<std::string>{R"("C:\Windows\explorer.exe" /select,")" + bundle().string() + "\""});
    EXPECT_EQ(call("support_open_email", path_args(bundle())).body,
              "command support_open_email missing required key folderShown");
    EXPECT_EQ(started().size(), 1u);
}

TEST_F(LinksTest, WithoutSimpleMapiTheBundleIsShownAndAMailtoOpened) {
    start();
    write_text_file(bundle(), "zip");
    EXPECT_EQ(call("support_open_email", path_args(bundle(), R"(,"folderShown":false)")).body, "null");
    wait_for_starts(2);
    EXPECT_EQ(started(), (std::vector<std::string>{
                             R"("C:\Windows\explorer.exe" /select,")" + bundle().string() + "\"",
                             std::string(kRundll32) + std::string(kMailto),
                         }));
    EXPECT_EQ(log_lines(), std::vector<std::string>{"[INFO][zuvrak_pavix_lib::support] support email: Unavailable"});

    // The page showed the folder already: only the address is opened.
    EXPECT_EQ(send_support_email(bundle(), true), SupportMailOutcome::Unavailable);
    EXPECT_EQ(started().size(), 3u);
    EXPECT_EQ(started().back(), std::string(kRundll32) + std::string(kMailto));
}

TEST_F(LinksTest, SimpleMapiGetsTheWholeMessageAndACancelHasNoFallback) {
    start();
    write_text_file(bundle(), "zip");
    desktop_.set_mail_client({win32::sim::MailClient::Kind::answers, win32::MAPI_USER_ABORT});
    EXPECT_EQ(send_support_email(bundle(), false), SupportMailOutcome::Cancelled);
    desktop_.set_mail_client({win32::sim::MailClient::Kind::answers, win32::SUCCESS_SUCCESS});
    EXPECT_EQ(send_support_email(bundle(), false), SupportMailOutcome::Opened);
    desktop_.set_mail_client({win32::sim::MailClient::Kind::no_send_function});
    EXPECT_EQ(send_support_email(bundle(), true), SupportMailOutcome::Unavailable);

    const auto mails = desktop_.sent_mail();
    ASSERT_EQ(mails.size(), 2u);
    const auto& mail = mails[0];
    EXPECT_EQ(mail.flags, 9u);
    EXPECT_FALSE(mail.has_originator || mail.has_message_type || mail.has_date || mail.has_conversation);
    EXPECT_EQ(mail.subject, "Pavix: help needed");
    EXPECT_EQ(mail.body, "Please describe what happened and what you expected.\r\n\r\nThe support file is attached.");
    ASSERT_EQ(mail.recipients.size(), 1u);
    EXPECT_EQ(mail.recipients[0].recipient_class, win32::MAPI_TO);
    EXPECT_EQ(mail.recipients[0].name, "support@zuvrak.example");
    EXPECT_EQ(mail.recipients[0].address, "SMTP:support@zuvrak.example");
    ASSERT_EQ(mail.attachments.size(), 1u);
    EXPECT_EQ(mail.attachments[0].path, bundle().string());
    EXPECT_EQ(mail.attachments[0].file_name, "Pavix support 2025-06-01 10-00-00.zip");
    EXPECT_EQ(mail.attachments[0].position, 0xFFFFFFFFu);
    EXPECT_EQ(mail.attachments[0].flags, 0u);
    // Only the unavailable mail program led to an address being opened.
    EXPECT_EQ(started(), std::vector<std::string>{std::string(kRundll32) + std::string(kMailto)});
    EXPECT_EQ(log_lines(), (std::vector<std::string>{
                               "[INFO][zuvrak_pavix_lib::support] support email: Cancelled",
                               "[INFO][zuvrak_pavix_lib::support] support email: Opened",
                               "[INFO][zuvrak_pavix_lib::support] support email: Unavailable",
                           }));
}

TEST_F(LinksTest, TheLogFolderIsCreatedAndOpened) {
    start();
    const fs::path logs = root_ / "xdg-data" / "com.zuvrak.pavix" / "logs";
    EXPECT_FALSE(fs::exists(logs));
    EXPECT_EQ(call("support_open_logs").body, "null");
    EXPECT_TRUE(fs::is_directory(logs));
    EXPECT_EQ(started(), std::vector<std::string>{R"("C:\Windows\explorer.exe" )" + logs.string()});
}

TEST_F(LinksTest, TheSupportBundleArgumentsAreCheckedBeforeAnythingIsWritten) {
    start();
    EXPECT_EQ(call("support_create_bundle",
                   R"({"settings":"{}","libraries":[{"name":"A","path":"D:\\A","id":"x"}],"displayName":"Ann"})")
                  .body,
              "invalid args `libraries` for command `support_create_bundle`: unknown field `id`, expected `name` or "
              "`path`");
    EXPECT_EQ(call("support_create_bundle", R"({"settings":"{}","libraries":[{"name":"A"}],"displayName":"Ann"})").body,
              "invalid args `libraries` for command `support_create_bundle`: missing field `path`");
    EXPECT_EQ(call("support_create_bundle", R"({"settings":"{}","libraries":[["A","D:\\A"]]})").body,
              "command support_create_bundle missing required key displayName");
    EXPECT_FALSE(fs::exists(support()));
}

TEST_F(LinksTest, TheBrowserLinkIsNeverAvailableHere) {
    start();
    constexpr std::string_view idle = R"({"available":false,"enabled":false,"connected":[],"problem":null})";
    EXPECT_EQ(call("browser_link_get").body, idle);
    EXPECT_EQ(call("browser_link_set", R"({"on":true})").body, idle);
    EXPECT_EQ(call("browser_link_get").body, idle);
    EXPECT_EQ(call("browser_link_set", "{}").body, idle);
    EXPECT_EQ(call("browser_link_set", R"({"on":null})").body, idle);
    EXPECT_EQ(call("browser_link_set", R"({"on":"yes"})").body,
              "invalid args `on` for command `browser_link_set`: invalid type: string \"yes\", expected a boolean");
    {
        std::scoped_lock lock(link_.state->mutex);
        link_.state->link.connections = {{BrowserKind::edge}, {BrowserKind::chrome}, {}, {BrowserKind::chrome}};
        link_.state->link.problem = "pipe";
    }
    EXPECT_EQ(call("browser_link_get").body,
              R"({"available":false,"enabled":false,"connected":["chrome","edge"],"problem":"pipe"})");
}

}  // namespace
}  // namespace pavix::app
