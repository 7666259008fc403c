// The browser address reader: from address bar texts to origins, and the
// search for the bar with its per-window cache.

#include <gtest/gtest.h>

#include <thread>

#include "pavix/capture/uia/address_bar.h"
#include "pavix/capture/uia/readers.h"
#include "pavix/capture/web_url.h"
#include "support/uia_fixture.h"

namespace pavix::capture {
namespace {

using namespace std::chrono_literals;
using namespace pavix::win32;
using sim::ElementDesc;
using sim::ElementId;

struct OriginCase {
    const char8_t* text;
    std::optional<const char8_t*> origin;
};

// Expected answers from Node's WHATWG URL parser (data/address_origins).
constexpr OriginCase kOriginCases[] = {
#include "data/address_origins/cases.inc"
};

std::string from_u8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

TEST(AddressTextOrigin, AgreesWithTheWhatwgParser) {
    for (const auto& c : kOriginCases) {
        const auto expected = c.origin ? std::optional<std::string>(from_u8(*c.origin)) : std::nullopt;
        EXPECT_EQ(address_text_origin(from_u8(c.text)), expected) << from_u8(c.text);
    }
}

class AddressReader : public test_support::UiaFixture {
protected:
    AddressReader() {
        browser_ = desktop_.add_process({.exe_path = R"(C:\Program Files\Browser\chrome.exe)"});
        window_ = desktop_.open_window({.class_name = "Chrome_WidgetWin_1", .title = "Example",
                                        .bounds = {0, 0, 1000, 900}, .pid = browser_});
        top_ = desktop_.window_element(window_);
        toolbar_ = add(top_, {.control_type = UIA_ToolBarControlTypeId, .bounds = {0, 40, 1000, 80}});
        auto [rs, rr] = platform::make_channel<OriginRequest>();
        auto [ps, pr] = platform::make_channel<OriginReply>();
        requests_ = std::move(rs);
        replies_ = std::move(pr);
        baseline_objects_ = desktop_.live_uia_objects();
        thread_ = std::thread([r = std::move(rr), s = std::move(ps)]() mutable {
            (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            origin_reader_thread_body(std::move(r), std::move(s));
        });
    }
    ~AddressReader() override { stop(); }

    void stop() {
        if (!thread_.joinable()) return;
        (void)requests_.send(OriginRequest{OriginRequest::Stop{}});
        thread_.join();
    }
    ElementId bar(ElementId parent, ElementDesc desc) {
        if (desc.control_type == UIA_CustomControlTypeId) desc.control_type = UIA_EditControlTypeId;
        if (desc.bounds.right == 0) desc.bounds = {100, 45, 900, 75};
        return add(parent, std::move(desc));
    }
    OriginReply ask(HWND window) {
        (void)requests_.send(OriginRequest{OriginRequest::Read{++id_, window}});
        auto reply = replies_.receive();
        EXPECT_TRUE(reply);
        EXPECT_EQ(reply->id, id_);
        return reply.value_or(OriginReply{});
    }
    std::size_t searches() { return desktop_.calls("IUIAutomationElement.FindFirst"); }

    DWORD browser_ = 0;
    ElementId toolbar_;
    platform::Sender<OriginRequest> requests_;
    platform::Receiver<OriginReply> replies_;
    std::size_t baseline_objects_ = 0;
    std::uint64_t id_ = 0;
    std::thread thread_;
};

TEST_F(AddressReader, ReadsTheOmniboxAndKeepsIt) {
    const ElementId omnibox = bar(toolbar_, {.class_name = "OmniboxViewViews", .value = "https://a:b@Example.COM:8443/x?q"});
    auto reply = ask(window_);
    EXPECT_EQ(reply.origin, "https://example.com:8443");
    EXPECT_FALSE(reply.focused);
    const std::size_t after_first = searches();

    desktop_.update_element(omnibox, [](ElementDesc& d) { d.value = "example.org/page"; });
    EXPECT_EQ(ask(window_).origin, "example.org");
    EXPECT_EQ(searches(), after_first) << "the cached bar answers";

    desktop_.focus_element(omnibox);
    reply = ask(window_);
    EXPECT_FALSE(reply.origin);
    EXPECT_TRUE(reply.focused);
    desktop_.focus_element(top_);

    desktop_.update_element(omnibox, [](ElementDesc& d) { d.is_password = true; });
    EXPECT_FALSE(ask(window_).origin);
    desktop_.update_element(omnibox, [](ElementDesc& d) {
        d.is_password = false;
        d.value.reset();
    });
    EXPECT_FALSE(ask(window_).origin) << "no Value pattern";

    // A bar that stops answering is searched for anew.
    desktop_.remove_element(omnibox);
    bar(toolbar_, {.class_name = "OmniboxViewViews", .value = "https://new.example"});
    EXPECT_EQ(ask(window_).origin, "https://new.example");
    EXPECT_GT(searches(), after_first);

    stop();
    EXPECT_EQ(desktop_.live_uia_objects(), baseline_objects_);
}

TEST_F(AddressReader, AWindowWithoutABarIsSearchedOnceEveryThirtySeconds) {
    EXPECT_FALSE(ask(window_).origin);
    const std::size_t first = searches();
    EXPECT_GE(first, 1u);
    desktop_.advance(29900ms);
    EXPECT_FALSE(ask(window_).origin);
    EXPECT_EQ(searches(), first);
    desktop_.advance(100ms);
    EXPECT_FALSE(ask(window_).origin);
    EXPECT_GT(searches(), first);
}

TEST_F(AddressReader, RefusesBarsOutOfPlace) {
    struct Case {
        const char* what;
        bool under_toolbar;
        ElementDesc desc;
    };
    const Case cases[] = {
        {"urlbar-input inside a page", false, {.automation_id = "urlbar-input"}},
        {"below the top third", true, {.class_name = "OmniboxViewViews", .bounds = {100, 290, 900, 310}}},
        {"narrower than a quarter", true, {.class_name = "OmniboxViewViews", .bounds = {100, 45, 349, 75}}},
        {"without a tool bar", false, {.class_name = "OmniboxViewViews"}},
    };
    for (const auto& c : cases) {
        const HWND window = desktop_.open_window({.title = c.what, .bounds = {0, 0, 1000, 900}, .pid = browser_});
        const ElementId top = desktop_.window_element(window);
        ElementId parent = top;
        if (std::string_view(c.what).starts_with("urlbar")) {
            const ElementId tools = add(top, {.control_type = UIA_ToolBarControlTypeId});
            parent = add(tools, {.control_type = UIA_DocumentControlTypeId});
        } else if (c.under_toolbar) {
            parent = add(top, {.control_type = UIA_ToolBarControlTypeId});
        }
        ElementDesc desc = c.desc;
        desc.value = "https://example.com";
        bar(parent, std::move(desc));
        EXPECT_FALSE(ask(window).origin) << c.what;
    }
    // Firefox's bar outside any page is taken.
    const HWND firefox = desktop_.open_window({.title = "Firefox", .bounds = {0, 0, 1000, 900}, .pid = browser_});
    const ElementId tools = add(desktop_.window_element(firefox), {.control_type = UIA_ToolBarControlTypeId});
    bar(tools, {.automation_id = "urlbar-input", .value = "https://mozilla.example/"});
    EXPECT_EQ(ask(firefox).origin, "https://mozilla.example");
}

TEST_F(AddressReader, TheSixtySixthWindowEmptiesTheCache) {
    bar(toolbar_, {.class_name = "OmniboxViewViews", .value = "https://kept.example"});
    EXPECT_EQ(ask(window_).origin, "https://kept.example");
    std::vector<HWND> others;
    for (int i = 0; i < 64; ++i) others.push_back(HWND{0x7000000 + 2 * static_cast<std::uint64_t>(i)});
    for (std::size_t i = 0; i < 63; ++i) (void)ask(others[i]);  // 64 windows cached
    (void)ask(others[63]);                                      // the 65th: nothing emptied
    std::size_t before = searches();
    (void)ask(window_);
    EXPECT_EQ(searches(), before) << "still cached";
    (void)ask(HWND{0x7100000});  // the 66th empties the cache first
    before = searches();
    (void)ask(window_);
    EXPECT_GT(searches(), before) << "searched anew";
}

}  // namespace
}  // namespace pavix::capture
