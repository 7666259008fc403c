#include "browser_link/host/unix_link.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"

namespace pavix::app {
namespace {

namespace fs = std::filesystem;

// A runtime folder as a login session makes it: the user's own, mode 0700.
class UnixLinkTest : public ::testing::Test {
protected:
    UnixLinkTest() { fs::permissions(folder(), fs::perms::owner_all, fs::perm_options::replace); }

    [[nodiscard]] const fs::path& folder() const { return temp_.path(); }
    [[nodiscard]] std::string link() const {
        return folder().string() + "/com.zuvrak.pavix.link." + std::to_string(::geteuid());
    }

    LinkAttempt connect_now() {
        auto connector = unix_link_connector(runtime_.get_executor());
        return connector->connect(link());
    }

    library::testing::TempFolder temp_;
    boost::asio::io_context runtime_{1};
};

TEST_F(UnixLinkTest, NamesTheSocketOnlyInAPrivateRuntimeFolderOfThisUser) {
    EXPECT_EQ(unix_link_name(folder().c_str()), link());
    EXPECT_EQ(unix_link_name(nullptr), std::nullopt);
    EXPECT_EQ(unix_link_name(""), std::nullopt);
    EXPECT_EQ(unix_link_name((folder() / "missing").c_str()), std::nullopt);
    std::ofstream(folder() / "file") << "x";
    EXPECT_EQ(unix_link_name((folder() / "file").c_str()), std::nullopt);

    for (const auto mode : {fs::perms::group_read, fs::perms::group_exec, fs::perms::others_read,
                            fs::perms::others_write, fs::perms::others_exec}) {
        SCOPED_TRACE(static_cast<int>(mode));
        fs::permissions(folder(), fs::perms::owner_all | mode, fs::perm_options::replace);
        EXPECT_EQ(unix_link_name(folder().c_str()), std::nullopt);
    }
    fs::permissions(folder(), fs::perms::owner_all, fs::perm_options::replace);

    // A name too long for a socket address.
    const fs::path deep = folder() / std::string(100, 'd');
    fs::create_directory(deep);
    fs::permissions(deep, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(unix_link_name(deep.c_str()), std::nullopt);

    if (::geteuid() == 0) {  // only root can give the folder to someone else
        ASSERT_EQ(::chown(folder().c_str(), 65534, 65534), 0);
        EXPECT_EQ(unix_link_name(folder().c_str()), std::nullopt);
        ASSERT_EQ(::chown(folder().c_str(), 0, 0), 0);
    }
}

TEST_F(UnixLinkTest, TheConnectorTakesItsNameFromTheRuntimeFolder) {
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", folder().c_str(), 1);
    EXPECT_EQ(unix_link_connector(runtime_.get_executor())->link_name(), link());
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(unix_link_connector(runtime_.get_executor())->link_name(), std::nullopt);
    if (kept) ::setenv("XDG_RUNTIME_DIR", kept->c_str(), 1);
}

TEST_F(UnixLinkTest, NobodyListeningIsUnavailable) {
    EXPECT_TRUE(std::holds_alternative<LinkUnavailable>(connect_now()));

    // A socket left behind by a server that has gone: refused.
    auto left = listen_on_unix_link(link(), 1);
    ASSERT_TRUE(left) << left.error();
    left = UnixSocket();
    EXPECT_TRUE(fs::exists(link()));
    EXPECT_TRUE(std::holds_alternative<LinkUnavailable>(connect_now()));
}

TEST_F(UnixLinkTest, AFullListenQueueIsBusyAndAConnectionKnowsItsServersUser) {
    auto server = listen_on_unix_link(link(), 0);
    ASSERT_TRUE(server) << server.error();
    struct stat socket_file{};
    ASSERT_EQ(::stat(link().c_str(), &socket_file), 0);
    EXPECT_TRUE(S_ISSOCK(socket_file.st_mode));
    EXPECT_EQ(socket_file.st_mode & 0777, 0600u);

    LinkAttempt first = connect_now();  // waits in the queue: nobody accepts
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<LinkConnection>>(first));
    EXPECT_TRUE(std::get<std::unique_ptr<LinkConnection>>(first)->server_is_same_user());
    EXPECT_TRUE(std::holds_alternative<LinkBusy>(connect_now()));

    const UnixSocket accepted(::accept(server->fd(), nullptr, nullptr));
    ASSERT_GE(accepted.fd(), 0);
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<LinkConnection>>(connect_now()));
}

}  // namespace
}  // namespace pavix::app
