// Text recognition, package identity with the start-up task, and the pipe
// owner check, through the simulated desktop's Windows Runtime.

#include "pavix/capture-win32/com.h"

#include <gtest/gtest.h>

#include <thread>

#include "pavix/platform/sim/desktop.h"

namespace pavix::capture_win32 {
namespace {

using namespace pavix::win32;
using runtime::StartupTaskState;

std::vector<std::uint8_t> picture(std::uint32_t width, std::uint32_t height) {
    return std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0x80);
}

class TextRecognition : public ::testing::Test {
protected:
    TextRecognition() {
        desktop_.set_ocr({.max_image_dimension = 100,
                          .lines = {{.words = {{"Save", {1, 2, 30, 10}}, {"as", {35, 2, 12, 10}}}},
                                    {.words = {}},
                                    {.words = {{"Cancel", {1, 20, 40, 10}}}}}});
    }
    sim::Desktop desktop_;
};

TEST_F(TextRecognition, AnswersTheEnginesLinesWithoutEmptyOnes) {
    const auto pixels = picture(100, 3);
    const auto lines = recognize_text(pixels, 100, 3);
    ASSERT_TRUE(lines) << lines.error().message();
    EXPECT_EQ(*lines,
              (std::vector<OcrLine>{{{{"Save", 1, 2, 30, 10}, {"as", 35, 2, 12, 10}}}, {{{"Cancel", 1, 20, 40, 10}}}}));
    const auto given = desktop_.last_ocr_picture();
    ASSERT_TRUE(given);
    EXPECT_EQ(given->bgra, pixels);
    EXPECT_EQ(given->width, 100);
    EXPECT_EQ(desktop_.live_runtime_objects(), 0u);
}

TEST_F(TextRecognition, ChecksTheSizeBeforeTheBuffer) {
    struct Case {
        std::uint32_t width, height;
        std::size_t bytes;
        const char* error;  // null: accepted
    };
    const Case cases[] = {
        {100, 100, 100 * 100 * 4, nullptr},  // exactly as large as the engine takes
        {101, 1, 101 * 4, "OCR could not read the image: the image is larger than OCR accepts (100 px)"},
        {1, 101, 50, "OCR could not read the image: the image is larger than OCR accepts (100 px)"},
        {10, 10, 10 * 10 * 4 - 1, "OCR could not read the image: the pixel buffer does not match the image size"},
        {10, 10, 10 * 10 * 3, "OCR could not read the image: the pixel buffer does not match the image size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", " << c.bytes << " bytes");
        const std::size_t writers_before = desktop_.calls("DataWriter.Create");
        const auto lines = recognize_text(std::vector<std::uint8_t>(c.bytes), c.width, c.height);
        if (!c.error) {
            EXPECT_TRUE(lines);
            continue;
        }
        ASSERT_FALSE(lines);
        EXPECT_EQ(lines.error().kind(), Win32Error::Kind::Ocr);
        EXPECT_EQ(lines.error().message(), c.error);
        EXPECT_EQ(desktop_.calls("DataWriter.Create"), writers_before) << "nothing beyond the engine was made";
    }
    EXPECT_EQ(desktop_.live_runtime_objects(), 0u);
}

TEST_F(TextRecognition, WindowsFailuresCarryTheirCodeAndNoPartialAnswer) {
    const auto pixels = picture(4, 4);

    desktop_.set_ocr({.language_installed = false});
    auto lines = recognize_text(pixels, 4, 4);
    ASSERT_FALSE(lines);
    EXPECT_EQ(lines.error(), Win32Error::windows(0));

    desktop_.set_ocr({.lines = {{.words = {{"ok", {}}}}, {.words = {{"secret", {}, false, true}}}}});
    lines = recognize_text(pixels, 4, 4);
    ASSERT_FALSE(lines);
    EXPECT_EQ(lines.error(), Win32Error::windows(E_FAIL, "The word's text cannot be read."));

    desktop_.set_ocr({.lines = {{.words = {{"ok", {}}}, .words_fail = true}}});
    EXPECT_FALSE(recognize_text(pixels, 4, 4));

    desktop_.set_ocr({});
    desktop_.fail("OcrEngine.RecognizeAsync", ERROR_ACCESS_DENIED);
    lines = recognize_text(pixels, 4, 4);
    ASSERT_FALSE(lines);
    EXPECT_EQ(lines.error().hresult(), E_ACCESSDENIED);
    EXPECT_EQ(desktop_.live_runtime_objects(), 0u) << "every object made up to the failure is released";
}

TEST_F(TextRecognition, TakesTheApartmentReferenceOncePerProcess) {
    const auto pixels = picture(2, 2);
    ASSERT_TRUE(recognize_text(pixels, 2, 2));
    const std::size_t references = desktop_.calls("CoIncrementMTAUsage");
    EXPECT_LE(references, 1u) << "an earlier test of this process may have taken it";
    ASSERT_TRUE(recognize_text(pixels, 2, 2));
    EXPECT_EQ(desktop_.calls("CoIncrementMTAUsage"), references);
    EXPECT_EQ(desktop_.calls("OcrEngine.TryCreateFromUserProfileLanguages"), 2u) << "a new engine for every call";
}

TEST(PackageIdentity, AnUnpackagedCopyHasNoNameAndNoStartupTask) {
    sim::Desktop desktop;
    desktop.add_startup_task("ZuvrakPavixStartup", StartupTaskState::Enabled);
    EXPECT_FALSE(current_package_full_name());
    EXPECT_FALSE(startup_task());
    EXPECT_EQ(desktop.runtime_calls(), 0u);
}

TEST(PackageIdentity, APackagedCopyGetsItsTaskWhenTheManifestDeclaresIt) {
    const std::string full_name = "Zuvrak.Pavix_1.4.0.0_x64__8wekyb3d8bbwe";
    sim::Desktop desktop({.package_full_name = full_name});
    EXPECT_EQ(current_package_full_name(), full_name);
    EXPECT_FALSE(startup_task()) << "no task of that id in the manifest";

    desktop.add_startup_task("ZuvrakPavixStartup", StartupTaskState::Disabled);
    auto task = startup_task();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->State(), StartupTaskState::Disabled);
    EXPECT_EQ(task->RequestEnableAsync(), StartupTaskState::Enabled);
    EXPECT_EQ(desktop.startup_task_state("ZuvrakPavixStartup"), StartupTaskState::Enabled);
    desktop.fail("StartupTask.GetAsync", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(startup_task());
}

TEST(PackageIdentity, AskingForTheStartupTaskTakesUpTheMultithreadedApartment) {
    sim::Desktop desktop({.package_full_name = "Zuvrak.Pavix_1.4.0.0_x64__8wekyb3d8bbwe"});
    desktop.add_startup_task("ZuvrakPavixStartup", StartupTaskState::Enabled);
    HRESULT after = E_FAIL;
    // A thread of its own: apartments belong to threads.
    std::thread asking([&] {
        ASSERT_TRUE(startup_task());
        after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    });
    asking.join();
    EXPECT_EQ(after, S_FALSE) << "the thread was in the apartment already";
}

class PipeOwner : public ::testing::Test {
protected:
    sim::Desktop desktop_;
    // This process runs as the sim's default account.
    DWORD same_user_ = desktop_.add_process({.elevated = true});
};

TEST_F(PipeOwner, TrustsOnlyAServerOfTheSameAccount) {
    EXPECT_TRUE(pipe_server_is_same_user(desktop_.connect_pipe(same_user_))) << "elevation plays no part";
    const DWORD other_user = desktop_.add_process({.user_sid = "S-1-5-21-1000-2000-3000-1002"});
    EXPECT_FALSE(pipe_server_is_same_user(desktop_.connect_pipe(other_user)));
}

TEST_F(PipeOwner, FailsClosed) {
    struct Case {
        const char* what;
        std::function<HANDLE()> arrange;
    };
    const Case cases[] = {
        {"not a pipe", [] { return HANDLE{0x4242}; }},
        {"server id 0", [&] { return desktop_.connect_pipe(0); }},
        {"server has exited",
         [&] {
             const DWORD gone = desktop_.add_process({});
             const HANDLE pipe = desktop_.connect_pipe(gone);
             desktop_.end_process(gone);
             return pipe;
         }},
        {"server cannot be opened", [&] { return desktop_.connect_pipe(desktop_.add_process({.can_open = false})); }},
        {"server's token unreadable",
         [&] { return desktop_.connect_pipe(desktop_.add_process({.token_readable = false})); }},
        {"own token unreadable",
         [&] {
             desktop_.fail("OpenProcessToken", ERROR_ACCESS_DENIED);
             return desktop_.connect_pipe(same_user_);
         }},
        {"token size unreadable",
         [&] {
             desktop_.fail("GetTokenInformation", ERROR_ACCESS_DENIED, 2);  // the server's measuring call
             return desktop_.connect_pipe(same_user_);
         }},
        {"server id unreadable",
         [&] {
             desktop_.fail("GetNamedPipeServerProcessId", ERROR_INVALID_HANDLE);
             return desktop_.connect_pipe(same_user_);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t handles = desktop_.open_handles();
        const HANDLE pipe = c.arrange();
        EXPECT_FALSE(pipe_server_is_same_user(pipe));
        EXPECT_EQ(desktop_.open_handles(), handles + (pipe.value == 0x4242 ? 0 : 1)) << "only the pipe stays open";
    }
}

}  // namespace
}  // namespace pavix::capture_win32
