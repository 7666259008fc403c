// Event streams whose pages read at different paces.

#include "bridge_fixture.h"

namespace pavix::framework::bridge_test {
namespace {

constexpr std::size_t kBacklog = 32 * 1024;
// Room for a whole burst of events (below) in a stream's socket.
constexpr int kStreamSendBuffer = 128 * 1024;

class BridgeEventTest : public BridgeTest {
protected:
    BridgeOptions options() const override {
        BridgeOptions options = BridgeTest::options();
        options.send_buffer = kStreamSendBuffer;
        options.event_backlog = kBacklog;
        return options;
    }

    // An open event stream of the window (the main window unless named);
    // `rest` gets what came after ": open".
    std::unique_ptr<LoopbackSocket> open_stream(int receive_buffer, std::string& rest,
                                                std::string_view label = "main") {
        auto socket = std::make_unique<LoopbackSocket>(port_, receive_buffer);
        socket->write("GET /events?token=" + token(label) +
                      " HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\n\r\n");
        rest.clear();
        rest.erase(0, socket->read_until(rest, ": open\n\n"));
        return socket;
    }
};

std::string payload_of(int event) { return fmt::format(R"("{:04} {}")", event, std::string(16 * 1024, 'e')); }

TEST_F(BridgeEventTest, AStreamThatReadsGetsEveryEventWhileOthersOfItsWindowReadNothing) {
    std::string ignored;
    std::vector<std::unique_ptr<LoopbackSocket>> quiet;
    for (int i = 0; i < 20; ++i) quiet.push_back(open_stream(kReceiveBuffer, ignored));
    std::string buffer;
    const auto reader = open_stream(0, buffer);
    // Bursts of four backlogs' worth of events each, every burst delivered
    // while the event loop is held busy (as when many streams take each
    // event): what the reading page's socket takes at once is not backlog.
    constexpr int kBursts = 6, kPerBurst = 8;
    for (int burst = 0; burst < kBursts; ++burst) {
        std::promise<void> release;
        app_->run_on_main([held = release.get_future().share()] { held.wait(); });
        for (int i = 0; i < kPerBurst; ++i) app_->emit_to("main", "n", payload_of(burst * kPerBurst + i));
        release.set_value();
        for (int i = 0; i < kPerBurst;) {
            const std::size_t end = reader->read_until(buffer, "\n\n");
            if (!buffer.starts_with(": keep-alive")) {
                const std::string frame = "event: n\ndata: " + payload_of(burst * kPerBurst + i) + "\n\n";
                ASSERT_TRUE(buffer.compare(0, end, frame) == 0) << buffer.substr(0, 24);
                ++i;
            }
            buffer.erase(0, end);
        }
    }
    // Those that read nothing fell further behind than that, and went.
    for (auto& socket : quiet) EXPECT_TRUE(socket->closed_by_bridge());
}

TEST_F(BridgeEventTest, AnEventIsDeliveredOnlyToAPageWhoseStreamIsOpen) {
    Window& main = *app_->window("main");
    EXPECT_FALSE(main.emit("n", "1")) << "no page has opened the window's stream yet";
    std::string buffer;
    auto stream = open_stream(0, buffer);
    EXPECT_TRUE(main.emit("n", "2"));
    buffer.erase(0, stream->read_until(buffer, "event: n\ndata: 2\n\n"));
    EXPECT_FALSE(app_->window("recorder-bar")->emit("n", "3")) << "another window's page is not there";
    EXPECT_FALSE(app_->emit_to("no-such-window", "n", "4"));
    // The page goes: its stream ends at once, not at the next keep-alive.
    stream.reset();
    EXPECT_TRUE(eventually([&main] { return !main.emit("n", "5"); }));
}

// A stream the bridge ends while its page lives (far behind, or cut) is
// opened again by the page: the framework's questions wait for it, for the
// return grace at most. A stream the page ended leaves no page behind.
TEST_F(BridgeEventTest, AQuestionWaitsForAPageWhoseStreamTheBridgeEndedWithinTheGrace) {
    Window& main = *app_->window("main");
    auto& bridge = dynamic_cast<BridgeBackend&>(app_->backend());
    std::string buffer;
    auto stream = open_stream(0, buffer);
    app_->run_on_main_and_wait([&] { bridge.cut_event_streams("main"); });
    EXPECT_TRUE(stream->closed_by_bridge());
    EXPECT_EQ(main.deliver("pavix://quit-asked"), Delivery::awaited);
    EXPECT_EQ(main.deliver("n", "1"), Delivery::missed) << "the page reads again what it missed";
    stream = open_stream(0, buffer);
    buffer.erase(0, stream->read_until(buffer, "event: pavix://quit-asked\ndata: null\n\n"));
    EXPECT_EQ(main.deliver("n", "2"), Delivery::taken);

    stream.reset();
    EXPECT_TRUE(eventually([&main] { return main.deliver("pavix://quit-asked") == Delivery::missed; }));
}

class BridgeNoReturnTest : public BridgeEventTest {
protected:
    BridgeOptions options() const override {
        BridgeOptions options = BridgeEventTest::options();
        options.page_return_grace = std::chrono::milliseconds(0);
        return options;
    }
};

TEST_F(BridgeNoReturnTest, APageAwayLongerThanTheGraceCountsAsGone) {
    auto& bridge = dynamic_cast<BridgeBackend&>(app_->backend());
    std::string buffer;
    auto stream = open_stream(0, buffer);
    app_->run_on_main_and_wait([&] { bridge.cut_event_streams("main"); });
    EXPECT_EQ(app_->window("main")->deliver("pavix://quit-asked"), Delivery::missed);
    stream = open_stream(0, buffer);
    EXPECT_EQ(app_->window("main")->deliver("n", "1"), Delivery::taken);
    stream->read_until(buffer, "event: n\ndata: 1\n\n");
    EXPECT_EQ(buffer.find("quit-asked"), std::string::npos);
}

// Windows whose pages each keep a local storage of their own (each in a
// browser of its own) share one set of items that the framework keeps, in
// the application's file.
class BridgeSharedStorageTest : public BridgeEventTest {
protected:
    BridgeOptions options() const override {
        BridgeOptions options = BridgeEventTest::options();
        options.open_windows = true;  // the windows stay hidden: no browser starts
        return options;
    }
    void SetUp() override {
        BridgeEventTest::SetUp();
        app_->keep_page_storage({.read = [this]() -> std::expected<std::optional<std::string>, std::string> {
                                     std::scoped_lock lock(file_mutex_);
                                     return file_;
                                 },
                                 .write = [this](const std::string& text) -> std::expected<void, std::string> {
                                     std::scoped_lock lock(file_mutex_);
                                     file_ = text;
                                     return {};
                                 }});
    }
    std::string storage(std::string_view operation, std::string body, std::string label) {
        const Reply reply = call("plugin:storage|" + std::string(operation), std::move(body), std::move(label));
        EXPECT_EQ(reply.status, 200u) << reply.body;
        return reply.body;
    }
    std::optional<std::string> file() {
        std::scoped_lock lock(file_mutex_);
        return file_;
    }

    std::mutex file_mutex_;
    // What an earlier run kept: a language, and an export folder removed.
    std::optional<std::string> file_ = R"({"formatVersion": 1, "items": {"language": "de"}, "removed": ["folder"]})";
};

TEST_F(BridgeSharedStorageTest, WhicheverPageJoinsFirstTheyShareTheLatestItemsAndNoJoinRemovesOne) {
    // The bar first, with old copies of its own: the kept values stand, an
    // item the set knows nothing of joins it, a removed one stays removed.
    EXPECT_EQ(storage("join", R"({"items":{"language":"fr","folder":"/old","theme":"dark"}})", "recorder-bar"),
              R"({"language":"de","theme":"dark"})");
    // The main window's page, with nothing of its own, removes nothing.
    EXPECT_EQ(storage("join", R"({"items":{}})", "main"), R"({"language":"de","theme":"dark"})");

    std::string buffer;
    auto bar = open_stream(0, buffer, "recorder-bar");
    EXPECT_EQ(storage("set", R"({"key":"theme","value":"light"})", "main"), "null");
    EXPECT_EQ(storage("set", R"({"key":"language","value":null})", "main"), "null");
    buffer.erase(0,
                 bar->read_until(buffer, "event: pavix://storage\ndata: {\"key\":\"theme\",\"value\":\"light\"}\n\n"));
    bar->read_until(buffer, "event: pavix://storage\ndata: {\"key\":\"language\",\"value\":null}\n\n");
    EXPECT_EQ(storage("join", R"({"items":{"language":"de"}})", "recorder-bar"), R"({"theme":"light"})");
    // Kept for the next run, the latest last.
    EXPECT_TRUE(eventually([this] {
        return file() ==
               "{\n  \"formatVersion\": 1,\n  \"items\": {\n    \"theme\": \"light\"\n  },\n  \"removed\": [\n"
               "    \"folder\",\n    \"language\"\n  ]\n}";
    })) << file().value_or("none");

    const Reply refused = call("plugin:storage|join", R"({"items":{"theme":1}})");
    EXPECT_EQ(refused.status, 400u);
    EXPECT_NE(refused.body.find("expected a string"), std::string::npos) << refused.body;
}

TEST_F(BridgeEventTest, WindowsThatShareTheirStorageAnywayAreToldSo) {
    EXPECT_EQ(call("plugin:storage|join", R"({"items":{"theme":"dark"}})").body, "null");
    EXPECT_EQ(call("plugin:storage|set", R"({"key":"theme","value":"light"})").body, "null");
}

// What each window's page keeps of its own for its next page is kept by the
// application too, wherever the windows' storage lies: offered to a page of
// the window at its start until a page of it keeps one in this run, and the
// file gone once nothing is kept.
class BridgeWindowJournalTest : public BridgeEventTest {
protected:
    void SetUp() override {
        BridgeEventTest::SetUp();
        app_->keep_window_journals({.read = [this]() -> std::expected<std::optional<std::string>, std::string> {
                                        std::scoped_lock lock(file_mutex_);
                                        return file_;
                                    },
                                    .write = [this](const std::string& text) -> std::expected<void, std::string> {
                                        std::scoped_lock lock(file_mutex_);
                                        file_ = text;
                                        return {};
                                    },
                                    .remove = [this]() -> std::expected<void, std::string> {
                                        std::scoped_lock lock(file_mutex_);
                                        file_.reset();
                                        return {};
                                    }});
    }
    std::string journal(std::string_view operation, std::string body, std::string label = "main") {
        const Reply reply = call("plugin:storage|" + std::string(operation), std::move(body), std::move(label));
        EXPECT_EQ(reply.status, 200u) << reply.body;
        return reply.body;
    }
    std::optional<std::string> file() {
        std::scoped_lock lock(file_mutex_);
        return file_;
    }

    std::mutex file_mutex_;
    // What the main window's page kept in an earlier run.
    std::optional<std::string> file_ =
        R"({"formatVersion": 1, "windows": {"main": {"pavix-unstored:a": "mine", "bad": 1}, "recorder-bar": {}}})";
};

TEST_F(BridgeWindowJournalTest, AnEarlierRunsJournalIsOfferedUntilThisRunKeepsOneAndNothingIsLeftOnceEmpty) {
    EXPECT_EQ(journal("kept", "{}", "recorder-bar"), "null");
    EXPECT_EQ(journal("kept", "{}"), R"({"pavix-unstored:a":"mine"})");
    // A reload before anything is kept is offered it again.
    EXPECT_EQ(journal("kept", "{}"), R"({"pavix-unstored:a":"mine"})");

    EXPECT_EQ(journal("keep", R"({"items":{"pavix-unstored:a":"mine, more"}})"), "null");
    EXPECT_EQ(journal("kept", "{}"), "null") << "the window's browser keeps its own storage whole";
    EXPECT_TRUE(eventually([this] {
        return file() ==
               "{\n  \"formatVersion\": 1,\n  \"windows\": {\n    \"main\": {\n"
               "      \"pavix-unstored:a\": \"mine, more\"\n    }\n  }\n}";
    })) << file().value_or("none");

    EXPECT_EQ(journal("keep", R"({"items":{}})"), "null");
    EXPECT_TRUE(eventually([this] { return !file(); })) << file().value_or("none");

    const Reply refused = call("plugin:storage|keep", R"({"items":{"a":1}})");
    EXPECT_EQ(refused.status, 400u);
    EXPECT_NE(refused.body.find("expected a string"), std::string::npos) << refused.body;
}

}  // namespace
}  // namespace pavix::framework::bridge_test
