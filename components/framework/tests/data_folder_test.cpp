// The application's data folder is used only when it is the user's own: one
// that another local user made a link of, or that lies under a folder of
// theirs, stops the start with a sentence naming it, before anything looks
// in it.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "pavix/framework/app.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/framework/plugins/single_instance.h"

namespace pavix::framework {
namespace {

namespace fs = std::filesystem;

// An environment variable set for the length of a test, then put back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* before = std::getenv(name)) before_ = before;
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { before_ ? ::setenv(name_, before_->c_str(), 1) : ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> before_;
};

// Every path under `folder`, links not followed.
std::set<std::string> contents(const fs::path& folder) {
    std::set<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        found.insert(fs::relative(it->path(), folder).string());
    return found;
}

// Where the application looks: a home, the data home under it or elsewhere,
// and the folder of the user's the layout puts at stake.
struct Layout {
    fs::path home;
    std::optional<fs::path> data_home;  // nothing: under the home
    fs::path at_stake;
    fs::path part;    // the part of the path at fault
    std::string why;  // what is wrong with it
};

class DataFolderTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        fs::remove_all(base());
        fs::create_directories(home());
    }
    void TearDown() override { fs::remove_all(base()); }

    static fs::path base() { return fs::temp_directory_path() / fmt::format("pavix-data-folder-{}", ::getpid()); }
    static fs::path home() { return base() / "home"; }
    static fs::path share() { return home() / ".local" / "share"; }
    // A folder of the user's, with what an earlier run would leave in a
    // data folder: a file named as a window's page file.
    static fs::path plant(const fs::path& folder) {
        fs::create_directories(folder / "handover");
        std::ofstream(folder / "handover" / "notes.html") << "the user's own";
        return folder;
    }

    Layout lay_out(const std::string& name) {
        if (name == "the data folder is a link") {
            fs::create_directories(share());
            fs::create_directory_symlink(plant(base() / "elsewhere"), share() / "com.zuvrak.test");
            return {home(),
                    {},
                    base() / "elsewhere",
                    share() / "com.zuvrak.test",
                    "is a link, not a folder of this user's own"};
        }
        if (name == "a folder above it is a link") {
            fs::create_directories(home() / ".local");
            plant(base() / "elsewhere" / "com.zuvrak.test");
            fs::create_directory_symlink(base() / "elsewhere", share());
            return {home(), {}, base() / "elsewhere", share(), "is a link, not a folder of this user's own"};
        }
        // A folder above it belongs to another user. Root gives one of the
        // test's own to nobody; any other user finds one of root's.
        if (::geteuid() != 0)
            return {"/usr", fs::path("/usr/share"), plant(base() / "elsewhere"), "/usr/share",
                    "belongs to another user"};
        plant(share() / "com.zuvrak.test");
        EXPECT_EQ(::chown((home() / ".local").c_str(), 65534, 65534), 0);
        return {home(), {}, share() / "com.zuvrak.test", home() / ".local", "belongs to another user"};
    }
};

TEST_P(DataFolderTest, StopsTheStartNamingThePathAndTouchesNothingThere) {
    const Layout layout = lay_out(GetParam());
    const std::set<std::string> before = contents(layout.at_stake);
    ASSERT_TRUE(before.contains("handover/notes.html") || before.contains("com.zuvrak.test/handover/notes.html"));
    const ScopedEnv home("HOME", layout.home.string());
    const ScopedEnv data_home("XDG_DATA_HOME",
                              layout.data_home ? std::optional(layout.data_home->string()) : std::nullopt);
    const fs::path data = layout.data_home.value_or(layout.home / ".local" / "share") / "com.zuvrak.test";

    Context context;
    context.config.identifier = "com.zuvrak.test";
    Builder builder;
    builder.plugin(std::make_unique<SingleInstancePlugin>(nullptr, [](int) {}));
    builder.plugin(std::make_unique<LogPlugin>(LogSettings{.file_stem = "zuvrak-pavix"}));
    auto app = builder.build(std::move(context));
    ASSERT_FALSE(app.has_value());
    EXPECT_EQ(app.error(), fmt::format("{} can't be the application's data folder: {} {}", data.string(),
                                       layout.part.string(), layout.why));
    EXPECT_EQ(contents(layout.at_stake), before);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DataFolderTest,
                         ::testing::Values("the data folder is a link", "a folder above it is a link",
                                           "a folder above it belongs to another user"),
                         [](const auto& info) {
                             std::string name;
                             for (const char c : info.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(DataFolderCheck, TakesTheUsersOwnFoldersAndRootsAboveTheHomeOrOutsideIt) {
    const fs::path base = fs::temp_directory_path() / fmt::format("pavix-own-folder-{}", ::getpid());
    fs::remove_all(base);
    fs::create_directories(base / "home" / ".local");
    fs::create_directory_symlink(base / "home", base / "link");
    EXPECT_TRUE(check_own_folder(base / "home" / ".local" / "share" / "app", base / "home", ::geteuid()));
    EXPECT_TRUE(check_own_folder(base / "link" / ".local", "/nowhere", ::geteuid()));
    fs::remove_all(base);
}

}  // namespace
}  // namespace pavix::framework
