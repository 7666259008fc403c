#pragma once
// JSON writers of capture records and their member records, over the JSON
// kit's streaming writer: one pass, member by member, no document tree.
//
// The same functions write both forms; the writer's layout decides which.
// The journal form is pretty (the record object sits one level deep inside
// its FactEnvelope), the event form of "recorder:fact" is compact, and the two
// differ only in white space outside strings.
//
// Each record is an object whose members stand in a fixed order. An absent
// optional member is, member by member, either written as null or left out,
// and some flags are written only when true (record.h says which). Numbers
// and escapes are the kit's; a non-finite number becomes null.
//
// The page rejects a whole record that breaks one of its length limits, and
// the values come from outside (window titles, page text, menu names). So
// these writers keep the limits themselves: a text over its limit is cut at a
// character boundary and list entries past the limit are dropped. Lengths
// count UTF-16 code units, as the page measures them.

#include <span>
#include <string>

#include "pavix/capture/record.h"
#include "pavix/capture/record_members.h"
#include "pavix/json/writer.h"

namespace pavix::capture {

// Member records: each writes one object (or array) at the writer's position.
void write_px_rect(json::Writer& writer, const PxRect& rect);
void write_percent_point(json::Writer& writer, const PercentPoint& point);
void write_percent_box(json::Writer& writer, const PercentBox& box);
// The notification boxes of a screenshot as an array, at most 50 of them.
void write_notifications(json::Writer& writer, std::span<const PercentBox> boxes);
void write_record_window(json::Writer& writer, const RecordWindow& window);
void write_record_capture(json::Writer& writer, const RecordCapture& capture);
void write_element_info(json::Writer& writer, const ElementInfo& element);
void write_uia_lookup_record(json::Writer& writer, const UiaLookupRecord& lookup);
void write_page_target(json::Writer& writer, const PageTarget& page);
void write_menu_item_box(json::Writer& writer, const MenuItemBox& item);

// The record object, in the journal form (a pretty writer placed where the
// envelope's "record" value begins) or the event form (a compact writer).
void serialize_fact_for_journal(const CaptureRecord& record, json::Writer& pretty);
void serialize_fact_for_event(const CaptureRecord& record, json::Writer& compact);

// The whole envelope {sessionId, recordedAt, sequence, record}: the content of
// a journal file (pretty, no line break after the closing brace) and the
// payload of "recorder:fact" (compact).
[[nodiscard]] std::string journal_entry_text(const FactEnvelope& envelope);
[[nodiscard]] std::string fact_event_text(const FactEnvelope& envelope);

}  // namespace pavix::capture
