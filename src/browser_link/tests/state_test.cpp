#include "browser_link/state.h"

#include <gtest/gtest.h>

namespace pavix::app {
namespace {

TEST(BrowserLinkMessage, TheRecordingFlagTravelsAsOneSmallObject) {
    EXPECT_EQ(browser_link_message_json(RecordingMessage{true}), R"({"type":"recording","active":true})");
    EXPECT_EQ(browser_link_message_json(RecordingMessage{false}), R"({"type":"recording","active":false})");
}

}  // namespace
}  // namespace pavix::app
