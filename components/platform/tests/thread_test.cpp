#include "pavix/platform/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <future>
#include <string>

#include "pavix/platform/log.h"

namespace pavix::platform {
namespace {

std::string g_logged;

void capture(LogLevel, std::string_view target, std::string_view message) {
    g_logged = std::string(target) + ": " + std::string(message);
}

TEST(NamedThread, KeepsTheFullNameAndGivesTheSystemAShortOne) {
    std::string full, os;
    auto thread = spawn_named_thread("zuvrak-indicator-watchdog", 256 * 1024, [&] {
        full = current_thread_name();
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        os = buffer;
    });
    ASSERT_TRUE(thread.has_value());
    EXPECT_EQ(thread->name(), "zuvrak-indicator-watchdog");
    thread->join();
    EXPECT_FALSE(thread->joinable());
    EXPECT_EQ(full, "zuvrak-indicator-watchdog");
    EXPECT_EQ(os, "zuvrak-indicato");
}

TEST(NamedThread, CutsTheSystemNameOnACharacterBoundary) {
    EXPECT_EQ(os_thread_name("short"), "short");
    EXPECT_EQ(os_thread_name("zuvrak-\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9x"), "zuvrak-\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_EQ(os_thread_name("zuvrak-abcdefg\xC3\xA9"), "zuvrak-abcdefg");
}

TEST(NamedThread, AnEscapingExceptionIsLoggedAndEndsOnlyTheThread) {
    set_log_sink(&capture);
    auto thread = spawn_named_thread("zuvrak-test", 0, [] { throw std::runtime_error("boom"); });
    ASSERT_TRUE(thread.has_value());
    thread->join();
    set_log_sink(nullptr);
    EXPECT_EQ(g_logged, "zuvrak-test: thread failed: boom");
}

}  // namespace
}  // namespace pavix::platform

namespace pavix::platform {
namespace {

TEST(NamedThread, ADetachedThreadRunsOnWithItsOwnName) {
    auto name = std::make_shared<std::promise<std::string>>();
    auto ran = name->get_future();
    auto thread =
        spawn_named_thread("zuvrak-support-email", 0, [name] { name->set_value(std::string(current_thread_name())); });
    ASSERT_TRUE(thread.has_value());
    thread->detach();
    EXPECT_FALSE(thread->joinable());
    EXPECT_EQ(ran.get(), "zuvrak-support-email");
    EXPECT_TRUE(wait_for_detached_threads(std::chrono::seconds(10)));
}

TEST(NamedThread, DetachedThreadsCanBeWaitedFor) {
    std::promise<void> go;
    auto thread = spawn_named_thread("zuvrak-uia-pre-read", 0, [ready = go.get_future().share()] { ready.wait(); });
    ASSERT_TRUE(thread.has_value());
    thread->detach();
    EXPECT_EQ(detached_threads_running(), 1u);
    EXPECT_FALSE(wait_for_detached_threads(std::chrono::milliseconds(0)));
    go.set_value();
    EXPECT_TRUE(wait_for_detached_threads(std::chrono::seconds(10)));
    EXPECT_EQ(detached_threads_running(), 0u);
}

}  // namespace
}  // namespace pavix::platform
