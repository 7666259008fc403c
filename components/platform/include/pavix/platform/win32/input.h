#pragma once
// Injecting input as a program does (SendInput): the system stamps it with
// its time and hands it to low-level hooks and Raw Input, marked as injected.

#include "pavix/platform/win32/types.h"

namespace pavix::win32 {

inline constexpr DWORD INPUT_MOUSE = 0;
inline constexpr DWORD INPUT_KEYBOARD = 1;

inline constexpr DWORD MOUSEEVENTF_MOVE = 0x0001;
inline constexpr DWORD MOUSEEVENTF_LEFTDOWN = 0x0002;
inline constexpr DWORD MOUSEEVENTF_LEFTUP = 0x0004;
inline constexpr DWORD MOUSEEVENTF_RIGHTDOWN = 0x0008;
inline constexpr DWORD MOUSEEVENTF_RIGHTUP = 0x0010;
inline constexpr DWORD MOUSEEVENTF_MIDDLEDOWN = 0x0020;
inline constexpr DWORD MOUSEEVENTF_MIDDLEUP = 0x0040;
// dx and dy are 0..65535 over the primary monitor instead of relative moves.
inline constexpr DWORD MOUSEEVENTF_ABSOLUTE = 0x8000;

inline constexpr DWORD KEYEVENTF_EXTENDEDKEY = 0x0001;
inline constexpr DWORD KEYEVENTF_KEYUP = 0x0002;
inline constexpr DWORD KEYEVENTF_UNICODE = 0x0004;

struct MOUSEINPUT {
    LONG dx = 0;
    LONG dy = 0;
    DWORD mouseData = 0;
    DWORD dwFlags = 0;
    DWORD time = 0;  // 0: the system stamps it
    ULONG_PTR dwExtraInfo = 0;
};

struct KEYBDINPUT {
    WORD wVk = 0;
    WORD wScan = 0;  // the character with KEYEVENTF_UNICODE
    DWORD dwFlags = 0;
    DWORD time = 0;
    ULONG_PTR dwExtraInfo = 0;
};

struct INPUT {
    DWORD type = INPUT_MOUSE;
    union {
        MOUSEINPUT mi;
        KEYBDINPUT ki;
    };
    INPUT() : mi() {}
};
static_assert(sizeof(INPUT) == 40);

// Answers the number of inputs inserted (0 when blocked, with the last error).
UINT SendInput(UINT count, const INPUT* inputs, int size) noexcept;

struct LASTINPUTINFO {
    UINT cbSize = sizeof(LASTINPUTINFO);
    DWORD dwTime = 0;  // the tick of the latest input of any kind, mouse moves included
};
static_assert(sizeof(LASTINPUTINFO) == 8);

// FALSE (with the last error) when cbSize is not 8 or the query fails.
BOOL GetLastInputInfo(LASTINPUTINFO* info) noexcept;

}  // namespace pavix::win32
