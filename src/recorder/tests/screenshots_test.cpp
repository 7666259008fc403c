// Screenshots of a session as data URLs, from the session or from the
// library guide it became.

#include "recorder/commands/screenshots.h"

#include "session_fixture.h"

namespace pavix::app::testing {
namespace {

class ScreenshotTest : public SessionTest {
protected:
    ScreenshotTest() : folder_(make_session("s1")) {}
    fs::path folder_;
};

TEST_F(ScreenshotTest, NamesFollowTheRule) {
    for (std::string_view name : {"click-3.webp", "A_b-9.WEBP", "x.WebP"}) {
        write_text_file(folder_ / "media" / std::string(name), "x");
        expect_answer("recorder_load_image",
                      json::to_json_compact(json::Object{{"sessionId", "s1"}, {"name", std::string(name)}}),
                      R"("data:image/webp;base64,eA==")");
    }
    const std::string long_stem = std::string(129, 'a') + ".webp";
    write_text_file(folder_ / "media" / long_stem, "x");
    // Files of those names exist, so only the rule refuses them.
    for (std::string_view name : {"a.b.webp", "click-3.webp ", "x.webp", "click-3.png"})
        write_text_file(folder_ / "media" / std::string(name), "x");
    for (std::string_view name :
         {std::string_view("click-3.png"), std::string_view("a.b.webp"), std::string_view(".webp"),
          std::string_view("webp"), std::string_view("click-3.webp "), std::string_view(long_stem),
          std::string_view("../media/x.webp"), std::string_view("media\\x.webp"), std::string_view("")})
        expect_error("recorder_load_image",
                     json::to_json_compact(json::Object{{"sessionId", "s1"}, {"name", std::string(name)}}),
                     "invalidImage", "The image reference is invalid.");
}

TEST_F(ScreenshotTest, AnswersTheFileAsADataUrl) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty.webp", ""}, {"three.WEBP", "abc"}, {"four.webp", "abcd"}};
    for (const auto& [name, bytes] : files) write_text_file(folder_ / "media" / name, bytes);
    expect_answer("recorder_load_image", R"({"sessionId": "s1", "name": "empty.webp"})",
                  R"("data:image/webp;base64,")");
    expect_answer("recorder_load_image", R"({"sessionId": "s1", "name": "three.WEBP"})",
                  R"("data:image/webp;base64,YWJj")");
    expect_answer("recorder_load_image", R"({"sessionId": "s1", "name": "four.webp"})",
                  R"("data:image/webp;base64,YWJjZA==")");
}

TEST_F(ScreenshotTest, RefusesBadReferencesAndFindsTheLibraryGuidesPicture) {
    expect_error("recorder_load_image", R"({"sessionId": "a.b", "name": "click-3.webp"})", "invalidImage",
                 "The image reference is invalid.");
    expect_error("recorder_load_image", R"({"sessionId": "s1", "name": "click-3.png"})", "invalidImage");
    expect_error("recorder_load_image", R"({"sessionId": "s1", "name": "click-3.webp"})", "imageNotFound",
                 "The screenshot was not found.");

    // A folder of that name is passed over for the library guide's picture,
    // which is also answered once the session folder is gone.
    fs::create_directories(folder_ / "media" / "click-3.webp");
    write_text_file(library_folder() / "guides" / "s1" / "media" / "click-3.webp", "lib");
    expect_answer("recorder_load_image", R"({"sessionId": "s1", "name": "click-3.webp"})",
                  R"("data:image/webp;base64,bGli")");
    fs::remove_all(folder_);
    expect_answer("recorder_load_image", R"({"sessionId": "s1", "name": "click-3.webp"})",
                  R"("data:image/webp;base64,bGli")");
    write_text_file(folder_ / "media" / "click-3.webp", "own");
    expect_answer("recorder_load_image", R"({"sessionId": "s1", "name": "click-3.webp"})",
                  R"("data:image/webp;base64,b3du")");
}

TEST_F(ScreenshotTest, AnUnreadablePictureAnswersStorageError) {
    write_text_file(folder_ / "media" / "a.webp", "x");
    library::FaultyFileSystem failing;
    failing.fail_nth(library::FsOp::read, 1);
    const library::ScopedDefaultFileSystem installed(failing);
    expect_error("recorder_load_image", R"({"sessionId": "s1", "name": "a.webp"})", "storageError",
                 "Input/output error (os error 5)");
}

}  // namespace
}  // namespace pavix::app::testing
