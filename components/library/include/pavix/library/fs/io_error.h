#pragma once
// The error of every file-system operation of the file facade.
//
// Its text is what the user eventually reads inside "Pavix could not read or
// write the library: {}": for an operating-system failure the system's own
// message followed by " (os error N)"; for a failure the program detected
// itself (a file too large, a name that is not text) that text alone.

#include <optional>
#include <string>

namespace pavix::library {

// What callers test for; the text is for people.
enum class IoErrorKind {
    not_found,
    already_exists,
    permission_denied,
    not_a_folder,
    is_a_folder,
    folder_not_empty,
    invalid_input,
    invalid_data,
    storage_full,
    interrupted,
    write_zero,
    other,
};

class IoError {
public:
    // An error reported by the operating system (an errno value).
    [[nodiscard]] static IoError from_os(int code);
    // The error in errno right now.
    [[nodiscard]] static IoError last_os_error();
    // An error the program made itself; its text is shown alone.
    IoError(IoErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    // A write that took no bytes at all: "failed to write whole buffer".
    [[nodiscard]] static IoError write_zero();

    [[nodiscard]] IoErrorKind kind() const noexcept { return kind_; }
    // The errno value for an operating-system error, nothing for the program's own.
    [[nodiscard]] std::optional<int> os_code() const noexcept { return os_code_; }
    [[nodiscard]] const std::string& text() const noexcept { return text_; }

    friend bool operator==(const IoError&, const IoError&) = default;

private:
    IoError(IoErrorKind kind, int os_code, std::string text) : kind_(kind), os_code_(os_code), text_(std::move(text)) {}

    IoErrorKind kind_;
    std::optional<int> os_code_;
    std::string text_;
};

}  // namespace pavix::library
