// Titles through every command that takes one: each counts a title in UTF-16
// units, as the guide document check that saving and exporting run does, so
// whatever a command accepts saves unchanged and exports, and a title one
// unit longer is refused before anything is written.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "library_fixture.h"
#include "pavix/json/parse.h"

namespace pavix::app {
namespace {

using testing::LibraryTest;

// Where a command put the guide it made or changed.
struct MadeGuide {
    std::string library_id;
    std::string guide_id;
};

class LibraryTitlesTest : public LibraryTest {
protected:
    static constexpr std::string_view kBase = R"({"id":"base","title":"Send a report","description":"","intro":null,
  "outro":null,"brandProfileId":null,"tags":[],"owner":"","reviewBy":null,"createdAt":"2026-01-02T03:04:05.006Z",
  "createdBy":"","updatedAt":"2026-01-02T03:04:05.006Z","updatedBy":"","formatVersion":1})";
    static constexpr std::string_view kTooLongToEnter = "Enter a title of up to 300 characters.";
    static constexpr std::string_view kTooLongToSave =
        "This change can't be saved because guide.json: the title is longer than 300 characters.";

    static json::Value parsed(std::string_view text) { return *json::parse_json_value(text); }
    static json::Value base_with_title(std::string_view id, const std::string& title) {
        json::Value guide = parsed(kBase);
        guide.as_object()->insert_or_assign("id", std::string(id));
        guide.as_object()->insert_or_assign("title", title);
        return guide;
    }
    static std::string repeated(std::string_view piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += piece;
        return out;
    }

    LibraryTitlesTest() {
        add_guide("base", kBase);
        add_listed_library("lib2");
    }

    // The id in a reply: the guide's own for a GuideWithSteps, else the summary's.
    static std::string id_in(const framework::Answer& answer) {
        const json::Value reply = parsed(answer.body);
        const json::Value& guide = reply["guide"].is_object() ? reply["guide"] : reply;
        return std::string(guide["id"].as_str().value_or(""));
    }

    // The command's answer, and where the guide is when it was accepted.
    using Run = std::function<std::pair<framework::Answer, std::optional<MadeGuide>>(const std::string& title)>;

    std::pair<framework::Answer, std::optional<MadeGuide>> in_lib1(framework::Answer answer, std::string id = {}) {
        if (answer.kind != framework::Answer::Kind::value) return {std::move(answer), std::nullopt};
        if (id.empty()) id = id_in(answer);
        return {std::move(answer), MadeGuide{"lib1", std::move(id)}};
    }
    std::pair<framework::Answer, std::optional<MadeGuide>> create(const std::string& title) {
        return in_lib1(call("library_create_guide", json::Object{{"libraryId", "lib1"}, {"title", title}}));
    }
    std::pair<framework::Answer, std::optional<MadeGuide>> rename(const std::string& title) {
        return in_lib1(
            call("library_save_guide",
                 json::Object{{"libraryId", "lib1"}, {"guideId", "base"}, {"guide", base_with_title("base", title)}}),
            "base");
    }
    std::pair<framework::Answer, std::optional<MadeGuide>> duplicate(const std::string& title) {
        return in_lib1(call("library_duplicate_guide",
                            json::Object{{"libraryId", "lib1"}, {"guideId", "base"}, {"title", title}}));
    }
    // The guide made under the title is copied into the other library.
    std::pair<framework::Answer, std::optional<MadeGuide>> copy(const std::string& title) {
        auto [created, made] = create(title);
        if (!made) return {std::move(created), std::nullopt};
        framework::Answer answer =
            call("library_copy_guide",
                 json::Object{{"fromLibraryId", "lib1"}, {"guideId", made->guide_id}, {"toLibraryId", "lib2"}});
        if (answer.kind != framework::Answer::Kind::value) return {std::move(answer), std::nullopt};
        std::string id = id_in(answer);
        return {std::move(answer), MadeGuide{"lib2", std::move(id)}};
    }
    std::pair<framework::Answer, std::optional<MadeGuide>> merge(const std::string& title) {
        const std::string id = fmt::format("merged{}", ++merged_);
        return in_lib1(call("library_create_from_parts", json::Object{{"libraryId", "lib1"},
                                                                      {"guide", base_with_title(id, title)},
                                                                      {"steps", json::Array{}},
                                                                      {"media", json::Array{}}}));
    }
    std::pair<framework::Answer, std::optional<MadeGuide>> draft_to_copy(const std::string& title) {
        const framework::Answer saved =
            call("library_save_draft",
                 json::Object{{"libraryId", "lib1"},
                              {"guideId", "base"},
                              {"draft", json::Object{{"guide", parsed(kBase)}, {"steps", json::Array{}}}}});
        EXPECT_EQ(saved.body, "null");
        return in_lib1(call(
            "library_draft_to_copy",
            json::Object{
                {"libraryId", "lib1"}, {"guideId", "base"}, {"draftId", std::string(kSession)}, {"title", title}}));
    }

    // The guide loads with the title, saves back as it loaded and exports.
    void expect_saves_and_exports(const MadeGuide& made, const std::string& title) {
        const framework::Answer loaded =
            call("library_load_guide", json::Object{{"libraryId", made.library_id}, {"guideId", made.guide_id}});
        ASSERT_EQ(loaded.kind, framework::Answer::Kind::value) << loaded.body;
        const json::Value guide = parsed(loaded.body)["guide"];
        EXPECT_EQ(guide["title"], json::Value(title));
        expect_value(call("library_save_guide",
                          json::Object{{"libraryId", made.library_id}, {"guideId", made.guide_id}, {"guide", guide}}),
                     "null");
        const std::filesystem::path package = root_ / "out" / fmt::format("{}.zuvpavix", ++exported_);
        std::filesystem::create_directories(package.parent_path());
        expect_value(call("library_export_zuvpavix", json::Object{{"libraryId", made.library_id},
                                                                  {"guideId", made.guide_id},
                                                                  {"destination", package.string()},
                                                                  {"includeOriginals", false}}),
                     "null");
        EXPECT_TRUE(std::filesystem::is_regular_file(package));
    }

    // Every guide of both libraries, and the document that renaming rewrites.
    [[nodiscard]] std::vector<std::string> written() const {
        std::vector<std::string> all = library::testing::names_in(library_folder() / "guides");
        for (const std::string& name : library::testing::names_in(root_ / "lib2" / "guides")) all.push_back(name);
        all.push_back(read_file(guide_folder("base") / "guide.json"));
        return all;
    }

    int merged_ = 0;
    int exported_ = 0;
};

TEST_F(LibraryTitlesTest, WhateverACommandAcceptsSavesUnchangedAndExports) {
    struct Command {
        const char* name;
        Run run;
        std::string_view refusal;
    };
    const Command commands[] = {
        {"create", [this](const std::string& t) { return create(t); }, kTooLongToEnter},
        {"rename", [this](const std::string& t) { return rename(t); }, kTooLongToSave},
        {"duplicate", [this](const std::string& t) { return duplicate(t); }, kTooLongToEnter},
        {"copy", [this](const std::string& t) { return copy(t); }, kTooLongToEnter},
        {"merge", [this](const std::string& t) { return merge(t); }, kTooLongToSave},
        {"draft to copy", [this](const std::string& t) { return draft_to_copy(t); }, kTooLongToEnter},
    };
    const std::string emoji = "\xF0\x9F\x93\x84";  // U+1F4C4, two UTF-16 units
    struct Title {
        const char* name;
        std::string text;
        bool fits;
    };
    const Title titles[] = {
        {"150 emoji", repeated(emoji, 150), true},
        {"151 emoji", repeated(emoji, 151), false},
        {"300 letters", std::string(300, 'x'), true},
        {"301 letters", std::string(301, 'x'), false},
    };
    for (const Command& command : commands) {
        for (const Title& title : titles) {
            SCOPED_TRACE(fmt::format("{} with {}", command.name, title.name));
            const auto before = written();
            auto [answer, made] = command.run(title.text);
            if (title.fits) {
                ASSERT_TRUE(made.has_value()) << answer.body;
                expect_saves_and_exports(*made, title.text);
            } else {
                expect_error(answer, "invalidRequest", command.refusal);
                EXPECT_EQ(written(), before);
            }
        }
    }
}

}  // namespace
}  // namespace pavix::app
