#include "pavix/library/library_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "pavix/json/parse.h"

namespace pavix::library {
namespace {

using Kind = LibraryError::Kind;

TEST(LibraryError, EveryKindHasItsFixedTextInItsFixedPlace) {
    struct Case {
        LibraryError error;
        Kind kind;
        std::string_view message;
    };
    const Case cases[] = {
        {LibraryError::invalid_id("bin entry"), Kind::InvalidId, "The bin entry id is invalid."},
        {LibraryError::invalid("Enter a library name of 1 to 120 characters."), Kind::Invalid,
         "Enter a library name of 1 to 120 characters."},
        {LibraryError::library_not_found(), Kind::LibraryNotFound, "That library isn't in your list of libraries."},
        {LibraryError::library_exists(), Kind::LibraryExists, "That folder is already one of your libraries."},
        {LibraryError::default_library(), Kind::DefaultLibrary,
         "The default library can't be removed. Make another library the default first."},
        {LibraryError::guide_not_found(), Kind::GuideNotFound,
         "The guide was not found. It may have been moved or deleted."},
        {LibraryError::guide_exists(), Kind::GuideExists, "A guide with this id already exists in the library."},
        {LibraryError::version_not_found(), Kind::VersionNotFound, "That version of the guide was not found."},
        {LibraryError::trash_not_found(), Kind::TrashNotFound, "That guide is no longer in the bin."},
        {LibraryError::image_not_found(), Kind::ImageNotFound, "The image was not found."},
        {LibraryError::newer_format(), Kind::NewerFormat, "This guide was made by a newer version of Pavix."},
        {LibraryError::unsupported_image("it is too large"), Kind::UnsupportedImage,
         "This image can't be used: it is too large"},
        {LibraryError::import_rejected("it is not a package"), Kind::ImportRejected,
         "This file can't be imported: it is not a package"},
        {LibraryError::move_incomplete("The guide was not found."), Kind::MoveIncomplete,
         "The guide was copied, but the original could not be moved to the bin: The guide was not found."},
        {LibraryError::originals_left(3), Kind::OriginalsLeft,
         "The blur is burned in, but 3 original screenshots couldn't be deleted yet."},
        {IoError(IoErrorKind::invalid_data, "file too large for a guide"), Kind::Storage,
         "Pavix could not read or write the library: file too large for a guide"},
        {IoError::from_os(ENOENT), Kind::Storage,
         "Pavix could not read or write the library: No such file or directory (os error 2)"},
        {json::parse_json_value("{\"a\":").error(), Kind::Damaged,
         "A file in the library is damaged: EOF while parsing a value at line 1 column 5"},
        {json::Error{.message = "missing field `id`"}, Kind::Damaged,
         "A file in the library is damaged: missing field `id`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.message(), c.message);
    }
    // The order is the commands' code table.
    EXPECT_EQ(static_cast<int>(Kind::InvalidId), 0);
    EXPECT_EQ(static_cast<int>(Kind::OriginalsLeft), 14);
    EXPECT_EQ(static_cast<int>(Kind::Damaged), 16);
}

TEST(LibraryError, KeepsItsPayloadForCallers) {
    const LibraryError storage = IoError::from_os(EEXIST);
    ASSERT_NE(storage.io_error(), nullptr);
    EXPECT_EQ(storage.io_error()->kind(), IoErrorKind::already_exists);
    EXPECT_EQ(storage.json_error(), nullptr);
    EXPECT_EQ(LibraryError::invalid_id("step").kind_word(), "step");
    EXPECT_EQ(LibraryError::originals_left(18'446'744'073'709'551'615u).count(), 18'446'744'073'709'551'615u);
    EXPECT_EQ(LibraryError::import_rejected("x").text(), "x");
}

}  // namespace
}  // namespace pavix::library
