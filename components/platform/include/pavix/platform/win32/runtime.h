#pragma once
// COM apartments and the few Windows Runtime classes the program calls: the
// OCR engine with the bitmap it reads, the start-up task of the package, and
// the display name of an installed app.
//
// Each class is a small interface in the shape of its Windows Runtime ABI,
// with only the members the program uses. Every member answers success or
// the failing HRESULT with the description Windows attached to it
// (RuntimeError); a member that may answer no object (TryCreate...) answers a
// null pointer. Asynchronous members are waited for on the calling thread,
// without a time limit. Static members are static functions, answered by the
// backend. Objects are held by unique_ptr: letting go of one releases the
// Windows Runtime object.
//
// The calling thread must be in the multithreaded apartment (CoInitializeEx)
// before it calls into the Windows Runtime.

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/platform/win32/types.h"

namespace pavix::win32 {

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);

using CO_MTA_USAGE_COOKIE = Handle<struct CoMtaUsageCookieTag>;

// Joins the calling thread to an apartment: S_OK, S_FALSE when it already is
// in this one, RPC_E_CHANGED_MODE when it is in the other kind.
HRESULT CoInitializeEx(void* reserved, DWORD flags) noexcept;
// Keeps the multithreaded apartment alive while no thread is in it.
HRESULT CoIncrementMTAUsage(CO_MTA_USAGE_COOKIE* cookie) noexcept;

}  // namespace pavix::win32

namespace pavix::win32::runtime {

struct RuntimeError {
    HRESULT code = E_FAIL;
    std::optional<std::string> description;  // what GetErrorInfo answered right after the call
    friend bool operator==(const RuntimeError&, const RuntimeError&) = default;
};

template <class T>
using RuntimeResult = std::expected<T, RuntimeError>;

// Windows.Foundation.Rect
struct Rect {
    float X = 0;
    float Y = 0;
    float Width = 0;
    float Height = 0;
};

// Windows.Storage.Streams.IBuffer
class Buffer {
public:
    virtual ~Buffer() = default;
};

// Windows.Storage.Streams.DataWriter
class DataWriter {
public:
    virtual ~DataWriter() = default;
    // Activated with its default constructor.
    [[nodiscard]] static RuntimeResult<std::unique_ptr<DataWriter>> Create();
    [[nodiscard]] virtual RuntimeResult<void> WriteBytes(std::span<const BYTE> bytes) = 0;
    [[nodiscard]] virtual RuntimeResult<std::unique_ptr<Buffer>> DetachBuffer() = 0;
};

// Windows.Graphics.Imaging
enum class BitmapPixelFormat : INT { Bgra8 = 87 };

class SoftwareBitmap {
public:
    virtual ~SoftwareBitmap() = default;
    // The form without an alpha mode. `buffer` must come from this backend.
    [[nodiscard]] static RuntimeResult<std::unique_ptr<SoftwareBitmap>> CreateCopyFromBuffer(const Buffer& buffer,
                                                                                             BitmapPixelFormat format,
                                                                                             INT width, INT height);
};

// Windows.Media.Ocr. The lists are read element by element; an error while
// stepping from one element to the next ends the list there.
class OcrWord {
public:
    virtual ~OcrWord() = default;
    [[nodiscard]] virtual RuntimeResult<Rect> BoundingRect() = 0;
    [[nodiscard]] virtual RuntimeResult<std::u16string> Text() = 0;
};

class OcrLine {
public:
    virtual ~OcrLine() = default;
    [[nodiscard]] virtual RuntimeResult<std::vector<std::unique_ptr<OcrWord>>> Words() = 0;
};

class OcrResult {
public:
    virtual ~OcrResult() = default;
    [[nodiscard]] virtual RuntimeResult<std::vector<std::unique_ptr<OcrLine>>> Lines() = 0;
};

class OcrEngine {
public:
    virtual ~OcrEngine() = default;
    [[nodiscard]] static RuntimeResult<UINT32> MaxImageDimension();
    // Null when no OCR language of the user's profile is installed.
    [[nodiscard]] static RuntimeResult<std::unique_ptr<OcrEngine>> TryCreateFromUserProfileLanguages();
    // RecognizeAsync, waited for. `bitmap` must come from this backend.
    [[nodiscard]] virtual RuntimeResult<std::unique_ptr<OcrResult>> RecognizeAsync(const SoftwareBitmap& bitmap) = 0;
};

// Windows.ApplicationModel.StartupTask
enum class StartupTaskState : INT {
    Disabled = 0,
    DisabledByUser = 1,
    Enabled = 2,
    DisabledByPolicy = 3,
    EnabledByPolicy = 4,
};

class StartupTask {
public:
    virtual ~StartupTask() = default;
    // GetAsync, waited for: the task the package's manifest declares under this id.
    [[nodiscard]] static RuntimeResult<std::unique_ptr<StartupTask>> GetAsync(std::u16string_view task_id);
    [[nodiscard]] virtual RuntimeResult<StartupTaskState> State() = 0;
    // RequestEnableAsync, waited for: the state after the request.
    [[nodiscard]] virtual RuntimeResult<StartupTaskState> RequestEnableAsync() = 0;
    [[nodiscard]] virtual RuntimeResult<void> Disable() = 0;
};

// Windows.ApplicationModel.AppInfo and AppDisplayInfo
class AppDisplayInfo {
public:
    virtual ~AppDisplayInfo() = default;
    [[nodiscard]] virtual RuntimeResult<std::u16string> DisplayName() = 0;
};

class AppInfo {
public:
    virtual ~AppInfo() = default;
    [[nodiscard]] static RuntimeResult<std::unique_ptr<AppInfo>> GetFromAppUserModelId(
        std::u16string_view app_user_model_id);
    [[nodiscard]] virtual RuntimeResult<std::unique_ptr<AppDisplayInfo>> DisplayInfo() = 0;
};

}  // namespace pavix::win32::runtime
