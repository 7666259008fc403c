// The Windows Runtime's text recognition as the OCR reader drives it: bytes
// written to a buffer, a bitmap made from them, an engine for the user's
// languages reading it.

#include <optional>
#include <thread>
#include <vector>

#include "contract.h"

namespace pavix::win32::contract {
namespace {

class ContractOcr : public Case {};

TEST_F(ContractOcr, ABlankPictureReadsAsNoText) {
    constexpr INT kSide = 32;
    struct Read {
        std::optional<runtime::RuntimeError> writer_error;
        bool bitmap = false;
        bool short_buffer_refused = false;
        std::optional<UINT32> max_dimension;
        bool engine = false;
        std::optional<std::size_t> lines;
    } read;
    std::thread reader([&] {
        (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        read.max_dimension = runtime::OcrEngine::MaxImageDimension().value_or(0);
        auto engine = runtime::OcrEngine::TryCreateFromUserProfileLanguages();
        auto writer = runtime::DataWriter::Create();
        if (!writer) {
            read.writer_error = writer.error();
            return;
        }
        const std::vector<BYTE> white(kSide * kSide * 4, 0xFF);
        if (!(*writer)->WriteBytes(white)) return;
        auto buffer = (*writer)->DetachBuffer();
        if (!buffer) return;
        read.short_buffer_refused = !runtime::SoftwareBitmap::CreateCopyFromBuffer(
            **buffer, runtime::BitmapPixelFormat::Bgra8, kSide, kSide + 1);
        auto bitmap =
            runtime::SoftwareBitmap::CreateCopyFromBuffer(**buffer, runtime::BitmapPixelFormat::Bgra8, kSide, kSide);
        if (!bitmap) return;
        read.bitmap = true;
        if (!engine || !*engine) return;  // no OCR language installed: nothing more to read
        read.engine = true;
        auto result = (*engine)->RecognizeAsync(**bitmap);
        if (!result) return;
        if (auto lines = (*result)->Lines()) read.lines = lines->size();
    });
    reader.join();

    PAVIX_CONTRACT_DIFFERS_ON(wine,
                              "Wine 8 registers none of the classes Windows.Storage.Streams.DataWriter, "
                              "Windows.Graphics.Imaging.SoftwareBitmap and Windows.Media.Ocr.OcrEngine");
    ASSERT_FALSE(read.writer_error) << std::hex << read.writer_error->code;
    EXPECT_TRUE(read.short_buffer_refused);
    ASSERT_TRUE(read.bitmap);
    EXPECT_GT(read.max_dimension.value_or(0), static_cast<UINT32>(kSide));
    if (read.engine) {
        EXPECT_EQ(read.lines, 0u);
    }
}

}  // namespace
}  // namespace pavix::win32::contract
