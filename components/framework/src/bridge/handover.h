#pragma once
// Hands a window's page address, token and all, to the browser that opens
// it, by a way no other local user can read: a browser's arguments are in
// /proc for everyone to see, so the browser is given the file:// address of
// a page file instead, in a folder of the user's own (mode 0700), readable
// only by them (mode 0600), that sends its window on to the page address.
// The file stays until the bridge stops, so that the window command shown
// with it opens the page as often as it is run.

#include <sys/types.h>
#include <unistd.h>

#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace pavix::framework {

class AddressHandover {
public:
    // Page files go to `folder`; those an earlier run left there are removed,
    // unless the folder is a link or not the user's own (then nothing in it
    // is touched, and no page file is written there). The user is this
    // process's.
    explicit AddressHandover(std::filesystem::path folder, uid_t user = ::geteuid());

    // Writes the page file that opens `address` in the window `label` and
    // answers its file:// address, or why it could not be written.
    std::expected<std::string, std::string> write(const std::string& label, std::string_view address);
    // Removes the window's page file, if it has one: no browser was started
    // to open it.
    void remove(const std::string& label);
    void remove_all();

private:
    std::expected<void, std::string> prepare_folder();

    std::filesystem::path folder_;
    uid_t user_;
    std::mutex mutex_;
    std::map<std::string, std::filesystem::path> files_;  // by window label
};

}  // namespace pavix::framework
