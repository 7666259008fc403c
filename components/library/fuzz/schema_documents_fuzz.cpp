// libFuzzer entry point: any bytes that parse as JSON are read as a guide and
// as a step without crashing, and a document that passes its checks is
// written, read and checked again to the same record and the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pavix/json/parse.h"
#include "pavix/library/schema/guide_document.h"
#include "pavix/library/schema/step_document.h"

namespace {

template <class Parse, class Write>
void check_round_trip(const pavix::json::Value& value, Parse parse, Write write) {
    const auto document = parse(value);
    if (!document) {
        if (document.error().empty()) std::abort();  // every refusal says why
        return;
    }
    const std::string written = write(*document);
    const auto reread = pavix::json::parse_json_value(written);
    if (!reread) std::abort();
    const auto again = parse(*reread);
    if (!again || !(*again == *document) || write(*again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pavix::library;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = pavix::json::parse_json_value(text);
    if (!value) return 0;
    check_round_trip(*value, parse_guide_document, write_guide_document);
    check_round_trip(*value, parse_step_document, write_step_document);
    return 0;
}
