// Text recognition with the Windows Runtime OCR engine.

#include <cstring>
#include <limits>
#include <mutex>

#include "pavix/base/utf.h"
#include "pavix/capture-win32/com.h"

namespace pavix::capture_win32 {

using namespace pavix::win32;
using namespace pavix::win32::runtime;

namespace {

std::unexpected<Win32Error> windows_failure(const RuntimeError& error) {
    return std::unexpected(Win32Error::windows(error.code, error.description));
}

}  // namespace

void register_runtime_use() {
    static std::once_flag once;
    std::call_once(once, [] {
        CO_MTA_USAGE_COOKIE cookie;
        (void)CoIncrementMTAUsage(&cookie);  // without it each call sets the apartment up anew
    });
}

std::expected<std::vector<OcrLine>, Win32Error> recognize_text(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                                               std::uint32_t height) {
    (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // a thread already in an apartment goes on
    register_runtime_use();

    auto engine = OcrEngine::TryCreateFromUserProfileLanguages();
    if (!engine) return windows_failure(engine.error());
    if (!*engine) return std::unexpected(Win32Error::windows(0));
    const auto limit = OcrEngine::MaxImageDimension();
    if (!limit) return windows_failure(limit.error());
    if (width > *limit || height > *limit)
        return std::unexpected(
            Win32Error::ocr("the image is larger than OCR accepts (" + std::to_string(*limit) + " px)"));
    if (std::uint64_t{bgra.size()} != std::uint64_t{width} * height * 4)
        return std::unexpected(Win32Error::ocr("the pixel buffer does not match the image size"));

    auto writer = DataWriter::Create();
    if (!writer) return windows_failure(writer.error());
    if (auto written = (*writer)->WriteBytes(bgra); !written) return windows_failure(written.error());
    auto buffer = (*writer)->DetachBuffer();
    if (!buffer) return windows_failure(buffer.error());
    constexpr auto kMaxInt = static_cast<std::uint32_t>(std::numeric_limits<INT>::max());
    if (width > kMaxInt || height > kMaxInt)
        return std::unexpected(Win32Error::ocr("out of range integral type conversion attempted"));
    auto bitmap = SoftwareBitmap::CreateCopyFromBuffer(**buffer, BitmapPixelFormat::Bgra8, static_cast<INT>(width),
                                                       static_cast<INT>(height));
    if (!bitmap) return windows_failure(bitmap.error());

    auto result = (*engine)->RecognizeAsync(**bitmap);
    if (!result) return windows_failure(result.error());
    auto lines = (*result)->Lines();
    if (!lines) return windows_failure(lines.error());
    std::vector<OcrLine> answer;
    for (const auto& line : *lines) {
        auto words = line->Words();
        if (!words) return windows_failure(words.error());
        OcrLine read;
        for (const auto& word : *words) {
            const auto box = word->BoundingRect();
            if (!box) return windows_failure(box.error());
            const auto text = word->Text();
            if (!text) return windows_failure(text.error());
            read.words.push_back({base::utf16_to_utf8_lossy(*text), box->X, box->Y, box->Width, box->Height});
        }
        if (!read.words.empty()) answer.push_back(std::move(read));
    }
    return answer;
}

}  // namespace pavix::capture_win32
