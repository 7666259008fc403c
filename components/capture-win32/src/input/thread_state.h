#pragma once
// State private to the input thread: used only by the window procedure and
// the hook procedure, which both run on it, so it needs no lock.

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "pavix/capture-win32/input.h"
#include "pavix/platform/win32/raw_input.h"

namespace pavix::capture_win32 {

struct Axis {
    bool is_signed = false;
    unsigned bit_count = 0;  // at most 31
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
};

struct ContactCollection {
    std::uint16_t link_collection = 0;
    Axis x;
    Axis y;
    bool has_contact_id = false;
};

struct DigitizerCapabilities {
    std::vector<win32::BYTE> preparsed;
    std::vector<ContactCollection> collections;  // at least one
};

inline constexpr std::uint8_t kNoOrientation = 255;

struct DigitizerDevice {
    std::optional<DigitizerCapabilities> capabilities;  // absent: the device cannot be used
    win32::RECT display{};
    std::uint8_t orientation = kNoOrientation;  // quarter turns, or kNoOrientation
    std::uint32_t rectangle_tick = 0;
};

struct TouchContact {
    win32::HANDLE device;
    std::uint32_t contact_id = 0;
    std::uint32_t down_tick = 0;
    std::int32_t start_x = 0;
    std::int32_t start_y = 0;
    std::uint32_t last_seen_tick = 0;
    bool moved = false;           // went more than 24 px from its start on an axis
    bool other_contacts = false;  // another contact of the device was down meanwhile
};

struct ReportContact {
    std::uint32_t contact_id = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool tip = false;
};

struct InputThreadState {
    std::optional<TickPoint> last_mouse_click;
    std::optional<TickPoint> last_touch_tap;
    std::map<win32::HANDLE, DigitizerDevice> digitizers;
    std::map<std::pair<win32::HANDLE, std::uint32_t>, TouchContact> contacts;
};

// The calling thread's state, created empty on first use.
InputThreadState& input_thread_state();
// Forgets it; the next run of the input thread starts afresh.
void discard_input_thread_state();

// Reads the contacts of one report, collection by collection (touch path).
void parse_hid_report(const DigitizerDevice& device, const win32::CHAR* report, win32::ULONG length,
                      std::vector<ReportContact>& contacts);
DigitizerDevice build_digitizer_device(win32::HANDLE device);

}  // namespace pavix::capture_win32
