// libFuzzer entry point: parsing never crashes, and whatever parses is written
// in both layouts and reads back as the same value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pavix/json/parse.h"
#include "pavix/json/write.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pavix::json;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = parse_json_value(text);
    if (!value) {
        // Every error has a position inside (or at the end of) the text.
        if (!value.error().has_position() || value.error().column > size) std::abort();
        return 0;
    }
    for (const std::string& written : {to_json_pretty(*value), to_json_compact(*value)}) {
        const auto again = parse_json_value(written);
        if (!again || !(*again == *value)) std::abort();
    }
    return 0;
}
