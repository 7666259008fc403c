#pragma once
// The platform contract: how the pavix::win32 facade behaves, written against
// the facade alone. The same cases run on the simulated desktop (the Linux
// test tree) and on Windows itself (the mingw-w64 build, run under Wine by
// scripts/test), so the sim that every capture test runs on cannot drift
// from what Windows does.
//
// Adding a case: put it in the file of its area (windows, messages, input,
// monitors, screen, registry, keyboard, version, package, processes, shell,
// ocr, uia, files, hotkeys) as TEST_F(Contract<Area>, WhatItShows), or start
// a file for a new area with `class Contract<Area> : public contract::Case
// {};`. A case must hold on every side; where one side is known to differ
// from Windows, the case says so with PAVIX_CONTRACT_DIFFERS_ON(side, "why")
// and is skipped there only (after the calls every side can make). Whatever
// a case makes (windows, hooks, registrations, keys) it removes again: on
// Windows every case runs in one session.
//
// Every function the win32 backend defines is called by some case, or named
// in not_run_under_wine.txt with the reason no case runs it under Wine: the
// platform-contract stage of scripts/test checks it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "pavix/platform/win32.h"

namespace pavix::win32 {

// Readable failure messages.
inline void PrintTo(const RECT& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
inline void PrintTo(const POINT& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
template <class Tag>
void PrintTo(Handle<Tag> h, std::ostream* os) {
    *os << "0x" << std::hex << h.value << std::dec;
}

}  // namespace pavix::win32

namespace pavix::win32::contract {

enum class Side { sim, wine, windows };
[[nodiscard]] Side side();

// The screen on every side: one primary monitor at the origin.
inline constexpr LONG kScreenWidth = 1024;
inline constexpr LONG kScreenHeight = 768;

// The world a case runs in. The sim installs a fresh simulated desktop shaped
// like the Wine session (the screen above, this program's version resource);
// on Windows the session is already there.
[[nodiscard]] std::shared_ptr<void> enter_world();

struct WindowPlan {
    DWORD style = WS_POPUP | WS_VISIBLE;
    DWORD ex_style = 0;
    RECT rect{};    // screen pixels; for a child, in its parent's client area
    HWND parent{};  // with WS_CHILD the parent, without it the owner
    std::u16string title;
    COLORREF colour = RGB(0xFF, 0xFF, 0xFF);  // painted by the class's background brush
    int control_id = 0;                       // a child's id among its siblings
};

class Case : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A window that is destroyed when the case ends.
    HWND open(const WindowPlan& plan);
    // A message-only window.
    HWND open_message_window();
    // Runs this thread's pending messages, hook callbacks and paints.
    static void pump();
    // Pumps until `done` holds, for at most two seconds: Windows delivers
    // input and paints on its own time; the sim holds at once.
    static bool pump_until(const std::function<bool()>& done);

    // What the cases' window procedure was sent (WM_APP and above), in order;
    // it answers message - WM_APP.
    static std::vector<MSG>& received();
    // The Raw Input that arrived at the cases' windows (WM_INPUT), in order.
    static std::vector<RAWINPUT>& raw_inputs();

private:
    std::shared_ptr<void> world_;
    std::vector<HWND> windows_;
};

// Text of a window, through GetWindowTextLengthW and GetWindowTextW.
[[nodiscard]] std::u16string window_text(HWND hwnd);
// The running program's path, through GetModuleFileNameW.
[[nodiscard]] std::u16string own_path();

}  // namespace pavix::win32::contract

// Skips the case on one side (sim, wine or windows), which is known to differ.
#define PAVIX_CONTRACT_DIFFERS_ON(which, why)                                          \
    do {                                                                               \
        if (::pavix::win32::contract::side() == ::pavix::win32::contract::Side::which) \
            GTEST_SKIP() << "known to differ on " #which ": " why;                     \
    } while (false)
