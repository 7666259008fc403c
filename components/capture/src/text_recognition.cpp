#include "pavix/capture/text_recognition.h"

#include "pavix/capture-win32/com.h"

namespace pavix::capture {

std::expected<std::vector<RecognizedLine>, RecognitionError> SystemTextRecognizer::recognize_text(
    std::span<const std::uint8_t> bgra, std::uint32_t width, std::uint32_t height) {
    auto lines = capture_win32::recognize_text(bgra, width, height);
    if (!lines) return std::unexpected(RecognitionError{lines.error().message()});
    std::vector<RecognizedLine> read;
    read.reserve(lines->size());
    for (const auto& line : *lines) {
        RecognizedLine out;
        for (const auto& word : line.words) out.words.push_back({word.text, word.x, word.y, word.w, word.h});
        read.push_back(std::move(out));
    }
    return read;
}

}  // namespace pavix::capture
