// The cover-up of typed secrets reads screenshots with the system's OCR engine.

#include "pavix/capture/text_recognition.h"

#include <gtest/gtest.h>

#include "pavix/platform/sim/desktop.h"

namespace pavix::capture {
namespace {

TEST(SystemTextRecognizer, ServesTheCoverUpWithTheEnginesWords) {
    win32::sim::Desktop desktop;
    desktop.set_ocr({.lines = {{.words = {{"pass:", {0, 0, 4, 4}}, {"hunter2", {10, 10, 4, 4}}}}}});
    std::vector<std::uint8_t> rgba(40 * 20 * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 0x20;  // red channel only
    SystemTextRecognizer recognizer;
    const std::string secrets[] = {"hunter2"};
    EXPECT_TRUE(cover_secrets_in_screenshot({rgba, 40, 20}, secrets, recognizer));
    const auto given = desktop.last_ocr_picture();
    ASSERT_TRUE(given);
    EXPECT_EQ(given->bgra[2], 0x20) << "the engine was given blue, green, red, alpha";

    desktop.set_ocr({.language_installed = false});
    const auto failed = recognizer.recognize_text(given->bgra, 40, 20);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message,
              "Windows call failed: The operation completed successfully. (HRESULT(0x00000000))");
}

}  // namespace
}  // namespace pavix::capture
