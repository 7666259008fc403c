#include "library/edit_lock_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "pavix/framework/testing.h"
#include "pavix/library/fs/write_gate.h"
#include "pavix/library/locks/lock_refresher.h"
#include "pavix/library/util/unique_suffix.h"
#include "pavix/platform/clock.h"
#include "pavix/platform/thread.h"
#include "support/hooked_file_system.h"
#include "support/temp_folder.h"

namespace pavix::app {
namespace {

namespace stdfs = std::filesystem;

std::unique_ptr<framework::App> app_with(std::optional<EditLockSession> service, framework::ModelBackend*& backend) {
    framework::Builder builder;
    if (service) builder.manage(std::move(*service));
    auto model = std::make_unique<framework::ModelBackend>();
    backend = model.get();
    builder.backend(std::move(model));
    auto app = builder.build(framework::Context{});
    EXPECT_TRUE(app) << app.error();
    return std::move(*app);
}

TEST(Locks, TheServiceIsFoundInTheManagedStateWithItsSession) {
    framework::ModelBackend* backend = nullptr;
    EditLockSession service;
    const std::string session = service.session_id();
    EXPECT_EQ(session.size(), 32u);
    auto app = app_with(service, backend);
    library::LockService* found = lock_service_state(*app);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->session(), session);
    EXPECT_EQ(lock_service_state(*app_with(std::nullopt, backend)), nullptr);
}

// A take-over found by the refresher reaches every window as
// "library:lock-lost" through the application's event sender.
TEST(Locks, ATakeOverReachesEveryWindow) {
    framework::ModelBackend* backend = nullptr;
    auto app = app_with(EditLockSession{}, backend);
    for (const char* label : {"main", "recorder-bar"}) {
        ASSERT_TRUE(app->create_window({.label = label, .visible = false}));
    }

    const stdfs::path root = stdfs::temp_directory_path() / ("pavix-locks-" + library::unique_temp_suffix());
    const stdfs::path guide = root / "guides" / "g1";
    stdfs::create_directories(guide);
    std::ofstream(guide / "guide.json") << R"({"id":"g1"})";
    const std::string lock = R"({"name":"Ann","pc":"PC-7","session":"other","counter":2,"since":""})";
    std::ofstream(guide / ".lock") << lock;
    lock_service_state(*app)->add_held_lock({.library_id = "lib", .guide_id = "g1", .library_folder = root});

    AppEventEmitter events(*app);
    platform::ManualClock clock;
    library::LockRefresher refresher([&] { return lock_service_state(*app); }, events, clock);
    refresher.refresh_held_locks();
    stdfs::remove_all(root);

    const auto delivered = backend->delivered();
    ASSERT_EQ(delivered.size(), 2u);
    for (const auto& event : delivered) {
        EXPECT_EQ(event.event, "library:lock-lost");
        EXPECT_EQ(event.payload, R"({"libraryId":"lib","guideId":"g1","lock":)" + lock + "}");
    }
    EXPECT_EQ(delivered[0].window, "main");
    EXPECT_EQ(delivered[1].window, "recorder-bar");
    EXPECT_TRUE(lock_service_state(*app)->held_locks().empty());
}

// As the application ends it gives back the edit locks this run still
// holds. Writes close for the rest of the process then: each case opens
// them again as it ends.
class GiveBackTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_TRUE(platform::wait_for_detached_threads(std::chrono::seconds(30)));
        library::reopen_file_writes_for_testing();
    }
    // A guide of the library with a lock of `session` (none when empty),
    // held by this run when `held`.
    stdfs::path guide(const std::string& id, const std::string& session, bool held) {
        const stdfs::path folder = root_.path() / "guides" / id;
        stdfs::create_directories(folder);
        std::ofstream(folder / "guide.json") << R"({"id":")" + id + R"("})";
        if (!session.empty())
            EXPECT_TRUE(library::write_edit_lock(library::edit_lock_path(folder),
                                                 {.name = "Tess", .pc = "PC-1", .session = session, .since = ""}));
        if (held) locks_->add_held_lock({.library_id = "lib", .guide_id = id, .library_folder = root_.path()});
        return library::edit_lock_path(folder);
    }
    static auto in(std::chrono::milliseconds ms) { return std::chrono::steady_clock::now() + ms; }

    library::testing::TempFolder root_;
    std::shared_ptr<library::LockService> locks_ = std::make_shared<library::LockService>();
};

TEST_F(GiveBackTest, EveryLockThisRunHoldsGoesOnceTheChangeUnderWayHasLandedAndNoOtherLock) {
    const stdfs::path ours = guide("g1", locks_->session(), true);
    const stdfs::path taken_over = guide("g2", "0123456789abcdef0123456789abcdef", true);
    const stdfs::path not_held = guide("g3", locks_->session(), false);
    guide("g4", "", true);

    // A change under way as the end comes: the locks go only once it landed.
    std::optional<std::expected<library::WriteCall, library::IoError>> under_way(library::begin_write_call());
    std::atomic<bool> landed = false;
    std::thread lands([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        landed = true;
        under_way.reset();
    });
    std::vector<bool> landed_when_read;
    library::testing::HookedFileSystem fs;
    fs.before_read_file = [&](const library::Path& path) {
        if (path.filename() == ".lock") landed_when_read.push_back(landed);
        return false;
    };
    EXPECT_TRUE(give_back_edit_locks(locks_, fs, in(std::chrono::seconds(30))));
    lands.join();
    EXPECT_FALSE(landed_when_read.empty());
    EXPECT_EQ(std::ranges::count(landed_when_read, false), 0) << "a lock was looked at before the change landed";
    EXPECT_FALSE(stdfs::exists(ours));
    EXPECT_TRUE(stdfs::exists(taken_over));
    EXPECT_TRUE(stdfs::exists(not_held));
    EXPECT_TRUE(locks_->held_locks().empty());
    // Nothing else changes once the locks went.
    EXPECT_FALSE(library::default_file_system().remove_file(not_held));
}

TEST_F(GiveBackTest, ALockWhoseReleaseOutlastsTheEndsBoundStaysAndTheEndIsToldSo) {
    const stdfs::path ours = guide("g1", locks_->session(), true);
    // The library folder hangs until the test is done looking.
    std::promise<void> looked;
    std::shared_future<void> done_looking = looked.get_future().share();
    library::testing::HookedFileSystem fs;
    fs.before_read_file = [done_looking](const library::Path&) {
        done_looking.wait();
        return true;
    };
    EXPECT_FALSE(give_back_edit_locks(locks_, fs, in(std::chrono::milliseconds(100))));
    EXPECT_TRUE(stdfs::exists(ours));
    looked.set_value();
    // The release goes on by itself (the application's end does not wait
    // for it); the library folder it uses must outlive it.
    EXPECT_TRUE(platform::wait_for_detached_threads(std::chrono::seconds(30)));
}

}  // namespace
}  // namespace pavix::app
