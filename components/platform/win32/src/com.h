#pragma once
// COM helpers of the win32 backend: an owned interface pointer and the text
// that a failing call left in the thread's error information.

// clang-format off
#include "real.h"
#include <oleauto.h>
// clang-format on

#include <optional>
#include <string>
#include <utility>

namespace pavix::win32::abi {

// The interfaces the backend declares itself (uia_abi.h, runtime_abi.h) list
// their methods in vtable order; a slot never called is held by a placeholder
// of the same name, so the ones after it keep their places.
#define PAVIX_SLOT(n) virtual ::HRESULT STDMETHODCALLTYPE slot_##n() = 0

constexpr ::GUID kIidUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr ::GUID kIidAgileObject{0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};

}  // namespace pavix::win32::abi

namespace pavix::win32::real {

// An owned interface pointer: released when it goes.
template <class I>
class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            if (p_) p_->Release();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ~Ref() {
        if (p_) p_->Release();
    }
    // Takes a reference of its own on an object the caller does not own.
    [[nodiscard]] static Ref add_ref(I* p) noexcept {
        Ref r;
        r.p_ = p;
        if (p) p->AddRef();
        return r;
    }
    I** put() noexcept { return &p_; }
    I* get() const noexcept { return p_; }
    I* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    I* p_ = nullptr;
};

// The description of the thread's error information (GetErrorInfo, which
// also clears it), line breaks at the end removed; nothing when there is none.
[[nodiscard]] std::optional<std::string> error_info_description();

// UTF-16 from Windows as UTF-8, an unpaired surrogate as U+FFFD.
[[nodiscard]] std::string utf8(const wchar_t* units, std::size_t count);

}  // namespace pavix::win32::real
