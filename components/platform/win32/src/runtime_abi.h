#pragma once
// The Windows Runtime interfaces of OCR, imaging, streams and the
// application model. The headers of this toolchain lack them, so they are
// declared here: each one with its interface id and its methods in vtable
// order, the ones never called held as placeholders. Interface ids of generic
// instances (the completion handlers) are the ones the Windows Runtime
// derives from their signatures.

// clang-format off
#include "com.h"
#include <inspectable.h>
#include <winstring.h>
// clang-format on

namespace pavix::win32::abi {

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
constexpr ::GUID kIidAsyncInfo{0x00000036, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Windows.Foundation.AsyncOperationCompletedHandler<T>, which we implement:
// one shape for every T, the operation passed as IUnknown.
struct AsyncOperationCompletedHandler : ::IUnknown {
    virtual ::HRESULT STDMETHODCALLTYPE Invoke(::IUnknown* operation, ::INT32 status) = 0;
};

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

}  // namespace pavix::win32::abi
