#pragma once
// Where the windows' pages keep their shared local storage between runs,
// where each window's page has a storage of its own
// (Backend::separate_page_storage): the framework keeps the one set of
// items, and the application says where it lies.

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace pavix::framework {

struct PageStorageFile {
    // The text last written; nothing when none was written yet, or why it
    // could not be read.
    std::function<std::expected<std::optional<std::string>, std::string>()> read;
    // Replaces what is kept with `text`, whole or not at all; or says why
    // it could not.
    std::function<std::expected<void, std::string>(const std::string& text)> write;
    // Removes what is kept, once nothing is left to keep; or says why it
    // could not. Without it an empty set is written instead.
    std::function<std::expected<void, std::string>()> remove;
};

}  // namespace pavix::framework
