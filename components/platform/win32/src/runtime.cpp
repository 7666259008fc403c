// COM apartments and the Windows Runtime classes over their ABI.
//
// The headers of this toolchain lack the OCR, imaging and application-model
// interfaces, so they are declared here: each one with its interface id and
// its methods in vtable order, the ones never called held as placeholders.
// Interface ids of generic instances (the completion handlers) are the ones
// the Windows Runtime derives from their signatures.

#include "pavix/platform/win32/runtime.h"

#include <atomic>
#include <utility>

// clang-format off
#include "com.h"
#include <inspectable.h>
#include <asyncinfo.h>
#include <roapi.h>
#include <winstring.h>
#include <oleauto.h>
// clang-format on

namespace pavix::win32 {

HRESULT CoInitializeEx(void* reserved, DWORD flags) noexcept { return ::CoInitializeEx(reserved, flags); }

HRESULT CoIncrementMTAUsage(CO_MTA_USAGE_COOKIE* cookie) noexcept {
    ::CO_MTA_USAGE_COOKIE real_cookie = nullptr;
    const ::HRESULT hr = ::CoIncrementMTAUsage(&real_cookie);
    if (cookie) *cookie = real::from<CO_MTA_USAGE_COOKIE>(real_cookie);
    return hr;
}

}  // namespace pavix::win32

namespace pavix::win32::runtime {

namespace {

// --- The ABI -------------------------------------------------------------------

#define PAVIX_SLOT(n) virtual ::HRESULT STDMETHODCALLTYPE slot_##n() = 0

constexpr ::GUID kIidOcrEngineStatics{0x5BFFA85A, 0x3384, 0x3540, {0x99, 0x40, 0x69, 0x91, 0x20, 0xD4, 0x28, 0xA8}};
constexpr ::GUID kIidSoftwareBitmapStatics{
    0xDF0385DB, 0x672F, 0x4A9D, {0x80, 0x6E, 0xC2, 0x44, 0x2F, 0x34, 0x3E, 0x86}};
constexpr ::GUID kIidDataWriter{0x64B89265, 0xD341, 0x4922, {0xB3, 0x8A, 0xDD, 0x4A, 0xF8, 0x80, 0x8C, 0x4E}};
constexpr ::GUID kIidStartupTaskStatics{0xEE5B60BD, 0xA148, 0x41A7, {0xB2, 0x6E, 0xE8, 0xB8, 0x8A, 0x1E, 0x62, 0xF8}};
constexpr ::GUID kIidAppInfoStatics{0xCF1F782A, 0xE48B, 0x4F0C, {0x9B, 0x0B, 0x79, 0xC3, 0xF8, 0x95, 0x7D, 0xD7}};
constexpr ::GUID kIidAppInstanceStatics{0x9D11E77F, 0x9EA6, 0x47AF, {0xA6, 0xEC, 0x46, 0x78, 0x4C, 0x5B, 0xA2, 0x54}};
// AsyncOperationCompletedHandler<OcrResult>, <StartupTask> and <StartupTaskState>.
constexpr ::GUID kIidOcrResultHandler{0x989C1371, 0x444A, 0x5E7E, {0xB1, 0x97, 0x9E, 0xAA, 0xF9, 0xD2, 0x82, 0x9A}};
constexpr ::GUID kIidStartupTaskHandler{0x741F7697, 0x2452, 0x5C80, {0x83, 0xC6, 0x3B, 0x6F, 0x82, 0x2B, 0x90, 0x4C}};
constexpr ::GUID kIidStartupTaskStateHandler{
    0x70A0BF67, 0x19E8, 0x5A86, {0xA3, 0x2E, 0x3C, 0x98, 0x63, 0x82, 0x5A, 0x04}};
constexpr ::GUID kIidUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr ::GUID kIidAsyncInfo{0x00000036, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr ::GUID kIidAgileObject{0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};

// Windows.Foundation.IAsyncOperation<T>; the handler is passed as IUnknown.
template <class Result>
struct IAsyncOperation : ::IInspectable {
    virtual ::HRESULT STDMETHODCALLTYPE put_Completed(::IUnknown* handler) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_Completed(::IUnknown** handler) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE GetResults(Result* results) = 0;
};

// Windows.Foundation.Collections.IVectorView<T>
template <class Item>
struct IVectorView : ::IInspectable {
    virtual ::HRESULT STDMETHODCALLTYPE GetAt(::UINT32 index, Item* item) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_Size(::UINT32* size) = 0;
    PAVIX_SLOT(IndexOf);
    PAVIX_SLOT(GetMany);
};

struct ISoftwareBitmap : ::IInspectable {};  // passed through, never called

struct ISoftwareBitmapStatics : ::IInspectable {
    PAVIX_SLOT(Copy);
    PAVIX_SLOT(Convert);
    PAVIX_SLOT(ConvertWithAlpha);
    virtual ::HRESULT STDMETHODCALLTYPE CreateCopyFromBuffer(::IInspectable* buffer, ::INT32 format, ::INT32 width,
                                                             ::INT32 height, ISoftwareBitmap** bitmap) = 0;
};

struct IDataWriter : ::IInspectable {
    PAVIX_SLOT(get_UnstoredBufferLength);
    PAVIX_SLOT(get_UnicodeEncoding);
    PAVIX_SLOT(put_UnicodeEncoding);
    PAVIX_SLOT(get_ByteOrder);
    PAVIX_SLOT(put_ByteOrder);
    PAVIX_SLOT(WriteByte);
    virtual ::HRESULT STDMETHODCALLTYPE WriteBytes(::UINT32 count, ::BYTE* bytes) = 0;
    PAVIX_SLOT(WriteBuffer);
    PAVIX_SLOT(WriteBufferRange);
    PAVIX_SLOT(WriteBoolean);
    PAVIX_SLOT(WriteGuid);
    PAVIX_SLOT(WriteInt16);
    PAVIX_SLOT(WriteInt32);
    PAVIX_SLOT(WriteInt64);
    PAVIX_SLOT(WriteUInt16);
    PAVIX_SLOT(WriteUInt32);
    PAVIX_SLOT(WriteUInt64);
    PAVIX_SLOT(WriteSingle);
    PAVIX_SLOT(WriteDouble);
    PAVIX_SLOT(WriteDateTime);
    PAVIX_SLOT(WriteTimeSpan);
    PAVIX_SLOT(WriteString);
    PAVIX_SLOT(MeasureString);
    PAVIX_SLOT(StoreAsync);
    PAVIX_SLOT(FlushAsync);
    virtual ::HRESULT STDMETHODCALLTYPE DetachBuffer(::IInspectable** buffer) = 0;
};

struct WinRect {
    float X, Y, Width, Height;
};

struct IOcrWord : ::IInspectable {
    virtual ::HRESULT STDMETHODCALLTYPE get_BoundingRect(WinRect* rect) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_Text(::HSTRING* text) = 0;
};

struct IOcrLine : ::IInspectable {
    virtual ::HRESULT STDMETHODCALLTYPE get_Words(IVectorView<IOcrWord*>** words) = 0;
};

struct IOcrResult : ::IInspectable {
    virtual ::HRESULT STDMETHODCALLTYPE get_Lines(IVectorView<IOcrLine*>** lines) = 0;
};

struct IOcrEngine : ::IInspectable {
    virtual ::HRESULT STDMETHODCALLTYPE RecognizeAsync(ISoftwareBitmap* bitmap,
                                                       IAsyncOperation<IOcrResult*>** operation) = 0;
};

struct IOcrEngineStatics : ::IInspectable {
    virtual ::HRESULT STDMETHODCALLTYPE get_MaxImageDimension(::UINT32* value) = 0;
    PAVIX_SLOT(get_AvailableRecognizerLanguages);
    PAVIX_SLOT(IsLanguageSupported);
    PAVIX_SLOT(TryCreateFromLanguage);
    virtual ::HRESULT STDMETHODCALLTYPE TryCreateFromUserProfileLanguages(IOcrEngine** engine) = 0;
};

struct IStartupTask : ::IInspectable {
    virtual ::HRESULT STDMETHODCALLTYPE RequestEnableAsync(IAsyncOperation<::INT32>** operation) = 0;
    virtual ::HRESULT STDMETHODCALLTYPE Disable() = 0;
    virtual ::HRESULT STDMETHODCALLTYPE get_State(::INT32* state) = 0;
};

struct IStartupTaskStatics : ::IInspectable {
    PAVIX_SLOT(GetForCurrentPackageAsync);
    virtual ::HRESULT STDMETHODCALLTYPE GetAsync(::HSTRING task_id, IAsyncOperation<IStartupTask*>** operation) = 0;
};

struct IAppDisplayInfo : ::IInspectable {
    virtual ::HRESULT STDMETHODCALLTYPE get_DisplayName(::HSTRING* name) = 0;
};

struct IAppInfo : ::IInspectable {
    PAVIX_SLOT(get_Id);
    PAVIX_SLOT(get_AppUserModelId);
    virtual ::HRESULT STDMETHODCALLTYPE get_DisplayInfo(IAppDisplayInfo** info) = 0;
};

// Windows.ApplicationModel.Activation.IActivatedEventArgs
struct IActivatedEventArgs : ::IInspectable {
    virtual ::HRESULT STDMETHODCALLTYPE get_Kind(::INT32* kind) = 0;
};

struct IAppInstanceStatics : ::IInspectable {
    PAVIX_SLOT(get_RecommendedInstance);
    virtual ::HRESULT STDMETHODCALLTYPE GetActivatedEventArgs(IActivatedEventArgs** args) = 0;
};

struct IAppInfoStatics : ::IInspectable {
    PAVIX_SLOT(get_Current);
    virtual ::HRESULT STDMETHODCALLTYPE GetFromAppUserModelId(::HSTRING id, IAppInfo** info) = 0;
};

#undef PAVIX_SLOT

// --- Helpers --------------------------------------------------------------------

using real::Ref;

// A failed call's HRESULT and the description Windows attached to it.
std::unexpected<RuntimeError> failure(::HRESULT hr) {
    return std::unexpected(RuntimeError{hr, real::error_info_description()});
}

class HString {
public:
    explicit HString(std::u16string_view text) {
        ok_ = SUCCEEDED(::WindowsCreateString(reinterpret_cast<const wchar_t*>(text.data()),
                                              static_cast<::UINT32>(text.size()), &h_));
    }
    HString(const HString&) = delete;
    HString& operator=(const HString&) = delete;
    ~HString() {
        if (h_) ::WindowsDeleteString(h_);
    }
    [[nodiscard]] bool ok() const noexcept { return ok_; }
    [[nodiscard]] ::HSTRING get() const noexcept { return h_; }

private:
    ::HSTRING h_ = nullptr;
    bool ok_ = false;
};

// Takes an HSTRING answered by a call and frees it.
std::u16string take_text(::HSTRING h) {
    ::UINT32 length = 0;
    const wchar_t* raw = ::WindowsGetStringRawBuffer(h, &length);
    std::u16string text(reinterpret_cast<const char16_t*>(raw), length);
    if (h) ::WindowsDeleteString(h);
    return text;
}

template <class I>
RuntimeResult<Ref<I>> activation_factory(std::u16string_view class_name, const ::GUID& iid) {
    HString name(class_name);
    if (!name.ok()) return failure(E_OUTOFMEMORY);
    Ref<I> factory;
    if (const ::HRESULT hr = ::RoGetActivationFactory(name.get(), iid, reinterpret_cast<void**>(factory.put()));
        FAILED(hr))
        return failure(hr);
    return factory;
}

// Calls the operation's completion handler to set an event.
class CompletionHandler final : public ::IUnknown {
public:
    CompletionHandler(const ::GUID& iid, ::HANDLE event) : iid_(iid), event_(event) {}

    ::HRESULT STDMETHODCALLTYPE QueryInterface(const ::IID& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == kIidUnknown || iid == iid_ || iid == kIidAgileObject) {
            *out = static_cast<::IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ::ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ::ULONG STDMETHODCALLTYPE Release() override {
        const ::ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    // Invoke(operation, status): the vtable slot after IUnknown's three.
    virtual ::HRESULT STDMETHODCALLTYPE Invoke(::IUnknown*, ::INT32) {
        ::SetEvent(event_);
        return S_OK;
    }

private:
    ~CompletionHandler() = default;
    ::GUID iid_;
    ::HANDLE event_;
    std::atomic<::ULONG> references_{1};
};

// Waits for an operation (without a time limit) and takes its result.
template <class Result>
RuntimeResult<Result> wait_for(IAsyncOperation<Result>* operation, const ::GUID& handler_iid) {
    Ref<::IAsyncInfo> info;
    if (const ::HRESULT hr = operation->QueryInterface(kIidAsyncInfo, reinterpret_cast<void**>(info.put())); FAILED(hr))
        return failure(hr);
    ::AsyncStatus status = ::Started;
    if (const ::HRESULT hr = info->get_Status(&status); FAILED(hr)) return failure(hr);
    if (status == ::Started) {
        const ::HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!event) return std::unexpected(RuntimeError{HRESULT_FROM_WIN32(::GetLastError()), std::nullopt});
        auto* handler = new CompletionHandler(handler_iid, event);
        const ::HRESULT hr = operation->put_Completed(handler);
        handler->Release();
        if (FAILED(hr)) {
            ::CloseHandle(event);
            return failure(hr);
        }
        ::WaitForSingleObject(event, INFINITE);
        ::CloseHandle(event);
        if (const ::HRESULT hr2 = info->get_Status(&status); FAILED(hr2)) return failure(hr2);
    }
    if (status != ::Completed) {
        ::HRESULT code = E_FAIL;
        if (FAILED(info->get_ErrorCode(&code)) || SUCCEEDED(code)) code = E_FAIL;
        return failure(code);
    }
    Result result{};
    if (const ::HRESULT hr = operation->GetResults(&result); FAILED(hr)) return failure(hr);
    return result;
}

// Reads every element of a vector view; an element that cannot be read ends
// the list there.
template <class Item>
std::vector<Ref<Item>> elements(IVectorView<Item*>* view) {
    std::vector<Ref<Item>> items;
    ::UINT32 size = 0;
    if (FAILED(view->get_Size(&size))) return items;
    for (::UINT32 i = 0; i < size; ++i) {
        Ref<Item> item;
        if (FAILED(view->GetAt(i, item.put())) || !item) break;
        items.push_back(std::move(item));
    }
    return items;
}

// --- The facade's classes ----------------------------------------------------------

class RealBuffer final : public Buffer {
public:
    Ref<::IInspectable> buffer;
};

class RealSoftwareBitmap final : public SoftwareBitmap {
public:
    Ref<ISoftwareBitmap> bitmap;
};

class RealDataWriter final : public DataWriter {
public:
    explicit RealDataWriter(Ref<IDataWriter> writer) : writer_(std::move(writer)) {}

    RuntimeResult<void> WriteBytes(std::span<const BYTE> bytes) override {
        if (const ::HRESULT hr =
                writer_->WriteBytes(static_cast<::UINT32>(bytes.size()), const_cast<BYTE*>(bytes.data()));
            FAILED(hr))
            return failure(hr);
        return {};
    }

    RuntimeResult<std::unique_ptr<Buffer>> DetachBuffer() override {
        auto buffer = std::make_unique<RealBuffer>();
        if (const ::HRESULT hr = writer_->DetachBuffer(buffer->buffer.put()); FAILED(hr)) return failure(hr);
        return buffer;
    }

private:
    Ref<IDataWriter> writer_;
};

class RealOcrWord final : public OcrWord {
public:
    explicit RealOcrWord(Ref<IOcrWord> word) : word_(std::move(word)) {}

    RuntimeResult<Rect> BoundingRect() override {
        WinRect r{};
        if (const ::HRESULT hr = word_->get_BoundingRect(&r); FAILED(hr)) return failure(hr);
        return Rect{r.X, r.Y, r.Width, r.Height};
    }

    RuntimeResult<std::u16string> Text() override {
        ::HSTRING text = nullptr;
        if (const ::HRESULT hr = word_->get_Text(&text); FAILED(hr)) return failure(hr);
        return take_text(text);
    }

private:
    Ref<IOcrWord> word_;
};

class RealOcrLine final : public OcrLine {
public:
    explicit RealOcrLine(Ref<IOcrLine> line) : line_(std::move(line)) {}

    RuntimeResult<std::vector<std::unique_ptr<OcrWord>>> Words() override {
        Ref<IVectorView<IOcrWord*>> view;
        if (const ::HRESULT hr = line_->get_Words(view.put()); FAILED(hr)) return failure(hr);
        std::vector<std::unique_ptr<OcrWord>> words;
        if (view)
            for (auto& word : elements(view.get())) words.push_back(std::make_unique<RealOcrWord>(std::move(word)));
        return words;
    }

private:
    Ref<IOcrLine> line_;
};

class RealOcrResult final : public OcrResult {
public:
    explicit RealOcrResult(Ref<IOcrResult> result) : result_(std::move(result)) {}

    RuntimeResult<std::vector<std::unique_ptr<OcrLine>>> Lines() override {
        Ref<IVectorView<IOcrLine*>> view;
        if (const ::HRESULT hr = result_->get_Lines(view.put()); FAILED(hr)) return failure(hr);
        std::vector<std::unique_ptr<OcrLine>> lines;
        if (view)
            for (auto& line : elements(view.get())) lines.push_back(std::make_unique<RealOcrLine>(std::move(line)));
        return lines;
    }

private:
    Ref<IOcrResult> result_;
};

class RealOcrEngine final : public OcrEngine {
public:
    explicit RealOcrEngine(Ref<IOcrEngine> engine) : engine_(std::move(engine)) {}

    RuntimeResult<std::unique_ptr<OcrResult>> RecognizeAsync(const SoftwareBitmap& bitmap) override {
        const auto* real_bitmap = dynamic_cast<const RealSoftwareBitmap*>(&bitmap);
        if (!real_bitmap) return std::unexpected(RuntimeError{E_INVALIDARG, std::nullopt});
        Ref<IAsyncOperation<IOcrResult*>> operation;
        if (const ::HRESULT hr = engine_->RecognizeAsync(real_bitmap->bitmap.get(), operation.put()); FAILED(hr))
            return failure(hr);
        auto result = wait_for(operation.get(), kIidOcrResultHandler);
        if (!result) return std::unexpected(result.error());
        Ref<IOcrResult> owned;
        *owned.put() = *result;
        return std::make_unique<RealOcrResult>(std::move(owned));
    }

private:
    Ref<IOcrEngine> engine_;
};

class RealStartupTask final : public StartupTask {
public:
    explicit RealStartupTask(Ref<IStartupTask> task) : task_(std::move(task)) {}

    RuntimeResult<StartupTaskState> State() override {
        ::INT32 state = 0;
        if (const ::HRESULT hr = task_->get_State(&state); FAILED(hr)) return failure(hr);
        return static_cast<StartupTaskState>(state);
    }

    RuntimeResult<StartupTaskState> RequestEnableAsync() override {
        Ref<IAsyncOperation<::INT32>> operation;
        if (const ::HRESULT hr = task_->RequestEnableAsync(operation.put()); FAILED(hr)) return failure(hr);
        auto state = wait_for(operation.get(), kIidStartupTaskStateHandler);
        if (!state) return std::unexpected(state.error());
        return static_cast<StartupTaskState>(*state);
    }

    RuntimeResult<void> Disable() override {
        if (const ::HRESULT hr = task_->Disable(); FAILED(hr)) return failure(hr);
        return {};
    }

private:
    Ref<IStartupTask> task_;
};

class RealAppDisplayInfo final : public AppDisplayInfo {
public:
    explicit RealAppDisplayInfo(Ref<IAppDisplayInfo> info) : info_(std::move(info)) {}

    RuntimeResult<std::u16string> DisplayName() override {
        ::HSTRING name = nullptr;
        if (const ::HRESULT hr = info_->get_DisplayName(&name); FAILED(hr)) return failure(hr);
        return take_text(name);
    }

private:
    Ref<IAppDisplayInfo> info_;
};

class RealAppInfo final : public AppInfo {
public:
    explicit RealAppInfo(Ref<IAppInfo> info) : info_(std::move(info)) {}

    RuntimeResult<std::unique_ptr<AppDisplayInfo>> DisplayInfo() override {
        Ref<IAppDisplayInfo> display;
        if (const ::HRESULT hr = info_->get_DisplayInfo(display.put()); FAILED(hr)) return failure(hr);
        if (!display) return std::unexpected(RuntimeError{E_POINTER, std::nullopt});
        return std::make_unique<RealAppDisplayInfo>(std::move(display));
    }

private:
    Ref<IAppInfo> info_;
};

}  // namespace

RuntimeResult<std::unique_ptr<DataWriter>> DataWriter::Create() {
    HString name(u"Windows.Storage.Streams.DataWriter");
    if (!name.ok()) return failure(E_OUTOFMEMORY);
    Ref<::IInspectable> instance;
    if (const ::HRESULT hr = ::RoActivateInstance(name.get(), instance.put()); FAILED(hr)) return failure(hr);
    Ref<IDataWriter> writer;
    if (const ::HRESULT hr = instance->QueryInterface(kIidDataWriter, reinterpret_cast<void**>(writer.put()));
        FAILED(hr))
        return failure(hr);
    return std::make_unique<RealDataWriter>(std::move(writer));
}

RuntimeResult<std::unique_ptr<SoftwareBitmap>> SoftwareBitmap::CreateCopyFromBuffer(const Buffer& buffer,
                                                                                    BitmapPixelFormat format, INT width,
                                                                                    INT height) {
    const auto* real_buffer = dynamic_cast<const RealBuffer*>(&buffer);
    if (!real_buffer) return std::unexpected(RuntimeError{E_INVALIDARG, std::nullopt});
    auto statics = activation_factory<ISoftwareBitmapStatics>(u"Windows.Graphics.Imaging.SoftwareBitmap",
                                                              kIidSoftwareBitmapStatics);
    if (!statics) return std::unexpected(statics.error());
    auto bitmap = std::make_unique<RealSoftwareBitmap>();
    if (const ::HRESULT hr = (*statics)->CreateCopyFromBuffer(real_buffer->buffer.get(), static_cast<::INT32>(format),
                                                              width, height, bitmap->bitmap.put());
        FAILED(hr))
        return failure(hr);
    return bitmap;
}

RuntimeResult<UINT32> OcrEngine::MaxImageDimension() {
    auto statics = activation_factory<IOcrEngineStatics>(u"Windows.Media.Ocr.OcrEngine", kIidOcrEngineStatics);
    if (!statics) return std::unexpected(statics.error());
    ::UINT32 value = 0;
    if (const ::HRESULT hr = (*statics)->get_MaxImageDimension(&value); FAILED(hr)) return failure(hr);
    return value;
}

RuntimeResult<std::unique_ptr<OcrEngine>> OcrEngine::TryCreateFromUserProfileLanguages() {
    auto statics = activation_factory<IOcrEngineStatics>(u"Windows.Media.Ocr.OcrEngine", kIidOcrEngineStatics);
    if (!statics) return std::unexpected(statics.error());
    Ref<IOcrEngine> engine;
    if (const ::HRESULT hr = (*statics)->TryCreateFromUserProfileLanguages(engine.put()); FAILED(hr))
        return failure(hr);
    if (!engine) return std::unique_ptr<OcrEngine>();
    return std::make_unique<RealOcrEngine>(std::move(engine));
}

RuntimeResult<std::unique_ptr<StartupTask>> StartupTask::GetAsync(std::u16string_view task_id) {
    auto statics =
        activation_factory<IStartupTaskStatics>(u"Windows.ApplicationModel.StartupTask", kIidStartupTaskStatics);
    if (!statics) return std::unexpected(statics.error());
    HString id(task_id);
    if (!id.ok()) return failure(E_OUTOFMEMORY);
    Ref<IAsyncOperation<IStartupTask*>> operation;
    if (const ::HRESULT hr = (*statics)->GetAsync(id.get(), operation.put()); FAILED(hr)) return failure(hr);
    auto task = wait_for(operation.get(), kIidStartupTaskHandler);
    if (!task) return std::unexpected(task.error());
    Ref<IStartupTask> owned;
    *owned.put() = *task;
    if (!owned) return std::unexpected(RuntimeError{E_POINTER, std::nullopt});
    return std::make_unique<RealStartupTask>(std::move(owned));
}

RuntimeResult<std::unique_ptr<AppInfo>> AppInfo::GetFromAppUserModelId(std::u16string_view app_user_model_id) {
    auto statics = activation_factory<IAppInfoStatics>(u"Windows.ApplicationModel.AppInfo", kIidAppInfoStatics);
    if (!statics) return std::unexpected(statics.error());
    HString id(app_user_model_id);
    if (!id.ok()) return failure(E_OUTOFMEMORY);
    Ref<IAppInfo> info;
    if (const ::HRESULT hr = (*statics)->GetFromAppUserModelId(id.get(), info.put()); FAILED(hr)) return failure(hr);
    if (!info) return std::unexpected(RuntimeError{E_POINTER, std::nullopt});
    return std::make_unique<RealAppInfo>(std::move(info));
}

}  // namespace pavix::win32::runtime

namespace pavix::win32 {

HRESULT GetActivatedEventArgsKind(int* kind) noexcept {
    if (!kind) return E_INVALIDARG;
    try {
        // The Windows Runtime needs an apartment: a thread that has none joins
        // the multithreaded one for this call.
        const ::HRESULT joined = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        struct Leave {
            bool joined;
            ~Leave() {
                if (joined) ::CoUninitialize();
            }
        } leave{SUCCEEDED(joined)};
        auto statics = runtime::activation_factory<runtime::IAppInstanceStatics>(
            u"Windows.ApplicationModel.AppInstance", runtime::kIidAppInstanceStatics);
        if (!statics) return statics.error().code;
        runtime::Ref<runtime::IActivatedEventArgs> args;
        if (const ::HRESULT hr = (*statics)->GetActivatedEventArgs(args.put()); FAILED(hr)) return hr;
        // A process without package identity gets no arguments.
        if (!args) return E_FAIL;
        ::INT32 answer = 0;
        if (const ::HRESULT hr = args->get_Kind(&answer); FAILED(hr)) return hr;
        *kind = answer;
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace pavix::win32
