#pragma once
// The bytes of a typed document file: its record as one pretty JSON object,
// members in member order, no line break after the final "}".

#include <string>

#include "pavix/json/read.h"
#include "pavix/json/writer.h"

namespace pavix::library {

template <class T>
std::string write_pretty_document(const T& document) {
    std::string out;
    out.reserve(128);
    json::Writer writer(out);
    json::write_value(writer, document);
    return out;
}

}  // namespace pavix::library
