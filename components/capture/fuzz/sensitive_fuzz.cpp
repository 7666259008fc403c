// Arbitrary bytes through the maskers, the label test, the secret scanner and
// the cover-up (with a recogniser that reads its words from the input too).
// Beyond not crashing: a valid UTF-8 input must give valid UTF-8 outputs, and
// a second pass of a masker must change nothing (a mask is never part of a
// number or an address, so what the first pass kept stays kept).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/base/utf.h"
#include "pavix/capture/secrets.h"
#include "pavix/capture/sensitive.h"

namespace {

using namespace pavix::capture;

void require(bool condition) {
    if (!condition) std::abort();
}

// Reads a float from the input (any bit pattern, NaN and infinities included).
float take_float(std::string_view& bytes) {
    float value = 0;
    if (bytes.size() < sizeof value) return value;
    std::memcpy(&value, bytes.data(), sizeof value);
    bytes.remove_prefix(sizeof value);
    return value;
}

class BytesRecognizer final : public TextRecognizer {
public:
    explicit BytesRecognizer(std::string_view bytes) : bytes_(bytes) {}

    std::expected<std::vector<RecognizedLine>, RecognitionError> recognize_text(std::span<const std::uint8_t>,
                                                                                std::uint32_t, std::uint32_t) override {
        if (!bytes_.empty() && bytes_[0] == 0) return std::unexpected(RecognitionError{"engine failed"});
        std::vector<RecognizedLine> lines(1);
        while (bytes_.size() >= 17 && lines.size() < 8) {
            RecognizedWord word;
            word.x = take_float(bytes_);
            word.y = take_float(bytes_);
            word.width = take_float(bytes_);
            word.height = take_float(bytes_);
            const std::size_t length = static_cast<unsigned char>(bytes_[0]) % 8;
            bytes_.remove_prefix(1);
            word.text = std::string(bytes_.substr(0, length));
            bytes_.remove_prefix(std::min(length, bytes_.size()));
            if (word.text.starts_with('\n')) lines.emplace_back();
            lines.back().words.push_back(std::move(word));
        }
        return lines;
    }

private:
    std::string_view bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const bool valid = pavix::base::is_valid_utf8(input);

    const std::string full = mask_sensitive_values(input);
    const std::string payment = mask_payment_values(input);
    require(mask_sensitive_values(full) == full);
    require(mask_payment_values(payment) == payment);
    const std::string_view labels[] = {input, input.substr(0, input.size() / 2)};
    const std::vector<std::string> further = {std::string(input.substr(input.size() / 2)), ""};
    (void)label_means_password(labels, further);
    (void)normalise_label_words(input);

    const SecretScan scan = scan_command_for_secrets(input, further);
    const std::string output = mask_secret_values(input, scan.secrets);
    if (valid) {
        require(pavix::base::is_valid_utf8(full));
        require(pavix::base::is_valid_utf8(payment));
        require(pavix::base::is_valid_utf8(scan.text));
        require(pavix::base::is_valid_utf8(output));
        for (const auto& secret : scan.secrets) require(!secret.empty() && pavix::base::is_valid_utf8(secret));
    }

    // The cover-up over a small picture, with word boxes and texts from the input.
    constexpr std::uint32_t kWidth = 16, kHeight = 8;
    std::vector<std::uint8_t> pixels(kWidth * kHeight * 4, 0x40);
    BytesRecognizer recognizer(input);
    const std::vector<std::string> secrets = {std::string(input.substr(0, 3)),
                                              scan.secrets.empty() ? "" : scan.secrets[0]};
    (void)cover_secrets_in_screenshot({pixels, kWidth, kHeight}, secrets, recognizer);
    return 0;
}
