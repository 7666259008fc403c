#include "hid.h"

#include <algorithm>
#include <cstring>

namespace pavix::win32::sim::detail {

namespace {

constexpr char kMagic[8] = {'S', 'I', 'M', 'H', 'I', 'D', 'P', '1'};

struct PreparsedHeader {
    char magic[8];
    USHORT usage_page;
    USHORT usage;
    ULONG report_length;
    ULONG collection_count;
};

struct PreparsedAxis {
    USHORT bit_size;
    USHORT as_range;
    LONG logical_min;
    LONG logical_max;
};

struct PreparsedCollection {
    USHORT link;
    BYTE tip_switch;
    BYTE contact_id;
    ULONG buttons_offset;
    ULONG id_offset;
    ULONG x_offset;
    ULONG y_offset;
    PreparsedAxis x;
    PreparsedAxis y;
};

PreparsedAxis to_record(const AxisDesc& a) {
    return {a.bit_size, static_cast<USHORT>(a.as_range), a.logical_min, a.logical_max};
}

AxisDesc from_record(const PreparsedAxis& a) { return {a.bit_size, a.logical_min, a.logical_max, a.as_range != 0}; }

void put_value(std::vector<BYTE>& report, ULONG offset, ULONG bytes, std::uint64_t value) {
    for (ULONG i = 0; i < bytes; ++i) report[offset + i] = static_cast<BYTE>(value >> (8 * i));
}

}  // namespace

ULONG axis_bytes(const AxisDesc& axis) { return std::clamp<ULONG>((axis.bit_size + 7u) / 8u, 1u, 4u); }

ReportLayout layout_of(const DigitizerDesc& desc) {
    ReportLayout layout;
    layout.usage = desc.usage;
    ULONG offset = 1;  // the report id
    USHORT link = 1;
    for (const auto& c : desc.collections) {
        CollectionLayout cl;
        cl.desc = c;
        cl.link = link++;
        cl.buttons_offset = offset++;
        if (c.contact_id) cl.id_offset = offset++;
        cl.x_offset = offset;
        offset += axis_bytes(c.x);
        cl.y_offset = offset;
        offset += axis_bytes(c.y);
        layout.collections.push_back(cl);
    }
    layout.report_length = offset;
    return layout;
}

std::vector<BYTE> encode_preparsed(const ReportLayout& layout) {
    PreparsedHeader header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.usage_page = layout.usage_page;
    header.usage = layout.usage;
    header.report_length = layout.report_length;
    header.collection_count = static_cast<ULONG>(layout.collections.size());
    std::vector<BYTE> bytes(sizeof header + layout.collections.size() * sizeof(PreparsedCollection));
    std::memcpy(bytes.data(), &header, sizeof header);
    BYTE* out = bytes.data() + sizeof header;
    for (const auto& c : layout.collections) {
        const PreparsedCollection record{c.link,
                                         static_cast<BYTE>(c.desc.tip_switch),
                                         static_cast<BYTE>(c.desc.contact_id),
                                         c.buttons_offset,
                                         c.id_offset,
                                         c.x_offset,
                                         c.y_offset,
                                         to_record(c.desc.x),
                                         to_record(c.desc.y)};
        std::memcpy(out, &record, sizeof record);
        out += sizeof record;
    }
    return bytes;
}

std::optional<ReportLayout> decode_preparsed(const void* preparsed) {
    if (!preparsed) return std::nullopt;
    PreparsedHeader header;
    std::memcpy(&header, preparsed, sizeof header);
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.collection_count > 256) return std::nullopt;
    ReportLayout layout;
    layout.usage_page = header.usage_page;
    layout.usage = header.usage;
    layout.report_length = header.report_length;
    const BYTE* in = static_cast<const BYTE*>(preparsed) + sizeof header;
    for (ULONG i = 0; i < header.collection_count; ++i, in += sizeof(PreparsedCollection)) {
        PreparsedCollection r;
        std::memcpy(&r, in, sizeof r);
        CollectionLayout c;
        c.link = r.link;
        c.desc.tip_switch = r.tip_switch != 0;
        c.desc.contact_id = r.contact_id != 0;
        c.desc.x = from_record(r.x);
        c.desc.y = from_record(r.y);
        c.buttons_offset = r.buttons_offset;
        c.id_offset = r.id_offset;
        c.x_offset = r.x_offset;
        c.y_offset = r.y_offset;
        layout.collections.push_back(c);
    }
    return layout;
}

std::vector<BYTE> encode_report(const ReportLayout& layout, const DigitizerReport& contacts) {
    std::vector<BYTE> report(layout.report_length, 0);
    report[0] = kReportId;
    for (const auto& contact : contacts) {
        if (contact.collection >= layout.collections.size()) continue;
        const CollectionLayout& c = layout.collections[contact.collection];
        report[c.buttons_offset] = contact.tip ? 1 : 0;
        if (c.desc.contact_id) report[c.id_offset] = static_cast<BYTE>(contact.id);
        put_value(report, c.x_offset, axis_bytes(c.desc.x), static_cast<std::uint32_t>(contact.x));
        put_value(report, c.y_offset, axis_bytes(c.desc.y), static_cast<std::uint32_t>(contact.y));
    }
    return report;
}

}  // namespace pavix::win32::sim::detail
