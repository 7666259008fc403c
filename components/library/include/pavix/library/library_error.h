#pragma once
// LibraryError: the one error of the guide library engine. Its message is a
// sentence for the user; the library commands turn each kind into a
// CommandError code of their own, following the order of Kind.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "pavix/json/error.h"
#include "pavix/library/fs/io_error.h"

namespace pavix::library {

class LibraryError {
public:
    // In this order; the commands' code table follows it.
    enum class Kind {
        InvalidId,         // "The {} id is invalid." with the kind word
        Invalid,           // the sentence itself
        LibraryNotFound,   // "That library isn't in your list of libraries."
        LibraryExists,     // "That folder is already one of your libraries."
        DefaultLibrary,    // "The default library can't be removed. …"
        GuideNotFound,     // "The guide was not found. It may have been moved or deleted."
        GuideExists,       // "A guide with this id already exists in the library."
        VersionNotFound,   // "That version of the guide was not found."
        TrashNotFound,     // "That guide is no longer in the bin."
        ImageNotFound,     // "The image was not found."
        NewerFormat,       // "This guide was made by a newer version of Pavix."
        UnsupportedImage,  // "This image can't be used: {}"
        ImportRejected,    // "This file can't be imported: {}"
        MoveIncomplete,    // "The guide was copied, but the original could not be moved to the bin: {}"
        OriginalsLeft,     // "The blur is burned in, but {} original screenshots couldn't be deleted yet."
        Storage,           // "Pavix could not read or write the library: {}" with the I/O error's text
        Damaged,           // "A file in the library is damaged: {}" with the JSON error's text
    };

    // `kind_word` names what the id was for ("guide", "step", "bin entry" …);
    // it must be text that lives as long as the program (a literal).
    [[nodiscard]] static LibraryError invalid_id(std::string_view kind_word) noexcept;
    [[nodiscard]] static LibraryError invalid(std::string sentence);
    [[nodiscard]] static LibraryError library_not_found() noexcept { return LibraryError(Kind::LibraryNotFound); }
    [[nodiscard]] static LibraryError library_exists() noexcept { return LibraryError(Kind::LibraryExists); }
    [[nodiscard]] static LibraryError default_library() noexcept { return LibraryError(Kind::DefaultLibrary); }
    [[nodiscard]] static LibraryError guide_not_found() noexcept { return LibraryError(Kind::GuideNotFound); }
    [[nodiscard]] static LibraryError guide_exists() noexcept { return LibraryError(Kind::GuideExists); }
    [[nodiscard]] static LibraryError version_not_found() noexcept { return LibraryError(Kind::VersionNotFound); }
    [[nodiscard]] static LibraryError trash_not_found() noexcept { return LibraryError(Kind::TrashNotFound); }
    [[nodiscard]] static LibraryError image_not_found() noexcept { return LibraryError(Kind::ImageNotFound); }
    [[nodiscard]] static LibraryError newer_format() noexcept { return LibraryError(Kind::NewerFormat); }
    [[nodiscard]] static LibraryError unsupported_image(std::string reason);
    [[nodiscard]] static LibraryError import_rejected(std::string reason);
    [[nodiscard]] static LibraryError move_incomplete(std::string reason);
    [[nodiscard]] static LibraryError originals_left(std::uint64_t count) noexcept;

    // An I/O failure is Storage and a JSON failure Damaged, so PAVIX_TRY can
    // pass either on from a function that answers LibraryError.
    LibraryError(IoError error);      // NOLINT(google-explicit-constructor)
    LibraryError(json::Error error);  // NOLINT(google-explicit-constructor)

    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    // The text for the user, as listed beside Kind.
    [[nodiscard]] std::string message() const;

    // Payloads; each is empty (or zero) for the kinds that carry another.
    [[nodiscard]] std::string_view kind_word() const noexcept;  // InvalidId
    [[nodiscard]] std::string_view text() const noexcept;  // Invalid, UnsupportedImage, ImportRejected, MoveIncomplete
    [[nodiscard]] std::uint64_t count() const noexcept;    // OriginalsLeft
    [[nodiscard]] const IoError* io_error() const noexcept { return std::get_if<IoError>(&payload_); }
    [[nodiscard]] const json::Error* json_error() const noexcept { return std::get_if<json::Error>(&payload_); }

    friend bool operator==(const LibraryError&, const LibraryError&) = default;

private:
    using Payload = std::variant<std::monostate, std::string_view, std::string, std::uint64_t, IoError, json::Error>;

    explicit LibraryError(Kind kind, Payload payload = {}) noexcept : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    Payload payload_;
};

}  // namespace pavix::library
