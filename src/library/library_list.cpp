#include "library/library_list.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "library/frame.h"
#include "pavix/base/try.h"
#include "pavix/base/utf.h"
#include "pavix/framework/args.h"
#include "pavix/library/json_files.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/util/folder_cursor.h"
#include "pavix/text/unicode.h"
#include "system/environment.h"
#include "system/policy.h"
#include "system/registry.h"

namespace pavix::app {

namespace {

using std::filesystem::path;

constexpr std::string_view kSyncProvidersKey = R"(Software\SyncEngines\Providers\OneDrive)";
constexpr std::string_view kSyncRootVariables[] = {"OneDrive", "OneDriveCommercial", "OneDriveConsumer"};

struct SyncRootsCell {
    std::mutex mutex;
    std::optional<std::vector<std::string>> roots;
};

SyncRootsCell& sync_roots_cell() {
    static SyncRootsCell cell;
    return cell;
}

std::vector<std::string> read_sync_roots() {
    std::vector<std::string> roots;
    for (const std::string_view variable : kSyncRootVariables) {
        if (auto value = environment_text(variable)) roots.push_back(std::move(*value));
    }
    auto providers = open_registry_key(win32::HKEY_CURRENT_USER, kSyncProvidersKey, win32::KEY_READ);
    if (!providers) return roots;
    for (const auto& name : enumerate_sub_keys(*providers)) {
        if (!name) continue;
        auto provider = open_registry_key(providers->get(), *name, win32::KEY_READ);
        if (!provider) continue;
        auto mount_point = registry_value_as<std::string>(*provider, "MountPoint", &registry_text);
        if (!mount_point || text::trim_white_space(*mount_point).empty()) continue;
        roots.push_back(std::move(*mount_point));
    }
    return roots;
}

// Whether a "guides" entry is a guide: named by a valid id, a real folder,
// holding a "guide.json" object whose "id" is that name.
bool is_counted_guide(const path& guides, const library::FolderEntry& entry, library::FileSystem& fs) {
    const std::string name = base::utf8_lossy(entry.name);
    if (!library::is_valid_id(name)) return false;
    if (entry.kind != library::FileKind::folder) return false;
    const auto document = library::read_json_file(guides / entry.name / "guide.json", fs);
    if (!document || !document->is_object()) return false;
    const std::string* id = (*document)["id"].as_string();
    return id != nullptr && *id == name;
}

}  // namespace

const std::vector<std::string>& sync_roots() {
    SyncRootsCell& cell = sync_roots_cell();
    std::scoped_lock lock(cell.mutex);
    if (!cell.roots) cell.roots = read_sync_roots();
    // Set once and never changed afterwards (but by the tests' reset).
    return *cell.roots;
}

void reset_sync_roots_for_testing() {
    SyncRootsCell& cell = sync_roots_cell();
    std::scoped_lock lock(cell.mutex);
    cell.roots.reset();
}

std::string sync_path_key(const path& folder) {
    std::string text = library::path_text(folder);
    std::ranges::replace(text, '/', '\\');
    text = text::to_lower_in_context(text);
    while (!text.empty() && text.back() == '\\') text.pop_back();
    return text;
}

bool inside_sync_root(const path& folder, const std::vector<std::string>& roots) {
    const std::string key = sync_path_key(folder);
    return std::ranges::any_of(roots, [&](const std::string& root) {
        const std::string root_key = sync_path_key(path(root));
        if (root_key.empty()) return false;
        return key == root_key ||
               (key.starts_with(root_key) && key.size() > root_key.size() && key[root_key.size()] == '\\');
    });
}

bool is_policy_library_folder(const path& folder) {
    return std::ranges::any_of(organisation_policy().libraries, [&](const PolicyLibrary& deployed) {
        return same_policy_folder(folder, path(deployed.path));
    });
}

std::uint64_t count_library_guides(const path& library_folder, library::FileSystem& fs) {
    const path guides = library_folder / "guides";
    auto cursor = library::FolderCursor::open(guides, fs);
    if (!cursor) return 0;
    std::uint64_t count = 0;
    while (const auto* entry = cursor->next()) {
        if (*entry && is_counted_guide(guides, **entry, fs)) ++count;
    }
    return count;
}

LibraryListEntry build_library_list_entry(const library::LibraryEntry& entry, std::string_view default_id,
                                          library::FileSystem& fs) {
    return LibraryListEntry{.id = entry.id,
                            .name = entry.name,
                            .path = entry.path,
                            .is_default = entry.id == default_id,
                            .managed = is_policy_library_folder(entry.path),
                            .synced = inside_sync_root(entry.path, sync_roots()),
                            .guide_count = count_library_guides(entry.path, fs)};
}

bool library_path_is_text(const path& folder) { return base::is_valid_utf8(folder.native()); }

void serialize_library_list_entry(json::Writer& writer, const LibraryListEntry& entry) {
    writer.begin_object()
        .key("id")
        .string(entry.id)
        .key("name")
        .string(entry.name)
        .key("path")
        .string(entry.path.native())
        .key("isDefault")
        .boolean(entry.is_default)
        .key("managed")
        .boolean(entry.managed)
        .key("synced")
        .boolean(entry.synced)
        .key("guideCount")
        .integer(entry.guide_count)
        .end_object();
}

void library_list_libraries(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    std::vector<library::LibraryEntry> entries;
    std::string default_id;
    {
        auto held = open_library_registry(service);
        if (!held) return reject(call.responder, held.error());
        entries = held->registry().entries;
        default_id = held->registry().default_id;
    }
    std::vector<LibraryListEntry> listed;
    for (const library::LibraryEntry& entry : entries) {
        if (!library_path_is_text(entry.path)) {
            return call.responder.reject_text("path contains invalid UTF-8 characters");
        }
        listed.push_back(build_library_list_entry(entry, default_id, *service.fs));
    }
    call.responder.resolve_json_text(json::compact_text([&](json::Writer& writer) {
        writer.begin_array();
        for (const LibraryListEntry& entry : listed) serialize_library_list_entry(writer, entry);
        writer.end_array();
    }));
}

}  // namespace pavix::app
