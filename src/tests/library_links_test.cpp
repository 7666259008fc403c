// A link the guide's checks refuse names what is wrong with it, alike when a
// guide is saved, exported and imported.

#include <gtest/gtest.h>

#include "library_fixture.h"
#include "pavix/json/parse.h"
#include "pavix/json/write.h"
#include "support/zip_builder.h"

namespace pavix::app {
namespace {

using testing::LibraryTest;

class LibraryLinksTest : public LibraryTest {
protected:
    static constexpr std::string_view kLinkedGuide = R"({"id":"g1","title":"Send a report","description":"",
  "outro":null,"brandProfileId":null,"tags":[],"owner":"","reviewBy":null,"createdAt":"2026-01-02T03:04:05.006Z",
  "createdBy":"","updatedAt":"2026-01-02T03:04:05.006Z","updatedBy":"","formatVersion":1,"intro":{"type":"doc",
  "content":[{"type":"paragraph","content":[{"type":"text","text":"the site","marks":[{"type":"link",
  "attrs":{"href":""}}]}]}]}})";

    // The guide "g1" whose intro holds one run of text linked to `href`.
    static json::Value guide_linking(const std::string& href) {
        json::Value guide = *json::parse_json_value(kLinkedGuide);
        json::Value* attrs = guide.pointer("/intro/content/0/content/0/marks/0/attrs");
        attrs->as_object()->insert_or_assign("href", href);
        return guide;
    }
};

TEST_F(LibraryLinksTest, ARefusedLinkNamesWhatIsWrongWithIt) {
    struct Case {
        std::string href;
        std::string_view fault;
    };
    const Case cases[] = {
        {"https:example.com", "that isn't a web address"},
        {"https://example.com/a\tb", "that isn't a web address"},
        {"mailto:ann@example.com\nbcc:bob@example.com", "that isn't an email address"},
        {"https://example.com/" + std::string(2029, 'a'), "longer than 2,048 characters"},
        {"ftp://example.com", "that isn't http, https or mailto"},
    };
    const std::string manifest =
        R"({"formatVersion": 1, "kind": "guide", "exportedAt": "2024-03-02T10:30:00.000Z", "appVersion": "1.0.2"})";
    const std::filesystem::path package = root_ / "linked.zuvpavix";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href);
        const json::Value guide = guide_linking(c.href);
        const std::string fault = "the guide intro contain a link " + std::string(c.fault);

        add_guide("g1", json::to_json_pretty(guide_linking("https://example.com")));
        expect_error(
            call("library_save_guide", json::Object{{"libraryId", "lib1"}, {"guideId", "g1"}, {"guide", guide}}),
            "invalidRequest", "This change can't be saved because " + fault + ".");

        // As a guide written elsewhere may hold it.
        add_guide("g1", json::to_json_pretty(guide));
        expect_error(call("library_export_zuvpavix", json::Object{{"libraryId", "lib1"},
                                                                  {"guideId", "g1"},
                                                                  {"destination", (root_ / "out.zuvpavix").string()},
                                                                  {"includeOriginals", false}}),
                     "invalidRequest", "This guide can't be exported because " + fault + ".");
        EXPECT_FALSE(std::filesystem::exists(root_ / "out.zuvpavix"));

        library::testing::write_zip(package, {{.name = "zuvpavix.json", .data = manifest},
                                              {.name = "guide/guide.json", .data = json::to_json_pretty(guide)}});
        expect_error(call("library_import_zuvpavix", json::Object{{"libraryId", "lib1"}, {"source", package.string()}}),
                     "importRejected", fault);
        EXPECT_EQ(library::testing::names_in(library_folder() / "guides"), std::vector<std::string>{"g1"});
    }
}

}  // namespace
}  // namespace pavix::app
