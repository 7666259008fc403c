#include "pavix/library/library_error.h"

#include <fmt/format.h>

namespace pavix::library {

LibraryError LibraryError::invalid_id(std::string_view kind_word) noexcept {
    return LibraryError(Kind::InvalidId, kind_word);
}
LibraryError LibraryError::invalid(std::string sentence) { return LibraryError(Kind::Invalid, std::move(sentence)); }
LibraryError LibraryError::unsupported_image(std::string reason) {
    return LibraryError(Kind::UnsupportedImage, std::move(reason));
}
LibraryError LibraryError::import_rejected(std::string reason) {
    return LibraryError(Kind::ImportRejected, std::move(reason));
}
LibraryError LibraryError::move_incomplete(std::string reason) {
    return LibraryError(Kind::MoveIncomplete, std::move(reason));
}
LibraryError LibraryError::originals_left(std::uint64_t count) noexcept {
    return LibraryError(Kind::OriginalsLeft, count);
}

LibraryError::LibraryError(IoError error) : kind_(Kind::Storage), payload_(std::move(error)) {}
LibraryError::LibraryError(json::Error error) : kind_(Kind::Damaged), payload_(std::move(error)) {}

std::string_view LibraryError::kind_word() const noexcept {
    const auto* word = std::get_if<std::string_view>(&payload_);
    return word != nullptr ? *word : std::string_view();
}

std::string_view LibraryError::text() const noexcept {
    const auto* text = std::get_if<std::string>(&payload_);
    return text != nullptr ? std::string_view(*text) : std::string_view();
}

std::uint64_t LibraryError::count() const noexcept {
    const auto* count = std::get_if<std::uint64_t>(&payload_);
    return count != nullptr ? *count : 0;
}

std::string LibraryError::message() const {
    switch (kind_) {
        case Kind::InvalidId:
            return fmt::format("The {} id is invalid.", kind_word());
        case Kind::Invalid:
            return std::string(text());
        case Kind::LibraryNotFound:
            return "That library isn't in your list of libraries.";
        case Kind::LibraryExists:
            return "That folder is already one of your libraries.";
        case Kind::DefaultLibrary:
            return "The default library can't be removed. Make another library the default first.";
        case Kind::GuideNotFound:
            return "The guide was not found. It may have been moved or deleted.";
        case Kind::GuideExists:
            return "A guide with this id already exists in the library.";
        case Kind::VersionNotFound:
            return "That version of the guide was not found.";
        case Kind::TrashNotFound:
            return "That guide is no longer in the bin.";
        case Kind::ImageNotFound:
            return "The image was not found.";
        case Kind::NewerFormat:
            return "This guide was made by a newer version of Pavix.";
        case Kind::UnsupportedImage:
            return fmt::format("This image can't be used: {}", text());
        case Kind::ImportRejected:
            return fmt::format("This file can't be imported: {}", text());
        case Kind::MoveIncomplete:
            return fmt::format("The guide was copied, but the original could not be moved to the bin: {}", text());
        case Kind::OriginalsLeft:
            return fmt::format("The blur is burned in, but {} original screenshots couldn't be deleted yet.", count());
        case Kind::Storage:
            return fmt::format("Pavix could not read or write the library: {}", io_error()->text());
        case Kind::Damaged:
            return fmt::format("A file in the library is damaged: {}", json_error()->to_string());
    }
    return {};
}

}  // namespace pavix::library
