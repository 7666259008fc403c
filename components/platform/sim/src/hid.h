#pragma once
// The sim's digitizer reports and preparsed data.
//
// Preparsed data is opaque to callers, so the sim uses its own encoding: a
// header and one record per contact collection. A report starts with the
// report id 1; then, for each collection in order, one byte of buttons (bit 0:
// tip switch), one byte of contact identifier when the collection has one,
// and the X and Y values in as many little-endian bytes as their bit size
// needs.

#include <optional>
#include <vector>

#include "pavix/platform/sim/desktop.h"

namespace pavix::win32::sim::detail {

inline constexpr BYTE kReportId = 1;

struct CollectionLayout {
    ContactCollectionDesc desc;
    USHORT link = 0;
    ULONG buttons_offset = 0;
    ULONG id_offset = 0;
    ULONG x_offset = 0;
    ULONG y_offset = 0;
};

struct ReportLayout {
    USHORT usage_page = 0x0D;
    USHORT usage = 0x04;
    ULONG report_length = 1;
    std::vector<CollectionLayout> collections;
};

ReportLayout layout_of(const DigitizerDesc& desc);
std::vector<BYTE> encode_preparsed(const ReportLayout& layout);
std::optional<ReportLayout> decode_preparsed(const void* preparsed);
std::vector<BYTE> encode_report(const ReportLayout& layout, const DigitizerReport& contacts);
ULONG axis_bytes(const AxisDesc& axis);

}  // namespace pavix::win32::sim::detail
