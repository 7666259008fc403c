#include "pavix/capture-win32/win32_error.h"

#include <gtest/gtest.h>

#include "pavix/platform/win32/types.h"

namespace pavix::capture_win32 {
namespace {

TEST(Win32Error, LastErrorBecomesAnHresult) {
    struct Case {
        win32::DWORD last_error;
        std::int32_t hresult;
        const char* text;
    };
    const Case cases[] = {
        {5, static_cast<std::int32_t>(0x80070005), "Windows call failed: Access is denied. (HRESULT(0x80070005))"},
        {0x12345, static_cast<std::int32_t>(0x80072345), "Windows call failed: HRESULT(0x80072345)"},
        {0, 0, "Windows call failed: The operation completed successfully. (HRESULT(0x00000000))"},
        {0x80004005, static_cast<std::int32_t>(0x80004005),
         "Windows call failed: Unspecified error (HRESULT(0x80004005))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last_error);
        win32::SetLastError(c.last_error);
        const Win32Error e = Win32Error::from_last_error();
        EXPECT_EQ(e.kind(), Win32Error::Kind::Windows);
        EXPECT_EQ(e.hresult(), c.hresult);
        EXPECT_EQ(e.message(), c.text);
    }
}

TEST(Win32Error, FixedTexts) {
    EXPECT_EQ(Win32Error::input_thread_stopped().message(), "the input thread stopped before it was ready");
    EXPECT_EQ(Win32Error::already_running().message(), "an input source is already running in this process");
    EXPECT_EQ(Win32Error::ocr("the pixel buffer does not match the image size").message(),
              "OCR could not read the image: the pixel buffer does not match the image size");
    EXPECT_EQ(Win32Error::pop_up_watch_failed().message(), "the watch for pop-up windows could not start");
    EXPECT_EQ(Win32Error::windows(-2147467259, "No OCR language").message(),
              "Windows call failed: No OCR language (HRESULT(0x80004005))");
}

}  // namespace
}  // namespace pavix::capture_win32
