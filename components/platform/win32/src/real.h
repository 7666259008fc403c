#pragma once
// The win32 backend's bridge between our declarations and the real Windows
// headers. Our headers come first: the Windows headers define many of the
// same names as macros, which must not reach our declarations.

// clang-format off
#include "pavix/platform/win32.h"

#include <windows.h>
#include <dwmapi.h>
#include <sddl.h>
#include <shellscalingapi.h>
#include <winver.h>
extern "C" {
#include <hidsdi.h>
}
#include <hidpi.h>
// clang-format on

#include <cstdint>

namespace pavix::win32::real {

// Handles: the same 64-bit value on both sides.
template <class Real, class Tag>
Real to(Handle<Tag> h) noexcept {
    return reinterpret_cast<Real>(static_cast<std::uintptr_t>(h.value));
}

template <class Ours, class Real>
Ours from(Real h) noexcept {
    return Ours{static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(h))};
}

inline ::HWND hwnd(HWND h) noexcept { return to<::HWND>(h); }
inline HWND hwnd(::HWND h) noexcept { return from<HWND>(h); }
inline ::HANDLE handle(HANDLE h) noexcept { return to<::HANDLE>(h); }
inline HANDLE handle(::HANDLE h) noexcept { return from<HANDLE>(h); }

inline const wchar_t* text(LPCWSTR s) noexcept { return reinterpret_cast<const wchar_t*>(s); }
inline wchar_t* text(LPWSTR s) noexcept { return reinterpret_cast<wchar_t*>(s); }

inline ::RECT rect(const RECT& r) noexcept { return {r.left, r.top, r.right, r.bottom}; }
inline RECT rect(const ::RECT& r) noexcept { return {r.left, r.top, r.right, r.bottom}; }
inline ::POINT point(POINT p) noexcept { return {p.x, p.y}; }
inline POINT point(::POINT p) noexcept { return {p.x, p.y}; }

}  // namespace pavix::win32::real
