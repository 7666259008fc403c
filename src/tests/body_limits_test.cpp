// The body limits of the commands' calls: a call over its command's limit is
// refused with the answer the command itself gives a body that is too large,
// and the limit leaves room for the largest payload the command takes.

#include "body_limits.h"

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "command_answers.h"
#include "export_files/fonts.h"
#include "support/temp_folder.h"
#include "user_files/user_files.h"

namespace pavix::app {
namespace {

using library::testing::TempFolder;
using testing::json_text;

class BodyLimitsTest : public ::testing::Test {
protected:
    framework::Answer call(std::string command, framework::Payload payload) {
        return framework::call_as_page(*app_, std::move(command), "main", std::move(payload));
    }
    std::string settings_call(std::string_view contents) {
        return R"({"path":)" + json_text((folder_ / "a.zuvsettings").string()) + R"(,"contents":)" +
               json_text(contents) + "}";
    }

    const framework::BodyLimits limits_ = command_body_limits();
    TempFolder folder_;
    testing::Services services_;
    std::unique_ptr<framework::App> app_ = testing::make_app(services_, testing::all_to_main());
};

TEST_F(BodyLimitsTest, ARefusalIsTheCommandsOwnAnswerToTooMuch) {
    struct Case {
        std::string command;
        framework::Payload payload;
    };
    std::string font(kMaxCheckedFontBytes + 1, '\0');
    font[1] = '\x01';
    const Case cases[] = {
        {"fonts_check", framework::RawBody{font, {}}},
        {"settings_write_file", testing::json_args(settings_call(std::string(kSettingsFile.max_bytes + 1, 'a')))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const framework::Answer answer = call(c.command, c.payload);
        EXPECT_EQ(answer.kind, framework::Answer::Kind::error_value);
        EXPECT_EQ(answer.body, limits_.for_command(c.command).refusal_json);
    }
}

TEST_F(BodyLimitsTest, AFileCommandTakesItsLargestFileWhateverItsEscaping) {
    // Every byte a quotation mark: the JSON string is twice the text.
    const std::string contents(kSettingsFile.max_bytes, '"');
    const std::string body = settings_call(contents);
    EXPECT_LE(body.size(), limits_.for_command("settings_write_file").bytes);
    testing::expect_value(call("settings_write_file", testing::json_args(body)), "null");
}

}  // namespace
}  // namespace pavix::app
