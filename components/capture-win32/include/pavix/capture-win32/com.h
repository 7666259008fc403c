#pragma once
// The COM and Windows Runtime services of the capture layer: text
// recognition with the system's OCR engine, the package identity of this
// process and its start-up task, and the check that a named pipe's server
// runs under this process's account.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/capture-win32/win32_error.h"
#include "pavix/platform/win32/runtime.h"
#include "pavix/platform/win32/types.h"

namespace pavix::capture_win32 {

// Takes the process's one reference on the multithreaded apartment, so that
// it stays alive between Windows Runtime calls. Only the first call does
// anything; every Windows Runtime caller calls it first.
void register_runtime_use();

// One word the OCR engine read, its box in pixels of the picture it was given.
struct OcrWord {
    std::string text;
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    friend bool operator==(const OcrWord&, const OcrWord&) = default;
};

// One line of text: never without words.
struct OcrLine {
    std::vector<OcrWord> words;
    friend bool operator==(const OcrLine&, const OcrLine&) = default;
};

// Reads the text of a picture of 4 bytes per pixel (blue, green, red, alpha),
// rows top to bottom without gaps, with an OCR engine for the languages of
// the user's profile. Blocks the calling thread until the engine is done
// (run it on a worker thread), which it leaves in the multithreaded
// apartment. The size is checked before the buffer:
//   Ocr "the image is larger than OCR accepts (N px)", N the engine's limit;
//   Ocr "the pixel buffer does not match the image size";
//   Windows with HRESULT 0 when no OCR language of the profile is installed;
//   Windows with the HRESULT (and description) of a failing Windows Runtime call.
// No partial answer is ever given.
[[nodiscard]] std::expected<std::vector<OcrLine>, Win32Error> recognize_text(std::span<const std::uint8_t> bgra,
                                                                             std::uint32_t width, std::uint32_t height);

// The package full name when this process runs with package identity;
// nothing otherwise or when it cannot be read.
[[nodiscard]] std::optional<std::string> current_package_full_name();

// The id the package's manifest declares for its start-up task.
inline constexpr std::u16string_view kStartupTaskId = u"ZuvrakPavixStartup";
// The package's start-up task; nothing for a copy without package identity
// (which makes no Windows Runtime call) and on any failure.
[[nodiscard]] std::unique_ptr<win32::runtime::StartupTask> startup_task();

// The TOKEN_USER information of a process's token: a zero-filled block whose
// first member points at the account's SID inside the same block.
class TokenUserBlock {
public:
    explicit TokenUserBlock(std::size_t bytes) : storage_((bytes + 7) / 8, 0) {}
    [[nodiscard]] void* data() noexcept { return storage_.data(); }
    [[nodiscard]] std::size_t size() const noexcept { return storage_.size() * 8; }
    [[nodiscard]] win32::PSID sid() const noexcept;

private:
    std::vector<std::uint64_t> storage_;  // 8-byte aligned, as the record needs
};

// The token user of a process opened with query rights; nothing when the
// token cannot be opened or read, or reports a size outside 16..4,096 bytes.
[[nodiscard]] std::optional<TokenUserBlock> process_token_user(win32::HANDLE process);
// CloseHandle, a failure ignored.
void close_handle(win32::HANDLE handle);
// True only when the server of the connected pipe (given its client end)
// runs under the same account (SID) as this process; every failure answers
// false.
[[nodiscard]] bool pipe_server_is_same_user(win32::HANDLE pipe);

}  // namespace pavix::capture_win32
