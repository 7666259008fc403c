#include "library/edit_lock_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pavix/framework/testing.h"
#include "pavix/library/locks/lock_refresher.h"
#include "pavix/library/util/unique_suffix.h"
#include "pavix/platform/clock.h"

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

}  // namespace
}  // namespace pavix::app
