#include "pavix/library/util/library_marker.h"

#include "pavix/library/schema/field_checks.h"

namespace pavix::library {

Path library_marker_path(const Path& library_folder) { return library_folder / kLibraryMarkerFileName; }

json::Value library_marker_value(std::string_view id, std::string_view name) {
    return json::Object{{"formatVersion", 1}, {"id", id}, {"name", name}};
}

std::optional<std::string> library_marker_id(const json::Value& marker) {
    const std::string* id = marker["id"].as_string();
    if (id == nullptr || !is_valid_id(*id)) return std::nullopt;
    return *id;
}

}  // namespace pavix::library
