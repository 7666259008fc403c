#pragma once
// Secrets in command lines, code and formulas: found by the shape of the text
// around them, masked in the recorded text and covered in the step's
// screenshot.
//
// The scanner and the maskers are pure and cannot fail. The cover-up reads
// the screenshot through a text recogniser (the platform's OCR engine) and
// changes the screenshot's pixels in place; the caller owns both for the call.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pavix::capture {

struct SecretScan {
    std::string text;                  // the scanned text with every secret value masked
    std::vector<std::string> secrets;  // distinct values, in the order of their first place in the text
};

// Finds passwords, tokens and keys in a command line, code or a formula
// (--password=V, -Password V, $TOKEN = 'V', set PWD = V, Bearer V,
// scheme://user:V@host, ...), replaces each value by the mask, then masks card
// numbers and IBANs as mask_payment_values does (those are not listed as
// secrets). Lines are scanned one by one; quoted parts never run into the next
// line. `further_words` are the organisation's extra label words.
[[nodiscard]] SecretScan scan_command_for_secrets(std::string_view text, std::span<const std::string> further_words);

// Replaces every occurrence of each value (in list order, each one sought in
// the text as already changed) by the mask, then masks card numbers and IBANs.
// Values of one or two characters are left alone: masking them would blank
// out ordinary letters all over a command's output.
[[nodiscard]] std::string mask_secret_values(std::string_view text, std::span<const std::string> secrets);

// True when an option or variable name (--db-password, /Password,
// $env:API_KEY, 'SECRET') names a secret.
[[nodiscard]] bool option_name_means_secret(std::string_view name, std::span<const std::string> further_words);

// "--" and a letter, or "-" or "/" and a letter.
[[nodiscard]] bool looks_like_option(std::string_view token) noexcept;

// A byte range [start, end) of a scanned text.
struct TextRange {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The value token rule of the scanner: token `index` of a line, unless it is
// missing or looks like an option, without its surrounding quotes and
// parentheses (and a trailing comma or semicolon), is added to `spans` when
// something is left. Tokens and spans are ranges of `text`.
void record_value_token(std::string_view text, std::span<const TextRange> tokens, std::size_t index,
                        std::vector<TextRange>& spans);

// One word the text recogniser read, with its bounding box in pixels of the
// image it was given.
struct RecognizedWord {
    std::string text;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

struct RecognizedLine {
    std::vector<RecognizedWord> words;
};

struct RecognitionError {
    std::string message;
};

// What the cover-up needs of the OCR engine. An implementation must not keep
// or change the pixels.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    // Reads an image of 4 bytes per pixel in B, G, R, A order, row after row.
    // Answers the lines in the engine's order, or an error when the image is
    // too large for the engine, the buffer is not width × height × 4 bytes or
    // the engine fails.
    [[nodiscard]] virtual std::expected<std::vector<RecognizedLine>, RecognitionError> recognize_text(
        std::span<const std::uint8_t> bgra, std::uint32_t width, std::uint32_t height) = 0;
};

// The pixels of a step screenshot: 4 bytes per pixel in R, G, B, A order, row
// after row.
struct ScreenshotView {
    std::span<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Reads the screenshot once and paints over every word where one of the
// secrets shows (a secret with inner spaces is sought without them, since the
// recogniser's line text has none): each word's box, 3 pixels wider on every
// side, is filled with its average colour. Answers true when every secret was
// seen at least once; false when one was not or the screenshot could not be
// read, so that the caller asks for a manual check. On a read failure (or a
// buffer that does not hold width × height pixels) the pixels are untouched.
// Without any secret that has a non-blank character, answers true without
// reading the screenshot.
[[nodiscard]] bool cover_secrets_in_screenshot(ScreenshotView screenshot, std::span<const std::string> secrets,
                                               TextRecognizer& recognizer);

}  // namespace pavix::capture
