// Windows of our own: styles, owners and children, geometry, z-order, the
// window at a point, the foreground, texts and the process behind a window,
// children found by point and by name, minimised and maximised windows, the
// compositor's view of a window, capture exclusion and win-event hooks.

#include <algorithm>

#include "contract.h"

namespace pavix::win32::contract {
namespace {

class ContractWindows : public Case {};

RECT window_rect(HWND hwnd) {
    RECT r{};
    EXPECT_TRUE(GetWindowRect(hwnd, &r));
    return r;
}

// Position of `hwnd` among the top-level windows, topmost first; -1 if absent.
int z_index(HWND hwnd) {
    int index = 0;
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT), ++index)
        if (w == hwnd) return index;
    return -1;
}

TEST_F(ContractWindows, OwnedAndChildWindowsKeepTheirStylesRelationsAndRects) {
    const HWND owner = open({.ex_style = WS_EX_TOOLWINDOW, .rect = {100, 50, 400, 250}, .title = u"Contract owner"});
    ASSERT_TRUE(owner);
    const HWND owned = open({.rect = {150, 80, 250, 130}, .parent = owner});
    const HWND child = open({.style = WS_CHILD | WS_VISIBLE, .rect = {10, 20, 60, 60}, .parent = owner});
    ASSERT_TRUE(owned);
    ASSERT_TRUE(child);

    const auto style = static_cast<DWORD>(GetWindowLongPtrW(owner, GWL_STYLE));
    EXPECT_EQ(style & (WS_POPUP | WS_VISIBLE | WS_CHILD), WS_POPUP | WS_VISIBLE);
    EXPECT_TRUE(GetWindowLongPtrW(owner, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(GetWindowLongPtrW(child, GWL_STYLE) & WS_CHILD);
    EXPECT_TRUE(IsWindowVisible(owner));
    EXPECT_TRUE(IsWindowEnabled(owner));

    EXPECT_EQ(window_rect(owner), (RECT{100, 50, 400, 250}));
    EXPECT_EQ(window_rect(owned), (RECT{150, 80, 250, 130}));
    EXPECT_EQ(window_rect(child), (RECT{110, 70, 160, 110}));  // placed in the parent's client area

    // An owned window is top-level: its parent is the desktop, its owner the window given.
    EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
    EXPECT_EQ(GetAncestor(owned, GA_PARENT), GetDesktopWindow());
    EXPECT_EQ(GetAncestor(owned, GA_ROOT), owned);
    EXPECT_EQ(GetAncestor(owned, GA_ROOTOWNER), owner);
    EXPECT_FALSE(GetWindow(owner, GW_OWNER));
    EXPECT_EQ(GetAncestor(child, GA_PARENT), owner);
    EXPECT_EQ(GetAncestor(child, GA_ROOT), owner);
}

TEST_F(ContractWindows, MovingAWindowMovesItsChildren) {
    const HWND parent = open({.rect = {100, 50, 400, 250}});
    const HWND child = open({.style = WS_CHILD | WS_VISIBLE, .rect = {10, 20, 60, 60}, .parent = parent});
    ASSERT_TRUE(child);

    ASSERT_TRUE(SetWindowPos(parent, HWND{}, 130, 70, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    EXPECT_EQ(window_rect(parent), (RECT{130, 70, 430, 270}));
    EXPECT_EQ(window_rect(child), (RECT{140, 90, 190, 130}));

    ASSERT_TRUE(SetWindowPos(parent, HWND{}, 0, 0, 120, 90, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    EXPECT_EQ(window_rect(parent), (RECT{130, 70, 250, 160}));

    ASSERT_TRUE(SetWindowPos(child, HWND{}, 5, 7, 30, 20, SWP_NOZORDER | SWP_NOACTIVATE));
    EXPECT_EQ(window_rect(child), (RECT{135, 77, 165, 97}));
}

TEST_F(ContractWindows, TheWindowAtAPointIsTheTopmostHitTestableOne) {
    const HWND lower = open({.rect = {100, 100, 300, 300}});
    const HWND upper = open({.rect = {200, 150, 400, 350}});
    ASSERT_TRUE(upper);
    const POINT overlap{250, 200};
    EXPECT_EQ(WindowFromPoint(overlap), upper);  // the newer window opens on top
    EXPECT_LT(z_index(upper), z_index(lower));

    ASSERT_TRUE(SetWindowPos(lower, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    EXPECT_EQ(WindowFromPoint(overlap), lower);
    EXPECT_LT(z_index(lower), z_index(upper));
    EXPECT_EQ(WindowFromPoint(POINT{350, 300}), upper);

    // A hidden window is passed over.
    ASSERT_TRUE(SetWindowPos(lower, HWND{}, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW));
    EXPECT_FALSE(IsWindowVisible(lower));
    EXPECT_EQ(WindowFromPoint(overlap), upper);
}

TEST_F(ContractWindows, DisabledAndClickThroughWindowsAtAPoint) {
    // A disabled top-level window is still the window at its points (a
    // program's main window behind its modal dialog).
    const HWND disabled = open({.style = WS_POPUP | WS_VISIBLE | WS_DISABLED, .rect = {500, 100, 700, 300}});
    ASSERT_TRUE(disabled);
    EXPECT_FALSE(IsWindowEnabled(disabled));
    EXPECT_EQ(WindowFromPoint(POINT{550, 150}), disabled);

    // A disabled child leaves its parent as the answer.
    const HWND child =
        open({.style = WS_CHILD | WS_VISIBLE | WS_DISABLED, .rect = {0, 0, 100, 100}, .parent = disabled});
    ASSERT_TRUE(child);
    EXPECT_EQ(WindowFromPoint(POINT{520, 120}), disabled);

    // A layered, transparent window on top is clicked through.
    const HWND see_through = open({.ex_style = WS_EX_LAYERED | WS_EX_TRANSPARENT, .rect = {450, 50, 750, 350}});
    ASSERT_TRUE(see_through);
    EXPECT_LT(z_index(see_through), z_index(disabled));
    EXPECT_EQ(WindowFromPoint(POINT{550, 150}), disabled);
    EXPECT_NE(WindowFromPoint(POINT{460, 60}), see_through);
}

// EVENT_SYSTEM_FOREGROUND as an out-of-context hook sees it.
std::vector<HWND> g_foreground_events;

void on_foreground(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG id_object, LONG, DWORD, DWORD) {
    if (event == EVENT_SYSTEM_FOREGROUND && id_object == OBJID_WINDOW) g_foreground_events.push_back(hwnd);
}

TEST_F(ContractWindows, TheForegroundWindowIsTheOneBroughtForward) {
    const HWND first = open({.rect = {100, 100, 200, 200}});
    const HWND second = open({.rect = {300, 100, 400, 200}});
    ASSERT_TRUE(second);
    ASSERT_TRUE(SetForegroundWindow(first));
    EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == first; }));
    ASSERT_TRUE(SetForegroundWindow(second));
    EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == second; }));
}

TEST_F(ContractWindows, AForegroundChangeRaisesItsWinEvent) {
    PAVIX_CONTRACT_DIFFERS_ON(wine, "Wine 8 raises no EVENT_SYSTEM_FOREGROUND when the foreground changes");
    const HWND first = open({.rect = {100, 100, 200, 200}});
    const HWND second = open({.rect = {300, 100, 400, 200}});
    ASSERT_TRUE(second);
    ASSERT_TRUE(SetForegroundWindow(first));
    pump();
    g_foreground_events.clear();
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, HMODULE{},
                                               &on_foreground, 0, 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_TRUE(hook);
    ASSERT_TRUE(SetForegroundWindow(second));
    EXPECT_TRUE(pump_until([&] { return !g_foreground_events.empty() && g_foreground_events.back() == second; }));
    EXPECT_TRUE(UnhookWinEvent(hook));
}

TEST_F(ContractWindows, TextClassAndTheProcessBehindAWindow) {
    const HWND hwnd = open({.rect = {10, 10, 110, 60}, .title = u"Contract \u00E9t\u00E9 window"});
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(window_text(hwnd), u"Contract \u00E9t\u00E9 window");
    char16_t cut[6];
    EXPECT_EQ(GetWindowTextW(hwnd, cut, 6), 5);  // at most size - 1 units and a NUL
    EXPECT_EQ(std::u16string(cut), u"Contr");
    char16_t name[64];
    ASSERT_GT(GetClassNameW(hwnd, name, 64), 0);
    EXPECT_EQ(std::u16string(name).substr(0, 13), u"PavixContract");

    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, &pid), GetCurrentThreadId());
    EXPECT_EQ(pid, GetCurrentProcessId());
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    ASSERT_TRUE(process);
    char16_t image[1024];
    DWORD size = 1024;
    ASSERT_TRUE(QueryFullProcessImageNameW(process, 0, image, &size));
    EXPECT_EQ(std::u16string(image, size), own_path());
    EXPECT_TRUE(CloseHandle(process));

    EXPECT_EQ(GetWindowThreadProcessId(HWND{0x7FFF0}, &pid), 0u);  // no such window
}

BOOL collect_child(HWND hwnd, LPARAM lParam) {
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
    return TRUE;
}

TEST_F(ContractWindows, AChildIsFoundAtItsPointsByItsParentAndByName) {
    const HWND parent = open({.rect = {100, 50, 400, 250}, .title = u"Contract parent"});
    const HWND child =
        open({.style = WS_CHILD | WS_VISIBLE, .rect = {10, 20, 60, 60}, .parent = parent, .control_id = 42});
    ASSERT_TRUE(child);

    // A borderless window's client area starts at its corner.
    POINT point{120, 80};
    ASSERT_TRUE(ScreenToClient(parent, &point));
    EXPECT_EQ(point, (POINT{20, 30}));
    EXPECT_EQ(ChildWindowFromPointEx(parent, point, CWP_SKIPINVISIBLE), child);
    EXPECT_EQ(ChildWindowFromPointEx(parent, POINT{200, 100}, CWP_SKIPINVISIBLE), parent);  // on no child
    EXPECT_FALSE(ChildWindowFromPointEx(parent, POINT{500, 100}, CWP_ALL));                 // outside the parent
    ASSERT_TRUE(SetWindowPos(child, HWND{}, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW));
    EXPECT_EQ(ChildWindowFromPointEx(parent, point, CWP_SKIPINVISIBLE), parent);
    EXPECT_EQ(ChildWindowFromPointEx(parent, point, CWP_ALL), child);

    EXPECT_EQ(GetDlgCtrlID(child), 42);
    std::vector<HWND> children;
    EXPECT_TRUE(EnumChildWindows(parent, &collect_child, reinterpret_cast<LPARAM>(&children)));
    EXPECT_EQ(children, std::vector<HWND>{child});
    EXPECT_EQ(FindWindowExW(parent, HWND{}, nullptr, nullptr), child);
    EXPECT_FALSE(FindWindowExW(parent, child, nullptr, nullptr));

    char16_t class_name[64];
    ASSERT_GT(GetClassNameW(parent, class_name, 64), 0);
    EXPECT_EQ(FindWindowExW(HWND{}, HWND{}, class_name, u"Contract parent"), parent);
    EXPECT_FALSE(FindWindowExW(HWND{}, HWND{}, class_name, u"Contract nobody"));
}

TEST_F(ContractWindows, MinimisedAndMaximisedWindowsSaySo) {
    const HWND plain = open({.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, .rect = {100, 100, 300, 200}});
    const HWND minimised =
        open({.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_MINIMIZE, .rect = {100, 100, 300, 200}});
    const HWND maximised =
        open({.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_MAXIMIZE, .rect = {100, 100, 300, 200}});
    ASSERT_TRUE(maximised);
    EXPECT_FALSE(IsIconic(plain));
    EXPECT_FALSE(IsZoomed(plain));
    EXPECT_TRUE(IsIconic(minimised));
    EXPECT_FALSE(IsZoomed(minimised));
    EXPECT_TRUE(IsZoomed(maximised));
    EXPECT_FALSE(IsIconic(maximised));
}

TEST_F(ContractWindows, TheForegroundWindowIsItsThreadsActiveAndFocusedOne) {
    const HWND window = open({.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, .rect = {100, 100, 300, 200}});
    ASSERT_TRUE(window);
    ASSERT_TRUE(SetForegroundWindow(window));
    EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == window; }));

    GUITHREADINFO wrong_size;
    wrong_size.cbSize = sizeof wrong_size - 4;
    EXPECT_FALSE(GetGUIThreadInfo(GetCurrentThreadId(), &wrong_size));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    GUITHREADINFO info;
    ASSERT_TRUE(GetGUIThreadInfo(GetCurrentThreadId(), &info)) << GetLastError();
    GUITHREADINFO foreground;
    ASSERT_TRUE(GetGUIThreadInfo(0, &foreground)) << GetLastError();  // 0: the foreground thread

    PAVIX_CONTRACT_DIFFERS_ON(sim,
                              "the simulated desktop keeps the active and focused windows of the programs a "
                              "test describes, not of this process's own threads");
    EXPECT_EQ(info.hwndActive, window);
    EXPECT_EQ(info.hwndFocus, window);
    EXPECT_EQ(foreground.hwndActive, window);
}

TEST_F(ContractWindows, TheCompositorNeitherCloaksNorWidensABorderlessWindow) {
    const HWND window = open({.rect = {100, 50, 300, 150}});
    ASSERT_TRUE(window);
    DWORD cloaked = 7;
    const HRESULT cloak_answer = DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked);
    RECT frame{};
    const HRESULT frame_answer = DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame);
    EXPECT_LT(DwmGetWindowAttribute(HWND{0x7FFF0}, DWMWA_CLOAKED, &cloaked, sizeof cloaked), 0);  // no such window

    PAVIX_CONTRACT_DIFFERS_ON(
        wine, "Wine 8's DwmGetWindowAttribute answers E_NOTIMPL for DWMWA_CLOAKED and the frame bounds");
    EXPECT_EQ(cloak_answer, S_OK);
    EXPECT_EQ(cloaked, 0u);
    EXPECT_EQ(frame_answer, S_OK);
    EXPECT_EQ(frame, (RECT{100, 50, 300, 150}));
}

TEST_F(ContractWindows, PointsKeepTheirPlaceAtTheScreensOwnDpi) {
    const HWND window = open({.rect = {100, 50, 300, 150}});
    ASSERT_TRUE(window);
    POINT point{150, 80};
    ASSERT_TRUE(PhysicalToLogicalPointForPerMonitorDPI(window, &point));
    EXPECT_EQ(point, (POINT{150, 80}));
}

TEST_F(ContractWindows, AWindowCanBeLeftOutOfScreenCaptures) {
    const HWND window = open({.rect = {100, 50, 300, 150}});
    ASSERT_TRUE(window);
    DWORD affinity = 7;
    ASSERT_TRUE(GetWindowDisplayAffinity(window, &affinity)) << GetLastError();
    EXPECT_EQ(affinity, WDA_NONE);
    const BOOL excluded = SetWindowDisplayAffinity(window, WDA_EXCLUDEFROMCAPTURE);
    (void)GetWindowDisplayAffinity(window, &affinity);
    const DWORD after_exclusion = affinity;
    const BOOL shown = SetWindowDisplayAffinity(window, WDA_NONE);

    PAVIX_CONTRACT_DIFFERS_ON(wine, "Wine 8 refuses every display affinity but WDA_NONE");
    EXPECT_TRUE(excluded);
    EXPECT_EQ(after_exclusion, WDA_EXCLUDEFROMCAPTURE);
    EXPECT_TRUE(shown);
    ASSERT_TRUE(GetWindowDisplayAffinity(window, &affinity));
    EXPECT_EQ(affinity, WDA_NONE);
}

TEST_F(ContractWindows, AWinEventHookIsSetAndRemovedOnce) {
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, HMODULE{},
                                               &on_foreground, 0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    ASSERT_TRUE(hook);
    EXPECT_TRUE(UnhookWinEvent(hook));
    EXPECT_FALSE(UnhookWinEvent(hook)) << "removed already";
}

}  // namespace
}  // namespace pavix::win32::contract
