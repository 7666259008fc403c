#include "pavix/library/search/search.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "pavix/library/fs/faulty_file_system.h"
#include "support/hooked_file_system.h"
#include "support/library_files.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::make_guide;
using testing::TempFolder;
using testing::write_text;

// A guide with its steps; each step is the JSON members after "id" and
// "sortKey" (sort keys follow the order given).
void write_guide(const Path& root, std::string_view id, std::string_view guide_members,
                 const std::vector<std::string>& steps = {}) {
    const Path folder =
        make_guide(root, id, fmt::format(R"({{"id":"{}"{}{}}})", id, guide_members.empty() ? "" : ",", guide_members));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string step_id = fmt::format("s{}", i + 1);
        write_text(folder / "steps" / (step_id + ".json"), fmt::format(R"({{"id":"{}","sortKey":"k{}"{}{}}})", step_id,
                                                                       i, steps[i].empty() ? "" : ",", steps[i]));
    }
}

std::string interaction(std::string_view members) { return fmt::format(R"("kind":"interaction",{})", members); }
std::string notes(std::string_view text) {
    return fmt::format(
        R"({{"type":"doc","content":[{{"type":"paragraph","content":[{{"type":"text","text":"{}"}}]}}]}})", text);
}

std::optional<SearchHit> search(const Path& root, std::string_view id, std::string_view query,
                                FileSystem& fs = default_file_system()) {
    return search_guide(root, id, split_search_terms(query), fs);
}

std::optional<FoundIn> found_in(const Path& root, std::string_view id, std::string_view query) {
    auto hit = search(root, id, query);
    EXPECT_TRUE(hit.has_value()) << query;
    return hit ? hit->found_in : std::nullopt;
}

TEST(FoldSearchText, LowerCasesAndDecomposesCharacterByCharacter) {
    struct Case {
        std::string_view text;
        std::string_view folded;
    };
    const Case cases[] = {
        {"Caf\u00e9", "cafe\u0301"},
        {"CAF\u00c9", "cafe\u0301"},
        {"Stra\u00dfe", "stra\u00dfe"},  // lower-casing, not case folding
        {"\u1e9e", "\u00df"},
        {"\u0130", "i"},  // the first character of its two-character mapping
        {"\u03c2\u017f\u00b5", "\u03c2\u017f\u00b5"},
        {"\u00c0\u00a0B", "a\u0300\u00a0b"},
        {"\uac01", "\u1100\u1161\u11a8"},
        {"a\u0307\u0323", "a\u0307\u0323"},  // marks are not reordered across characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fold_search_text(c.text), c.folded);
    }
}

TEST(SplitSearchTerms, KeepsTheFirstTwelveWordsFolded) {
    EXPECT_EQ(split_search_terms(" \t Print\u00a0the  LABEL\n"), (std::vector<std::string>{"print", "the", "label"}));
    EXPECT_TRUE(split_search_terms(" \u3000 ").empty());
    const auto terms = split_search_terms("w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14");
    ASSERT_EQ(terms.size(), 12u);
    EXPECT_EQ(terms.back(), "w12");
    EXPECT_EQ(split_search_terms("a a"), (std::vector<std::string>{"a", "a"}));
}

class GuideSearchTest : public ::testing::Test {
protected:
    TempFolder root_;
};

TEST_F(GuideSearchTest, AccentsAndCaseFollowTheFolding) {
    write_guide(root_.path(), "plain", R"("title":"cafe")");
    write_guide(root_.path(), "accented", R"("title":"Caf\u00e9")");
    write_guide(root_.path(), "upper", R"("title":"CAF\u00c9")");
    write_guide(root_.path(), "street", R"("title":"Stra\u00dfe")");
    struct Case {
        std::string_view query;
        std::vector<std::string_view> found;
    };
    const Case cases[] = {
        {"cafe", {"plain", "accented", "upper"}},
        {"caf\u00e9", {"accented", "upper"}},
        {"CAF\u00c9", {"accented", "upper"}},
        {"STRASSE", {}},
        {"stra\u00dfe", {"street"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        std::vector<std::string_view> found;
        for (std::string_view id : {"plain", "accented", "upper", "street"}) {
            if (search(root_.path(), id, c.query)) found.push_back(id);
        }
        EXPECT_EQ(found, c.found);
    }
}

TEST_F(GuideSearchTest, EveryTermMustOccurSomewhere) {
    write_guide(root_.path(), "g", R"("title":"Print","tags":["office",7,"setup"],"owner":"Ann")",
                {interaction(R"("actionText":"Click Save")"), interaction(R"("notes":)" + notes("Printer tray"))});
    const auto hit = search(root_.path(), "g", "print OFFICE ann setup");
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, (SearchHit{.guide_id = "g", .found_in = std::nullopt}));
    EXPECT_FALSE(search(root_.path(), "g", "print scanner"));
    // Two terms found in two different steps make one hit; the snippet shows
    // the first term the title line lacks.
    EXPECT_EQ(found_in(root_.path(), "g", "tray save print"), (FoundIn{.step_number = 2, .snippet = "Printer tray"}));
}

TEST_F(GuideSearchTest, BlockStepsDoNotAdvanceStepNumbers) {
    write_guide(root_.path(), "g", R"("title":"T","description":"  about it","intro":)" + notes("welcome"),
                {interaction(R"("actionText":"Open the menu")"),
                 R"("kind":"block","block":{"heading":"Before you start","body":)" + notes("careful") + "}",
                 interaction(R"("notes":)" + notes("second one") + R"(,"code":{"text":"ls -la"})"),
                 R"("kind":"block","actionText":"ignored words")"});
    struct Case {
        std::string_view query;
        std::optional<FoundIn> found;
    };
    const Case cases[] = {
        {"menu", FoundIn{1, "Open the menu"}},
        {"second", FoundIn{2, "second one"}},
        {"-la", FoundIn{2, "ls -la"}},
        {"before", FoundIn{std::nullopt, "Before you start"}},
        {"careful", FoundIn{std::nullopt, "careful"}},
        {"about", FoundIn{std::nullopt, "about it"}},
        {"welcome", FoundIn{std::nullopt, "welcome"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(found_in(root_.path(), "g", c.query), c.found);
    }
    EXPECT_FALSE(search(root_.path(), "g", "ignored"));
}

TEST_F(GuideSearchTest, SnippetsCutLongFieldsAroundTheMatch) {
    std::string words;
    for (int i = 0; i < 30; ++i) words += fmt::format("w{:02} ", i);  // 120 characters
    write_guide(root_.path(), "g", fmt::format(R"("title":"T","description":"{}")", words),
                {interaction(R"("actionText":"Type  the\n\tname   here")")});
    EXPECT_EQ(found_in(root_.path(), "g", "name"), (FoundIn{1, "Type the name here"}));
    const std::string joined = words.substr(0, 119);
    EXPECT_EQ(found_in(root_.path(), "g", "w00")->snippet, joined.substr(0, 90) + "\u2026");
    EXPECT_EQ(found_in(root_.path(), "g", "w28")->snippet, "\u2026" + joined.substr(29));
    // A match at character 40: the window starts 30 characters before it and
    // its last character, a blank, is trimmed.
    EXPECT_EQ(found_in(root_.path(), "g", "w10")->snippet, "\u2026" + joined.substr(10, 89) + "\u2026");
}

TEST_F(GuideSearchTest, SnippetPositionsCountFoldedCharacters) {
    // "É" folds to two characters, so the window lies one character further
    // to the right than the match in the stored text.
    const std::string text = "\u00c9" + std::string(99, 'x') + " target" + std::string(100, 'y');
    const std::string folded = fold_search_text(text);
    const std::string snippet = search_snippet(text, folded, folded.find("target"));
    EXPECT_EQ(snippet, "\u2026" + std::string(28, 'x') + " target" + std::string(55, 'y') + "\u2026");
}

TEST_F(GuideSearchTest, HiddenTypedValuesAreNotSearchable) {
    write_guide(
        root_.path(), "hidden", R"("title":"T")",
        {interaction(R"("actionText":"Type hunter2 in Password","showValue":false,)"
                     R"("textParts":{"value":"hunter2"},"translations":{"de":{"actionText":"Tippe hunter2"}})")});
    write_guide(
        root_.path(), "shown", R"("title":"T")",
        {interaction(R"("actionText":"Type hunter2 in Password","showValue":true,"textParts":{"value":"hunter2"})")});
    EXPECT_FALSE(search(root_.path(), "hidden", "hunter2"));
    EXPECT_EQ(found_in(root_.path(), "hidden", "password"), (FoundIn{1, "Type \u2026 in Password"}));
    EXPECT_EQ(found_in(root_.path(), "hidden", "tippe"), (FoundIn{1, "Tippe \u2026"}));
    EXPECT_EQ(found_in(root_.path(), "shown", "hunter2"), (FoundIn{1, "Type hunter2 in Password"}));
}

TEST(GuideSearchText, CollectsFieldsInReadingOrder) {
    TempFolder root;
    write_guide(
        root.path(), "g",
        R"("title":"T","description":"   ","outro":)" + notes("bye") +
            R"(,"translations":{"fr":{"title":"Titre"},"de":{"title":"Titel","intro":)" + notes("Hallo") + "}}",
        {R"("kind":"block","block":{"heading":"H"},"translations":{"de":{"heading":"Kopf","body":)" + notes("B") + "}}",
         interaction(R"("actionText":"Click","translations":{"fr":{"notes":)" + notes("Note") +
                     R"(},"de":{"actionText":"Klicke"},"it":"text"})")});
    const auto text = collect_guide_search_text(root.path() / "guides" / "g", "g");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->title, "t  ");
    const std::vector<SearchField> expected = {
        {std::nullopt, "H"},     {1, "Click"},
        {std::nullopt, "bye"},   {std::nullopt, "Titel"},
        {std::nullopt, "Hallo"}, {std::nullopt, "Titre"},
        {std::nullopt, "Kopf"},  {std::nullopt, "B"},
        {1, "Klicke"},           {1, "Note"},
    };
    EXPECT_EQ(text->fields, expected);
    EXPECT_EQ(text->all, "t  \nh\nclick\nbye\ntitel\nhallo\ntitre\nkopf\nb\nklicke\nnote");

    write_guide(root.path(), "lead", R"("title":"T","description":"  lead","owner":"Ann")");
    const auto lead = collect_guide_search_text(root.path() / "guides" / "lead", "lead");
    ASSERT_TRUE(lead);
    EXPECT_EQ(lead->title, "t  ann");
    EXPECT_EQ(lead->fields, (std::vector<SearchField>{{std::nullopt, "  lead"}}));
}

TEST(GuideSearchText, RichTextRunsComeInDocumentOrder) {
    const auto doc = json::parse_json_value(
        R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Hello "},{"type":"text","text":"world"}]},
            {"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"one"}]},
            {"type":"bulletList","content":[{"type":"listItem","content":[{"type":"text","text":"two"}]}]}]}]}, 5, "x"]})");
    ASSERT_TRUE(doc);
    EXPECT_EQ(rich_text_search_text(&*doc), "Hello  world one two");
    EXPECT_EQ(rich_text_search_text(nullptr), "");
}

TEST(GuideSearchText, AnUnusableGuideDocumentYieldsNothing) {
    TempFolder root;
    write_text(root / "guides" / "a" / "guide.json", R"({"id":"b","title":"x"})");
    write_text(root / "guides" / "b" / "guide.json", R"(["b"])");
    write_text(root / "guides" / "c" / "guide.json", R"({"id":"c")");
    for (std::string_view id : {"a", "b", "c"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(collect_guide_search_text(root / "guides" / std::string(id), id));
        EXPECT_FALSE(search(root.path(), id, "x"));
    }
    EXPECT_FALSE(search(root.path(), "../a", "x"));
}

TEST(SearchTextCache, AnUnchangedGuideIsExtractedOnce) {
    TempFolder root;
    write_guide(root.path(), "g", R"("title":"Print")", {interaction(R"("actionText":"Click")")});
    FaultyFileSystem fs;
    ASSERT_TRUE(search(root.path(), "g", "click", fs));
    const int reads = fs.calls(FsOp::read);
    EXPECT_EQ(reads, 2);  // guide.json and the step
    // guide.json queried once and the steps listed once, for the stamp and the reading alike.
    EXPECT_EQ(fs.calls(FsOp::metadata), 1);
    EXPECT_EQ(fs.calls(FsOp::list), 1);
    ASSERT_TRUE(search(root.path(), "g", "print click", fs));
    EXPECT_EQ(fs.calls(FsOp::read), reads);

    // Side files and comments are not part of the search text.
    write_text(root / "guides" / "g" / "password-lock.json", "{}");
    write_text(root / "guides" / "g" / "comments" / "c1.json", "{}");
    ASSERT_TRUE(search(root.path(), "g", "print click", fs));
    EXPECT_EQ(fs.calls(FsOp::read), reads);

    write_text(root / "guides" / "g" / "steps" / "s2.json",
               R"({"id":"s2","sortKey":"z","kind":"interaction","actionText":"Close"})");
    EXPECT_TRUE(search(root.path(), "g", "close", fs));
    EXPECT_EQ(fs.calls(FsOp::read), reads + 3);
}

TEST(SearchLibraryGuides, AnswersTheHitsInListingOrder) {
    TempFolder root;
    write_guide(root.path(), "a", R"("title":"Print")");
    write_guide(root.path(), "b", R"("title":"Scan")");
    write_text(root / "guides" / "not.an.id" / "guide.json", R"({"id":"not.an.id","title":"Print"})");
    std::filesystem::create_directory_symlink(root / "guides" / "a", root / "guides" / "link");
    const auto hits = search_library_guides(root.path(), "  print ");
    ASSERT_TRUE(hits);
    EXPECT_EQ(*hits, (std::vector<SearchHit>{{"a", std::nullopt}}));
    EXPECT_TRUE(search_library_guides(root.path(), " ")->empty());
    EXPECT_EQ(search_library_guides(root / "missing", "print").error().kind(), LibraryError::Kind::Storage);

    std::string out;
    json::Writer writer(out, json::Layout::compact);
    const std::vector<SearchHit> written = {
        {"a", std::nullopt}, {"b", FoundIn{std::nullopt, "x"}}, {"c", FoundIn{3, "y"}}};
    write_search_hits(writer, written);
    EXPECT_EQ(out, R"([{"guideId":"a","foundIn":null},{"guideId":"b","foundIn":{"stepNumber":null,"snippet":"x"}},)"
                   R"({"guideId":"c","foundIn":{"stepNumber":3,"snippet":"y"}}])");
}

TEST(SearchLibraryGuides, GuidesReadSideBySideAnswerInListingOrder) {
    // Enough guides for three threads; every third one a hit, one damaged.
    TempFolder root;
    for (int i = 0; i < 70; ++i) {
        const std::string id = "g" + std::to_string(i);
        write_guide(root.path(), id, i % 3 == 0 ? R"("title":"Print")" : R"("title":"Scan")");
    }
    write_text(root / "guides" / "g30" / "guide.json", "{");
    std::vector<SearchHit> expected;
    for (const auto& entry : std::filesystem::directory_iterator(root / "guides")) {
        const std::string id = entry.path().filename().string();
        if (std::stoi(id.substr(1)) % 3 == 0 && id != "g30") expected.push_back({id, std::nullopt});
    }
    const auto one_by_one = search_library_guides(root.path(), "print", default_file_system(), 1);
    const auto side_by_side = search_library_guides(root.path(), "print");
    ASSERT_TRUE(one_by_one && side_by_side);
    EXPECT_EQ(*one_by_one, expected);
    EXPECT_EQ(*side_by_side, expected);

    // A newer search stops every thread of an older one; what the older one
    // found comes in listing order.
    SearchTextCache::instance().clear();
    testing::HookedFileSystem fs;
    std::once_flag newer;
    fs.before_read_file = [&](const Path&) {
        std::call_once(newer, [&] { EXPECT_EQ(search_library_guides(root.path(), "print").value(), expected); });
        return true;
    };
    const auto overtaken = search_library_guides(root.path(), "print", fs);
    ASSERT_TRUE(overtaken);
    EXPECT_LT(overtaken->size(), expected.size());
    auto next = expected.begin();
    for (const SearchHit& hit : *overtaken) {
        next = std::find(next, expected.end(), hit);
        ASSERT_NE(next, expected.end()) << hit.guide_id;
    }
}

TEST(SearchLibraryGuides, ANewerSearchStopsAnOlderOne) {
    TempFolder root;
    for (std::string_view id : {"a", "b", "c"}) write_guide(root.path(), id, R"("title":"Print")");
    testing::HookedFileSystem fs;
    fs.before_read_file = [&](const Path&) {
        EXPECT_EQ(search_library_guides(root.path(), "print").value().size(), 3u);  // the newer search
        return true;
    };
    const auto hits = search_library_guides(root.path(), "print", fs);
    ASSERT_TRUE(hits);
    EXPECT_EQ(hits->size(), 1u);  // the guide it was reading when the newer one started
}

}  // namespace
}  // namespace pavix::library
