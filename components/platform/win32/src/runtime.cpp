// COM apartments and the Windows Runtime classes over their ABI, as our own
// declarations give it (runtime_abi.h).

#include "pavix/platform/win32/runtime.h"

#include <atomic>
#include <utility>

// clang-format off
#include "runtime_abi.h"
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
class CompletionHandler final : public abi::AsyncOperationCompletedHandler {
public:
    CompletionHandler(const ::GUID& iid, ::HANDLE event) : iid_(iid), event_(event) {}

    ::HRESULT STDMETHODCALLTYPE QueryInterface(const ::IID& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == abi::kIidUnknown || iid == iid_ || iid == abi::kIidAgileObject) {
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
    ::HRESULT STDMETHODCALLTYPE Invoke(::IUnknown*, ::INT32) override {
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
RuntimeResult<Result> wait_for(abi::IAsyncOperation<Result>* operation, const ::GUID& handler_iid) {
    Ref<::IAsyncInfo> info;
    if (const ::HRESULT hr = operation->QueryInterface(abi::kIidAsyncInfo, reinterpret_cast<void**>(info.put()));
        FAILED(hr))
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
std::vector<Ref<Item>> elements(abi::IVectorView<Item*>* view) {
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
    Ref<abi::ISoftwareBitmap> bitmap;
};

class RealDataWriter final : public DataWriter {
public:
    explicit RealDataWriter(Ref<abi::IDataWriter> writer) : writer_(std::move(writer)) {}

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
    Ref<abi::IDataWriter> writer_;
};

class RealOcrWord final : public OcrWord {
public:
    explicit RealOcrWord(Ref<abi::IOcrWord> word) : word_(std::move(word)) {}

    RuntimeResult<Rect> BoundingRect() override {
        abi::WinRect r{};
        if (const ::HRESULT hr = word_->get_BoundingRect(&r); FAILED(hr)) return failure(hr);
        return Rect{r.X, r.Y, r.Width, r.Height};
    }

    RuntimeResult<std::u16string> Text() override {
        ::HSTRING text = nullptr;
        if (const ::HRESULT hr = word_->get_Text(&text); FAILED(hr)) return failure(hr);
        return take_text(text);
    }

private:
    Ref<abi::IOcrWord> word_;
};

class RealOcrLine final : public OcrLine {
public:
    explicit RealOcrLine(Ref<abi::IOcrLine> line) : line_(std::move(line)) {}

    RuntimeResult<std::vector<std::unique_ptr<OcrWord>>> Words() override {
        Ref<abi::IVectorView<abi::IOcrWord*>> view;
        if (const ::HRESULT hr = line_->get_Words(view.put()); FAILED(hr)) return failure(hr);
        std::vector<std::unique_ptr<OcrWord>> words;
        if (view)
            for (auto& word : elements(view.get())) words.push_back(std::make_unique<RealOcrWord>(std::move(word)));
        return words;
    }

private:
    Ref<abi::IOcrLine> line_;
};

class RealOcrResult final : public OcrResult {
public:
    explicit RealOcrResult(Ref<abi::IOcrResult> result) : result_(std::move(result)) {}

    RuntimeResult<std::vector<std::unique_ptr<OcrLine>>> Lines() override {
        Ref<abi::IVectorView<abi::IOcrLine*>> view;
        if (const ::HRESULT hr = result_->get_Lines(view.put()); FAILED(hr)) return failure(hr);
        std::vector<std::unique_ptr<OcrLine>> lines;
        if (view)
            for (auto& line : elements(view.get())) lines.push_back(std::make_unique<RealOcrLine>(std::move(line)));
        return lines;
    }

private:
    Ref<abi::IOcrResult> result_;
};

class RealOcrEngine final : public OcrEngine {
public:
    explicit RealOcrEngine(Ref<abi::IOcrEngine> engine) : engine_(std::move(engine)) {}

    RuntimeResult<std::unique_ptr<OcrResult>> RecognizeAsync(const SoftwareBitmap& bitmap) override {
        const auto* real_bitmap = dynamic_cast<const RealSoftwareBitmap*>(&bitmap);
        if (!real_bitmap) return std::unexpected(RuntimeError{E_INVALIDARG, std::nullopt});
        Ref<abi::IAsyncOperation<abi::IOcrResult*>> operation;
        if (const ::HRESULT hr = engine_->RecognizeAsync(real_bitmap->bitmap.get(), operation.put()); FAILED(hr))
            return failure(hr);
        auto result = wait_for(operation.get(), abi::kIidOcrResultHandler);
        if (!result) return std::unexpected(result.error());
        Ref<abi::IOcrResult> owned;
        *owned.put() = *result;
        return std::make_unique<RealOcrResult>(std::move(owned));
    }

private:
    Ref<abi::IOcrEngine> engine_;
};

class RealStartupTask final : public StartupTask {
public:
    explicit RealStartupTask(Ref<abi::IStartupTask> task) : task_(std::move(task)) {}

    RuntimeResult<StartupTaskState> State() override {
        ::INT32 state = 0;
        if (const ::HRESULT hr = task_->get_State(&state); FAILED(hr)) return failure(hr);
        return static_cast<StartupTaskState>(state);
    }

    RuntimeResult<StartupTaskState> RequestEnableAsync() override {
        Ref<abi::IAsyncOperation<::INT32>> operation;
        if (const ::HRESULT hr = task_->RequestEnableAsync(operation.put()); FAILED(hr)) return failure(hr);
        auto state = wait_for(operation.get(), abi::kIidStartupTaskStateHandler);
        if (!state) return std::unexpected(state.error());
        return static_cast<StartupTaskState>(*state);
    }

    RuntimeResult<void> Disable() override {
        if (const ::HRESULT hr = task_->Disable(); FAILED(hr)) return failure(hr);
        return {};
    }

private:
    Ref<abi::IStartupTask> task_;
};

class RealAppDisplayInfo final : public AppDisplayInfo {
public:
    explicit RealAppDisplayInfo(Ref<abi::IAppDisplayInfo> info) : info_(std::move(info)) {}

    RuntimeResult<std::u16string> DisplayName() override {
        ::HSTRING name = nullptr;
        if (const ::HRESULT hr = info_->get_DisplayName(&name); FAILED(hr)) return failure(hr);
        return take_text(name);
    }

private:
    Ref<abi::IAppDisplayInfo> info_;
};

class RealAppInfo final : public AppInfo {
public:
    explicit RealAppInfo(Ref<abi::IAppInfo> info) : info_(std::move(info)) {}

    RuntimeResult<std::unique_ptr<AppDisplayInfo>> DisplayInfo() override {
        Ref<abi::IAppDisplayInfo> display;
        if (const ::HRESULT hr = info_->get_DisplayInfo(display.put()); FAILED(hr)) return failure(hr);
        if (!display) return std::unexpected(RuntimeError{E_POINTER, std::nullopt});
        return std::make_unique<RealAppDisplayInfo>(std::move(display));
    }

private:
    Ref<abi::IAppInfo> info_;
};

}  // namespace

RuntimeResult<std::unique_ptr<DataWriter>> DataWriter::Create() {
    HString name(u"Windows.Storage.Streams.DataWriter");
    if (!name.ok()) return failure(E_OUTOFMEMORY);
    Ref<::IInspectable> instance;
    if (const ::HRESULT hr = ::RoActivateInstance(name.get(), instance.put()); FAILED(hr)) return failure(hr);
    Ref<abi::IDataWriter> writer;
    if (const ::HRESULT hr = instance->QueryInterface(abi::kIidDataWriter, reinterpret_cast<void**>(writer.put()));
        FAILED(hr))
        return failure(hr);
    return std::make_unique<RealDataWriter>(std::move(writer));
}

RuntimeResult<std::unique_ptr<SoftwareBitmap>> SoftwareBitmap::CreateCopyFromBuffer(const Buffer& buffer,
                                                                                    BitmapPixelFormat format, INT width,
                                                                                    INT height) {
    const auto* real_buffer = dynamic_cast<const RealBuffer*>(&buffer);
    if (!real_buffer) return std::unexpected(RuntimeError{E_INVALIDARG, std::nullopt});
    auto statics = activation_factory<abi::ISoftwareBitmapStatics>(u"Windows.Graphics.Imaging.SoftwareBitmap",
                                                                   abi::kIidSoftwareBitmapStatics);
    if (!statics) return std::unexpected(statics.error());
    auto bitmap = std::make_unique<RealSoftwareBitmap>();
    if (const ::HRESULT hr = (*statics)->CreateCopyFromBuffer(real_buffer->buffer.get(), static_cast<::INT32>(format),
                                                              width, height, bitmap->bitmap.put());
        FAILED(hr))
        return failure(hr);
    return bitmap;
}

RuntimeResult<UINT32> OcrEngine::MaxImageDimension() {
    auto statics =
        activation_factory<abi::IOcrEngineStatics>(u"Windows.Media.Ocr.OcrEngine", abi::kIidOcrEngineStatics);
    if (!statics) return std::unexpected(statics.error());
    ::UINT32 value = 0;
    if (const ::HRESULT hr = (*statics)->get_MaxImageDimension(&value); FAILED(hr)) return failure(hr);
    return value;
}

RuntimeResult<std::unique_ptr<OcrEngine>> OcrEngine::TryCreateFromUserProfileLanguages() {
    auto statics =
        activation_factory<abi::IOcrEngineStatics>(u"Windows.Media.Ocr.OcrEngine", abi::kIidOcrEngineStatics);
    if (!statics) return std::unexpected(statics.error());
    Ref<abi::IOcrEngine> engine;
    if (const ::HRESULT hr = (*statics)->TryCreateFromUserProfileLanguages(engine.put()); FAILED(hr))
        return failure(hr);
    if (!engine) return std::unique_ptr<OcrEngine>();
    return std::make_unique<RealOcrEngine>(std::move(engine));
}

RuntimeResult<std::unique_ptr<StartupTask>> StartupTask::GetAsync(std::u16string_view task_id) {
    auto statics = activation_factory<abi::IStartupTaskStatics>(u"Windows.ApplicationModel.StartupTask",
                                                                abi::kIidStartupTaskStatics);
    if (!statics) return std::unexpected(statics.error());
    HString id(task_id);
    if (!id.ok()) return failure(E_OUTOFMEMORY);
    Ref<abi::IAsyncOperation<abi::IStartupTask*>> operation;
    if (const ::HRESULT hr = (*statics)->GetAsync(id.get(), operation.put()); FAILED(hr)) return failure(hr);
    auto task = wait_for(operation.get(), abi::kIidStartupTaskHandler);
    if (!task) return std::unexpected(task.error());
    Ref<abi::IStartupTask> owned;
    *owned.put() = *task;
    if (!owned) return std::unexpected(RuntimeError{E_POINTER, std::nullopt});
    return std::make_unique<RealStartupTask>(std::move(owned));
}

RuntimeResult<std::unique_ptr<AppInfo>> AppInfo::GetFromAppUserModelId(std::u16string_view app_user_model_id) {
    auto statics =
        activation_factory<abi::IAppInfoStatics>(u"Windows.ApplicationModel.AppInfo", abi::kIidAppInfoStatics);
    if (!statics) return std::unexpected(statics.error());
    HString id(app_user_model_id);
    if (!id.ok()) return failure(E_OUTOFMEMORY);
    Ref<abi::IAppInfo> info;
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
        auto statics = runtime::activation_factory<abi::IAppInstanceStatics>(u"Windows.ApplicationModel.AppInstance",
                                                                             abi::kIidAppInstanceStatics);
        if (!statics) return statics.error().code;
        runtime::Ref<abi::IActivatedEventArgs> args;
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
