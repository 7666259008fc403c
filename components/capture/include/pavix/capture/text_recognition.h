#pragma once
// The system's OCR engine behind the cover-up's TextRecognizer: one engine
// for every caller that reads text from a picture.

#include "pavix/capture/secrets.h"

namespace pavix::capture {

// Reads with capture_win32::recognize_text on the calling thread (which it
// blocks until the engine is done). Errors carry the engine's message.
class SystemTextRecognizer final : public TextRecognizer {
public:
    [[nodiscard]] std::expected<std::vector<RecognizedLine>, RecognitionError> recognize_text(
        std::span<const std::uint8_t> bgra, std::uint32_t width, std::uint32_t height) override;
};

}  // namespace pavix::capture
