#include "pavix/library/drafts/draft_merge.h"

#include <gtest/gtest.h>

#include "pavix/json/parse.h"
#include "pavix/json/write.h"

namespace pavix::library {
namespace {

// A step with its id (also its sort key) and text, `more` members over it.
json::Value step(std::string_view id, std::string_view text, std::string_view more = "{}") {
    json::Value made = *json::parse_json_value(more);
    made.as_object()->insert_or_assign("id", std::string(id));
    made.as_object()->insert_or_assign("sortKey", std::string(id));
    made.as_object()->insert_or_assign("actionText", std::string(text));
    return made;
}

// A guide titled `title` with the steps.
json::Value guide(std::string_view title, json::Array steps) {
    return json::Object{{"guide", json::Object{{"id", "g1"}, {"title", std::string(title)}}},
                        {"steps", std::move(steps)}};
}

// The guide on disk when the earlier draft was kept: two steps.
json::Value found() { return guide("Title", {step("s1", "Open"), step("s2", "Close")}); }

struct Case {
    const char* name;
    json::Value earlier;
    json::Value earlier_base;  // the guide on disk when it was kept
    json::Value later;
    json::Value base;  // the guide on disk now
    json::Value merged;
};

TEST(DraftMergeTest, TheLaterDraftCarriesTheEarlierOnesWords) {
    const json::Value kFound = found();
    const json::Value now_open_more = guide("Title", {step("s1", "Open, more"), step("s2", "Close")});
    const json::Value theirs = guide("Title", {step("s1", "Open"), step("s2", "Close, theirs")});
    const Case cases[] = {
        {"other steps", guide("Title", {step("s1", "WORD-A"), step("s2", "Close")}), kFound,
         guide("Title", {step("s1", "Open"), step("s2", "WORD-B")}), kFound,
         guide("Title", {step("s1", "WORD-A"), step("s2", "WORD-B")})},
        {"one step, other members", guide("Title", {step("s1", "WORD-A"), step("s2", "Close")}), kFound,
         guide("Title", {step("s1", "Open", R"({"notes": "WORD-B"})"), step("s2", "Close")}), kFound,
         guide("Title", {step("s1", "WORD-A", R"({"notes": "WORD-B"})"), step("s2", "Close")})},
        {"one member: typed later, the later draft's stands",
         guide("Title", {step("s1", "WORD-A"), step("s2", "Close")}), kFound,
         guide("Title", {step("s1", "WORD-B"), step("s2", "Close")}), kFound,
         guide("Title", {step("s1", "WORD-B"), step("s2", "Close")})},
        {"the title and a step", guide("Title A", {step("s1", "Open"), step("s2", "Close")}), kFound,
         guide("Title", {step("s1", "Open"), step("s2", "WORD-B")}), kFound,
         guide("Title A", {step("s1", "Open"), step("s2", "WORD-B")})},
        {"the title in both", guide("Title A", {step("s1", "Open"), step("s2", "Close")}), kFound,
         guide("Title B", {step("s1", "Open"), step("s2", "Close")}), kFound,
         guide("Title B", {step("s1", "Open"), step("s2", "Close")})},
        {"steps added by each", guide("Title", {step("s1", "Open"), step("s1a", "Added A"), step("s2", "Close")}),
         kFound, guide("Title", {step("s1", "Open"), step("s2", "Close"), step("s3", "Added B")}), kFound,
         guide("Title", {step("s1", "Open"), step("s1a", "Added A"), step("s2", "Close"), step("s3", "Added B")})},
        {"a step the earlier deleted, as it was since", guide("Title", {step("s1", "Open")}), kFound,
         guide("Title", {step("s1", "Open"), step("s2", "Close")}), kFound, guide("Title", {step("s1", "Open")})},
        {"a step the earlier deleted, changed by the later", guide("Title", {step("s1", "Open")}), kFound,
         guide("Title", {step("s1", "Open"), step("s2", "WORD-B")}), kFound,
         guide("Title", {step("s1", "Open"), step("s2", "WORD-B")})},
        {"a step the earlier deleted, changed on disk since", guide("Title", {step("s1", "Open")}), kFound, theirs,
         theirs, theirs},
        {"a step the later deleted, changed by the earlier", guide("Title", {step("s1", "Open"), step("s2", "WORD-A")}),
         kFound, guide("Title", {step("s1", "Open")}), kFound,
         guide("Title", {step("s1", "Open"), step("s2", "WORD-A")})},
        {"a step changed by the earlier, gone from disk and the later since",
         guide("Title", {step("s1", "Open"), step("s2", "WORD-A")}), kFound, guide("Title", {step("s1", "Open")}),
         guide("Title", {step("s1", "Open")}), guide("Title", {step("s1", "Open"), step("s2", "WORD-A")})},
        // What the earlier draft only held as the guide was is no word of it.
        {"another's change since, the earlier draft unchanged there",
         guide("Title", {step("s1", "WORD-A"), step("s2", "Close")}), kFound, theirs, theirs,
         guide("Title", {step("s1", "WORD-A"), step("s2", "Close, theirs")})},
        // The guide holds the later text; the draft keeps the word found nowhere else.
        {"the member changed on disk since", guide("Title", {step("s1", "WORD-A"), step("s2", "Close")}), kFound,
         now_open_more, now_open_more, guide("Title", {step("s1", "WORD-A"), step("s2", "Close")})},
        // Without the earlier draft's base, everything it holds unlike the guide now is its word.
        {"no base known: the guide now", guide("Title", {step("s1", "WORD-A"), step("s2", "Close")}), theirs,
         guide("Title", {step("s1", "Open"), step("s2", "Close, theirs")}), theirs,
         guide("Title", {step("s1", "WORD-A"), step("s2", "Close")})},
        // The page fills missing members with their empty values and writes 50.0 as 50.
        {"as the page reads members", guide("Title", {step("s1", "Open", R"({"notes": "WORD-A", "x": 50})")}),
         guide("Title", {step("s1", "Open", R"({"x": 50.0})")}),
         guide("Title", {step("s1", "Open", R"({"notes": null, "showValue": false, "x": 50})")}),
         guide("Title", {step("s1", "Open", R"({"x": 50.0})")}),
         guide("Title", {step("s1", "Open", R"({"notes": "WORD-A", "showValue": false, "x": 50})")})},
        {"a member missing from the earlier draft is no word",
         *json::parse_json_value(R"({"guide": {"id": "g1"}, "steps": []})"), guide("Title", {}),
         guide("Title", {step("s1", "Open"), step("s2", "Close")}), kFound,
         guide("Title", {step("s1", "Open"), step("s2", "Close")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json::Value merged = merge_drafts(c.earlier, c.earlier_base, c.later, c.base);
        EXPECT_EQ(json::to_json_compact(merged), json::to_json_compact(c.merged));
    }
}

TEST(DraftMergeTest, StepsWithoutAnIdAreKeptAtTheEndOnce) {
    const json::Value loose = json::Object{{"actionText", "no id"}};
    const json::Value earlier = guide("Title", {step("s1", "Open"), step("s2", "Close"), loose, 7});
    const json::Value later = guide("Title", {loose, step("s1", "Open"), step("s1", "Twice")});
    const json::Value merged = merge_drafts(earlier, found(), later, found());
    EXPECT_EQ(json::to_json_compact(merged["steps"]),
              json::to_json_compact(json::Array{step("s1", "Open"), loose, step("s1", "Twice"), 7}));
}

}  // namespace
}  // namespace pavix::library
