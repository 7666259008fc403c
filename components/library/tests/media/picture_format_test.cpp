#include <gtest/gtest.h>

#include <string_view>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/media/picture.h"

namespace pavix::library {
namespace {

using namespace std::string_view_literals;

TEST(PictureFormat, IsToldByTheFirstBytesOnly) {
    const std::pair<std::string_view, std::optional<PictureFormat>> cases[] = {
        {"\x89PNG\r\n\x1a\n"sv, PictureFormat::Png},
        {"\x89PNG\r\n\x1a"sv, std::nullopt},
        {"\xff\xd8\xff"sv, PictureFormat::Jpeg},
        {"\xff\xd8"sv, std::nullopt},
        {"RIFF\x10\0\0\0WEBPVP8 "sv, PictureFormat::WebP},
        {"RIFF\x10\0\0\0WAVE"sv, std::nullopt},
        {"GIF89a"sv, std::nullopt},
        {"BM6\0\0\0"sv, std::nullopt},
        {""sv, std::nullopt},
    };
    for (const auto& [bytes, format] : cases) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        EXPECT_EQ(sniff_picture_format(bytes_of(bytes)), format);
    }
}

}  // namespace
}  // namespace pavix::library
