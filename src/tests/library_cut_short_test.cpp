// Library commands of several steps cut short at each of their steps: by
// the quit (file writes closing just before that step, as App::cut_short
// closes them) and by a kill (SIGKILL just before it). Each cut runs in a
// child process; the next start (the clean-up and listing of both
// libraries) must then find the libraries as they were before the command
// or as a whole run leaves them, never between. A command the quit cut
// short and that still answered must have left what its answer says: done,
// or nothing. Between the cut and the next start another run edits the
// guide the commands start from, as a user would; the edit must be kept.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "library/bin.h"
#include "library/copy_move.h"
#include "library/creation.h"
#include "library/duplicates.h"
#include "library/edit_locks.h"
#include "library/frame.h"
#include "library/from_parts.h"
#include "library/guide_list.h"
#include "library/library_service.h"
#include "library/packages.h"
#include "library/redactions.h"
#include "library/saving.h"
#include "library/version_restore.h"
#include "library/versions.h"
#include "pavix/json/write.h"
#include "pavix/library/fs/posix_file_system.h"
#include "pavix/library/fs/write_gate.h"
#include "pavix/library/guides/bin.h"
#include "pavix/library/guides/stale_cleanup.h"
#include "pavix/library/guides/versions.h"
#include "pavix/library/media/blur_record.h"
#include "pavix/library/media/webp.h"
#include "pavix/library/package/export.h"
#include "pavix/library/util/library_registry.h"
#include "pavix/platform/sim/desktop.h"
#include "recorder/commands/finalize.h"
#include "recorder/preferences.h"
#include "support/library_files.h"
#include "support/temp_folder.h"
#include "system/policy.h"

namespace pavix::app {
namespace {

namespace stdfs = std::filesystem;
using library::Path;
using library::testing::write_text;

constexpr std::string_view kSession = "5e55105e55105e55105e55105e551050";
constexpr std::string_view kNextSession = "0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e";
constexpr std::string_view kEditSession = "ed17ed17ed17ed17ed17ed17ed17ed17";
constexpr std::string_view kAuthor = "Ann Example";
constexpr std::string_view kBinned = "t1-1700000000000";

std::string pretty(const json::Value& value) { return json::to_json_pretty(value); }

json::Value guide_document(std::string_view id, std::string_view title) {
    return library::testing::valid_guide(id, R"({"title": ")" + std::string(title) + R"("})");
}

// A step, showing a picture unless `media_id` is empty.
json::Value step_document(std::string_view id, std::string_view media_id = {}, std::string_view text = "Click OK") {
    const std::string media = media_id.empty() ? "null"
                                               : R"({"id": ")" + std::string(media_id) +
                                                     R"(", "width": 4, "height": 3, "scale": 1, "captureRect": null})";
    return library::testing::valid_step(id,
                                        R"({"actionText": ")" + std::string(text) + R"(", "media": )" + media + "}");
}

enum class Cut { none, quit, kill };

// What forcing to the disk does once writes are closed; otherwise nothing
// here: a kill loses nothing the disk was not yet given, and the cases run
// faster without waiting for the disk.
std::expected<void, library::IoError> synced() {
    if (library::file_writes_closed())
        return std::unexpected(library::IoError(library::IoErrorKind::other, std::string(library::kWritesClosedText)));
    return {};
}

class UnsyncedFile final : public library::WritableFile {
public:
    explicit UnsyncedFile(std::unique_ptr<library::WritableFile> inner) : inner_(std::move(inner)) {}
    std::expected<std::size_t, library::IoError> write_some(std::span<const std::byte> bytes) override {
        return inner_->write_some(bytes);
    }
    std::expected<void, library::IoError> seek(std::uint64_t offset) override { return inner_->seek(offset); }
    std::expected<void, library::IoError> sync() override { return synced(); }
    std::expected<void, library::IoError> close() override { return inner_->close(); }

private:
    std::unique_ptr<library::WritableFile> inner_;
};

// The real file system, with the steps that change something counted and
// one of them cut: the quit closes file writes just before it, the kill
// ends the process there. A folder's removal is taken entry by entry, so a
// kill can land part-way through one.
class CuttingFileSystem final : public library::FileSystem {
public:
    CuttingFileSystem(Cut cut, int at) : cut_(cut), at_(at) {}

    // The steps a cut may come before: for a kill, those that change
    // something; for the quit, folder syncs too (a sync left running after
    // a commit must not hold its answer back).
    [[nodiscard]] int steps(Cut cut) const { return cut == Cut::kill ? changes_.load() : steps_.load(); }

    // Runs before each folder sync: a disk that takes its time.
    std::function<void(const Path& folder)> before_sync;

    std::expected<library::FileMetadata, library::IoError> metadata(const Path& p) override {
        return real().metadata(p);
    }
    std::expected<library::FileMetadata, library::IoError> symlink_metadata(const Path& p) override {
        return real().symlink_metadata(p);
    }
    std::expected<std::string, library::IoError> read_file(const Path& p, std::uint64_t limit) override {
        return real().read_file(p, limit);
    }
    std::expected<library::HeldContent, library::IoError> read_and_hold(const Path& p, std::uint64_t limit) override {
        return real().read_and_hold(p, limit);
    }
    std::expected<std::unique_ptr<library::WritableFile>, library::IoError> create_new(
        const Path& p, library::FileAccess access = library::FileAccess::everyone) override {
        step();
        auto file = real().create_new(p, access);
        if (!file) return std::unexpected(file.error());
        return std::make_unique<UnsyncedFile>(std::move(*file));
    }
    std::expected<std::unique_ptr<library::WritableFile>, library::IoError> create_or_truncate(const Path& p) override {
        step();
        auto file = real().create_or_truncate(p);
        if (!file) return std::unexpected(file.error());
        return std::make_unique<UnsyncedFile>(std::move(*file));
    }
    std::expected<void, library::IoError> sync_folder(const Path& folder) override {
        if (before_sync) before_sync(folder);
        step(Step::sync);
        return synced();
    }
    std::expected<void, library::IoError> rename_replace(const Path& from, const Path& to) override {
        step();
        return real().rename_replace(from, to);
    }
    std::expected<void, library::IoError> rename_no_replace(const Path& from, const Path& to) override {
        step();
        return real().rename_no_replace(from, to);
    }
    std::expected<void, library::IoError> hard_link(const Path& from, const Path& to) override {
        step();
        return real().hard_link(from, to);
    }
    std::expected<void, library::IoError> create_folder(const Path& p) override {
        step();
        return real().create_folder(p);
    }
    std::expected<void, library::IoError> create_folder_all(const Path& p) override {
        step();
        return real().create_folder_all(p);
    }
    std::expected<void, library::IoError> remove_file(const Path& p) override {
        step();
        return real().remove_file(p);
    }
    std::expected<void, library::IoError> remove_folder_all(const Path& folder) override {
        const auto kind = real().symlink_metadata(folder);
        if (kind && kind->kind == library::FileKind::folder) {
            if (auto listing = real().list_folder(folder)) {
                for (const auto& entry : *listing) {
                    if (!entry) continue;
                    const Path path = folder / entry->name;
                    if (entry->kind == library::FileKind::folder) {
                        if (auto removed = remove_folder_all(path); !removed) return removed;
                    } else if (auto removed = remove_file(path); !removed) {
                        return removed;
                    }
                }
            }
        }
        step();
        return real().remove_folder_all(folder);
    }
    std::expected<library::FolderListing, library::IoError> list_folder(const Path& p) override {
        return real().list_folder(p);
    }
    std::expected<void, library::IoError> copy_file(const Path& from, const Path& to) override {
        step();
        return real().copy_file(from, to);
    }
    std::expected<Path, library::IoError> canonical(const Path& p) override { return real().canonical(p); }

private:
    // Not the default file system: this one is installed as that.
    static library::FileSystem& real() {
        static library::PosixFileSystem posix;
        return posix;
    }

    enum class Step { change, sync };

    void step(Step kind = Step::change) {
        const int step = ++steps_;
        const int change = kind == Step::change ? ++changes_ : 0;
        if (cut_ == Cut::kill && change == at_) ::kill(::getpid(), SIGKILL);
        if (cut_ == Cut::quit && step == at_) library::close_file_writes();
    }

    Cut cut_;
    int at_;
    std::atomic<int> steps_{0};
    std::atomic<int> changes_{0};
};

// Runs `work` with `fs` as the file system of the library commands and the
// default one; answers what it answers.
template <class Work>
auto through(library::FileSystem& fs, library::FileSystem*& commands_fs, Work work) {
    library::FileSystem* const own = commands_fs;
    const library::ScopedDefaultFileSystem installed(fs);
    commands_fs = &fs;
    auto answer = work();
    commands_fs = own;
    return answer;
}

// Two libraries with the smallest guides that show every command: "lib1"
// (the recorder's) holds g1, with a picture, a version, a delete note, a
// draft, a comment and side files, and a guide in its bin; "lib2" is empty.
// A recording session waits to be finalised, and a package to be imported.
class World {
public:
    explicit World(const Path& package) : package_(package) {
        write_text(lib1() / ".zuvrak-library.json", R"({"formatVersion": 1, "id": "lib1", "name": "Pavix"})");
        stdfs::create_directories(lib2() / "guides");
        const library::LibraryRegistry registry{.file = app_data() / "libraries.json",
                                                .default_id = "lib1",
                                                .entries = {{"lib1", "Pavix", lib1()}, {"lib2", "Other", lib2()}}};
        write_text(registry.file, library::library_registry_json(registry));

        const Path g1 = lib1() / "guides" / "g1";
        write_text(g1 / "guide.json", pretty(guide_document("g1", "Printer")));
        write_text(g1 / "steps" / "s1.json", pretty(step_document("s1", "m1")));
        write_text(g1 / "steps" / "s2.json", pretty(step_document("s2")));
        write_text(g1 / "media" / "m1.webp", picture());
        const Path version = g1 / "versions" / "v1";
        write_text(version / "version.json",
                   R"({"id":"v1","createdAt":"2024-03-01T09:00:00.000Z","note":"","createdBy":"Ann","stepCount":1})");
        write_text(version / "guide.json", pretty(guide_document("g1", "Then")));
        write_text(version / "steps" / "s1.json", pretty(step_document("s1", "m1", "Then")));
        write_text(g1 / "deleted" / "s1.json", R"({"by":"Bob","session":"b0b0","at":"2024-03-01T09:00:00.000Z"})");
        json::Value draft = json::Object{{"at", "2024-03-01T09:00:00.000Z"},
                                         {"by", "Ann"},
                                         {"guide", guide_document("g1", "Draft")},
                                         {"id", "d1"},
                                         {"steps", json::Array{step_document("s3")}}};
        write_text(g1 / "drafts" / "d1.json", pretty(draft));
        write_text(g1 / "comments" / "c1.json", R"({"text":"Looks good"})");
        write_text(g1 / "password-lock.json", R"({"locked":{"by":"Ann","at":""}})");
        write_text(g1 / "history.json", "[]");

        const Path binned = lib1() / ".trash" / std::string(kBinned);
        write_text(binned / "guide.json", pretty(guide_document("t1", "Binned")));
        write_text(binned / "steps" / "x.json", pretty(step_document("x")));
        // Binned now: no listing of the bin ages it out.
        const json::Value record = json::Object{{"deletedAt", library::timestamp_of(std::chrono::system_clock::now())},
                                                {"formatVersion", 1},
                                                {"guideId", "t1"},
                                                {"title", "Binned"},
                                                {"trashId", std::string(kBinned)}};
        write_text(binned / "trashed.json", pretty(record));

        const Path session = app_data() / "recordings" / "s1";
        write_text(session / "session.json", R"({"author": "Ann", "sessionId": "s1", "title": "T"})");
        write_text(session / "steps" / "capture-1.json", pretty(step_document("c1", "p1")));
        write_text(session / "media" / "p1.webp", picture());
        stdfs::create_directories(session / "events");

        recorder_.user = user_.cell;
        user_.cell->record = UserRecord{.display_name = std::string(kAuthor), .app_data_folder = app_data()};
        recorder_.core->inner.library_folder = lib1();
        service_ = make_library_service(recorder_);
    }

    // The list of libraries loaded, as long before any command in the
    // application; answers the world.
    World& loaded() {
        CuttingFileSystem fs(Cut::none, 0);
        EXPECT_TRUE(through(fs, service_.fs, [&] { return library_root_for_id(service_, "lib1"); }));
        return *this;
    }

    [[nodiscard]] Path app_data() const { return root_ / "appdata"; }
    [[nodiscard]] Path lib1() const { return root_ / "Guides"; }
    [[nodiscard]] Path lib2() const { return root_ / "Other"; }

    static const std::string& picture() {
        static const std::string bytes = *library::webp_encode(
            library::RgbaPicture{.width = 4, .height = 3, .pixels = std::vector<std::uint8_t>(48, 200)},
            library::kStoredPictureQuality);
        return bytes;
    }

    library::testing::TempFolder root_;
    User user_;
    RecorderService recorder_;
    LibraryService service_;
    library::LockService locks_{std::string(kSession)};
    Path package_;
};

// What the user sees of a library, and what stays in it: every entry below
// it by path, each file with its content; the clean-up's own leftovers
// (names beginning with a point, temporary files) left out, and what each
// run makes afresh (ids, times) masked.
// Whether `text` at `at` matches `shape`, where '9' stands for a digit.
bool shaped(std::string_view text, std::size_t at, std::string_view shape) {
    if (text.size() - at < shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = text[at + i];
        if (shape[i] == '9' ? (c < '0' || c > '9') : c != shape[i]) return false;
    }
    return true;
}

std::string masked(std::string_view text) {
    const auto is_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (shaped(text, i, "9999-99-99T99:99:99")) {
            std::size_t end = i + 19;
            if (end < text.size() && text[end] == '.') {
                ++end;
                while (end < text.size() && is_digit(text[end])) ++end;
            }
            if (end < text.size() && text[end] == 'Z') {
                out += "<time>";
                i = end + 1;
                continue;
            }
        }
        if (shaped(text, i, "99/99/9999 99:99")) {
            out += "<local time>";
            i += shaped(text, i + 16, " UTC") ? 20 : 16;
            continue;
        }
        if (text[i] == '-' && shaped(text, i + 1, "9999999999999") &&
            (i + 14 == text.size() || !is_digit(text[i + 14]))) {
            out += "-<ms>";
            i += 14;
            continue;
        }
        if (is_hex(text[i]) && (i == 0 || !is_hex(text[i - 1]))) {
            std::size_t end = i;
            while (end < text.size() && is_hex(text[end])) ++end;
            if (end - i == 32) {
                out += "<id>";
                i = end;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

bool shown(const std::string& name) {
    if (name == ".trash" || name == ".lock" || name == ".zuvrak-library.json") return true;
    return !name.starts_with('.') && !library::is_tmp_file_name(name);
}

std::vector<std::string> view_of(const Path& library, const std::string& label) {
    std::vector<std::string> lines;
    for (auto it = stdfs::recursive_directory_iterator(library); it != stdfs::recursive_directory_iterator(); ++it) {
        if (!shown(it->path().filename().string())) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string path = masked(label + "/" + stdfs::relative(it->path(), library).string());
        lines.push_back(it->is_directory() ? path + "/"
                                           : path + " = " + masked(library::testing::read_text(it->path())));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

using View = std::vector<std::string>;

// The next start: both libraries listed (each cleaned first) by a run of the
// same user on the same PC, then both seen.
View next_start(World& world) {
    const library::LockService next(std::string{kNextSession});
    CuttingFileSystem fs(Cut::none, 0);
    for (const char* library_id : {"lib1", "lib2"}) {
        const auto listed =
            through(fs, world.service_.fs, [&] { return list_guides_work(world.service_, library_id, &next); });
        EXPECT_TRUE(listed) << library_id << ": " << listed.error().message;
    }
    View view = view_of(world.lib1(), "lib1");
    const View other = view_of(world.lib2(), "lib2");
    view.insert(view.end(), other.begin(), other.end());
    return view;
}

// The edit made between the cut and the next start (by another run unless
// told): a step saved into g1 of "lib1", when it is still there. True when
// it was saved.
bool edit_the_guide(World& world, const library::LockService* by = nullptr) {
    const library::LockService other(std::string{kEditSession});
    CuttingFileSystem fs(Cut::none, 0);
    return through(fs, world.service_.fs,
                   [&] {
                       return save_step_work(world.service_, by != nullptr ? *by : other, "lib1", "g1",
                                             step_document("e1", {}, "Edited since"));
                   })
        .has_value();
}

// The edit as the view shows it.
bool shows_the_edit(const View& view) {
    return std::any_of(view.begin(), view.end(),
                       [](const std::string& line) { return line.starts_with("lib1/guides/g1/steps/e1.json = "); });
}

// One command, as its work function runs it; true when it answers success.
struct Command {
    const char* name;
    std::function<bool(World&)> run;
    // A state besides "before" that a cut may leave and a failure answer:
    // the restore's version of the guide saved before it.
    std::function<void(World&)> also_before = nullptr;
    // An edit of the original after the command answered it done may still
    // undo it: a move whose original changed before the next start keeps
    // the original, with the change, where it was.
    bool undone_by_an_edit = false;
};

std::vector<Command> commands() {
    const json::Value merged = guide_document("m9", "Merged");
    return {
        {"restore a version",
         [](World& w) {
             return restore_version_work(w.service_, *w.user_.cell, w.locks_, "lib1", "g1", "v1").has_value();
         },
         [](World& w) {
             ASSERT_TRUE(library::save_version(w.lib1(), "g1", "Before restoring 01/03/2024 09:00", kAuthor));
         }},
        {"move to another library",
         [](World& w) { return move_guide(w.service_, w.locks_, "lib1", "g1", "lib2").has_value(); }, nullptr, true},
        {"copy to another library", [](World& w) { return copy_guide(w.service_, "lib1", "g1", "lib2").has_value(); }},
        {"duplicate", [](World& w) { return duplicate_guide_work(w.service_, "lib1", "g1", "Copy").has_value(); }},
        {"draft to a guide",
         [](World& w) { return draft_to_copy(w.service_, &w.locks_, "lib1", "g1", "d1", "Drafted").has_value(); }},
        {"merge from parts",
         [merged](World& w) {
             return create_guide_from_parts(w.service_, "lib2", merged, {step_document("n1", "n1")},
                                            {MediaFrom{"lib1", "g1", "m1", "n1"}})
                 .has_value();
         }},
        {"create", [](World& w) { return create_guide(w.service_, *w.user_.cell, "lib1", "New").has_value(); }},
        {"delete a step",
         [](World& w) {
             return delete_step_work(w.service_, *w.user_.cell, w.locks_, "lib1", "g1", "s2").has_value();
         }},
        {"save a version",
         [](World& w) { return save_version_work(w.service_, *w.user_.cell, "lib1", "g1", "Kept").has_value(); }},
        {"move to the bin",
         [](World& w) { return trash_guide_work(w.service_, w.locks_, std::nullopt, "lib1", "g1").has_value(); }},
        {"restore from the bin", [](World& w) { return restore_guide_work(w.service_, "lib1", kBinned).has_value(); }},
        {"delete from the bin", [](World& w) { return delete_trashed_work(w.service_, "lib1", kBinned).has_value(); }},
        {"empty the bin", [](World& w) { return empty_trash_work(w.service_, "lib1").has_value(); }},
        {"import a package",
         [](World& w) { return import_package_work(w.service_, "lib2", w.package_.string()).has_value(); }},
        {"finalise a recording",
         [](World& w) {
             return finalize_recording_into_library(w.recorder_, w.service_, "s1", library::testing::valid_guide("f1"),
                                                    "lib1")
                 .has_value();
         }},
    };
}

// Runs the command cut by the quit before step `at`, in this process (file
// writes open again afterwards); answers its answer (true: success). The
// file system is kept by `kept`: a folder sync given up at the quit may
// still reach it.
bool run_quit(World& world, const Command& command, int at, std::vector<std::unique_ptr<CuttingFileSystem>>& kept) {
    CuttingFileSystem& fs = *kept.emplace_back(std::make_unique<CuttingFileSystem>(Cut::quit, at));
    const bool answered = through(fs, world.service_.fs, [&] { return command.run(world); });
    library::reopen_file_writes_for_testing();
    return answered;
}

// Starts the command in a child process that is killed before step `at`.
pid_t start_killed(World& world, const Command& command, int at) {
    const pid_t child = ::fork();
    if (child == 0) {
        CuttingFileSystem fs(Cut::kill, at);
        (void)through(fs, world.service_.fs, [&] { return command.run(world); });
        std::_Exit(0);
    }
    return child;
}

// Whether the child was killed (rather than ending otherwise). A child that
// has not ended after a bound no command comes near is killed here and
// counts as one that was not.
bool was_killed(pid_t child) {
    if (child <= 0) return false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == 0) {
        ADD_FAILURE() << "the child " << child << " did not end";
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return false;
    }
    return ended == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Waits until this process runs no thread but this one: a child forked
// while another thread runs may find a lock held for ever (the sanitizer's
// allocator's among them) and never come to its step. Only the folder
// syncs' threads run here, each ending as soon as it has no more work.
void wait_until_alone() {
    const auto threads = [] {
        std::error_code ec;
        const auto tasks = std::filesystem::directory_iterator("/proc/self/task", ec);
        return ec ? 0 : std::distance(tasks, std::filesystem::directory_iterator());
    };
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (threads() != 1 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(threads(), 1) << "threads still run beside the test";
}

class CutShortTest : public ::testing::Test {
protected:
    CutShortTest() {
        desktop_.set_environment("COMPUTERNAME", "DESK-7");
        desktop_.set_environment("USERNAME", "ann");
    }

    static void SetUpTestSuite() {
        reset_organisation_policy_for_testing();
        library::set_folder_sync_idle_for_testing(std::chrono::milliseconds(0));
        package_folder_ = new library::testing::TempFolder;
        World source(Path{});
        ASSERT_TRUE(library::export_guide_package(source.lib1(), "g1", package(), true));
    }
    static void TearDownTestSuite() {
        delete package_folder_;
        reset_organisation_policy_for_testing();
        library::set_folder_sync_idle_for_testing(std::chrono::seconds(1));
    }
    static Path package() { return *package_folder_ / "g1.zuvpavix"; }

    // Cuts each command before each of its steps in turn, then another run
    // edits the guide; the next start must find the libraries as before the
    // command or as after it, each with the edit, and a command the quit cut
    // short must have answered as it left them.
    static void cut_every_command(Cut cut) {
        // Kept for the whole table: a folder sync given up at a quit may
        // still reach its file system after its command's turn.
        std::vector<std::unique_ptr<CuttingFileSystem>> kept;
        for (const Command& command : commands()) {
            SCOPED_TRACE(command.name);
            World untouched(package());
            EXPECT_TRUE(edit_the_guide(untouched));
            const View before = next_start(untouched);

            World whole(package());
            whole.loaded();
            CuttingFileSystem counting(Cut::none, 0);
            ASSERT_TRUE(through(counting, whole.service_.fs, [&] { return command.run(whole); }));
            (void)edit_the_guide(whole);
            const View after = next_start(whole);
            ASSERT_NE(before, after);

            std::vector<View> failed = {before};
            if (command.also_before) {
                World saved(package());
                command.also_before(saved);
                EXPECT_TRUE(edit_the_guide(saved));
                failed.push_back(next_start(saved));
            }
            // One world for each step; the killed ones all run at once.
            const int steps = counting.steps(cut);
            std::vector<std::unique_ptr<World>> worlds;
            std::vector<std::optional<bool>> answers(steps);
            std::vector<pid_t> children;
            for (int at = 1; at <= steps; ++at) {
                World& world = *worlds.emplace_back(std::make_unique<World>(package()));
                world.loaded();
                if (cut == Cut::quit) answers[at - 1] = run_quit(world, command, at, kept);
            }
            if (cut == Cut::kill) {
                wait_until_alone();
                for (int at = 1; at <= steps; ++at) children.push_back(start_killed(*worlds[at - 1], command, at));
            }
            for (const pid_t child : children) EXPECT_TRUE(was_killed(child));
            for (int at = 1; at <= steps; ++at) {
                SCOPED_TRACE(::testing::Message() << "before step " << at << " of " << steps);
                const bool edited = edit_the_guide(*worlds[at - 1]);
                const View seen = next_start(*worlds[at - 1]);
                const bool was_after = seen == after;
                const bool was_before = std::find(failed.begin(), failed.end(), seen) != failed.end();
                EXPECT_TRUE(was_after || was_before) << ::testing::PrintToString(seen);
                if (edited) EXPECT_TRUE(shows_the_edit(seen)) << "the edit made since is kept";
                if (answers[at - 1] && !(command.undone_by_an_edit && edited && was_before)) {
                    EXPECT_EQ(*answers[at - 1], was_after) << "the answer says what was left";
                }
            }
        }
        // No sync given up at a quit is left to reach what `kept` holds.
        wait_until_alone();
    }

    static inline library::testing::TempFolder* package_folder_ = nullptr;
    win32::sim::Desktop desktop_;
};

TEST_F(CutShortTest, EveryCommandCutByTheQuitLeavesEveryGuideWholeAndAnswersAsItLeftThem) {
    cut_every_command(Cut::quit);
}

TEST_F(CutShortTest, EveryCommandKilledAtAnyStepLeavesEveryGuideWholeAtTheNextStart) { cut_every_command(Cut::kill); }

// A create whose folder is synced after its rename, on a disk so slow that
// the sync outlasts the quit: once writes close the create answers, done.
TEST_F(CutShortTest, ACreateWhoseFolderSyncOutlastsTheQuitIsAnswered) {
    World world(package());
    world.loaded();
    wait_until_alone();
    const pid_t child = ::fork();
    if (child == 0) {
        static std::atomic<bool> waiting{false};
        static CuttingFileSystem fs(Cut::none, 0);  // the sync outlives this function
        fs.before_sync = [slow = world.lib1() / "guides"](const Path& folder) {
            if (folder != slow) return;
            waiting = true;
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));  // never ends
        };
        world.service_.fs = &fs;
        auto answer = std::async(std::launch::async,
                                 [&] { return create_guide(world.service_, *world.user_.cell, "lib1", "New"); });
        while (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        library::close_file_writes();
        // A bound no quit comes near: an answer comes at once or never.
        if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) std::_Exit(3);
        std::_Exit(answer.get().has_value() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no answer";
    const auto listed = list_guides_work(world.service_, "lib1");
    ASSERT_TRUE(listed);
    EXPECT_NE(listed->find(R"("title":"New")"), std::string::npos) << *listed;
}

// A restore cut by the quit before each of its steps, then the guide edited
// by this run once the restore answered (its editor holds the lock), or by
// another PC that took the lock over: the next start finds every edit, on
// the guide as it was before the restore or as the restore left it.
TEST_F(CutShortTest, ARestoreCutAtAnyStepThenEditedKeepsEveryEdit) {
    const Command restore = commands().front();
    ASSERT_EQ(std::string_view(restore.name), "restore a version");
    World untouched(package());
    EXPECT_TRUE(edit_the_guide(untouched));
    World saved(package());
    restore.also_before(saved);
    EXPECT_TRUE(edit_the_guide(saved));
    World whole(package());
    whole.loaded();
    CuttingFileSystem counting(Cut::none, 0);
    ASSERT_TRUE(through(counting, whole.service_.fs, [&] { return restore.run(whole); }));
    EXPECT_TRUE(edit_the_guide(whole));
    const std::vector<View> whole_states = {next_start(untouched), next_start(saved), next_start(whole)};

    std::vector<std::unique_ptr<CuttingFileSystem>> kept;
    const int steps = counting.steps(Cut::quit);
    for (const bool by_this_run : {true, false}) {
        for (int at = 1; at <= steps; ++at) {
            SCOPED_TRACE(::testing::Message() << (by_this_run ? "edited by this run" : "edited by another PC")
                                              << ", cut before step " << at << " of " << steps);
            World world(package());
            world.loaded();
            ASSERT_TRUE(open_guide_for_editing(world.service_, *world.user_.cell, world.locks_, "lib1", "g1", false));
            (void)run_quit(world, restore, at, kept);
            library::LockService other(std::string{kEditSession});
            library::LockService& editor = by_this_run ? world.locks_ : other;
            if (!by_this_run) {
                desktop_.set_environment("COMPUTERNAME", "LAPTOP-7");
                EXPECT_TRUE(open_guide_for_editing(world.service_, *world.user_.cell, other, "lib1", "g1", true));
                desktop_.set_environment("COMPUTERNAME", "DESK-7");
            }
            EXPECT_TRUE(edit_the_guide(world, &editor));
            EXPECT_TRUE(library::release_edit_lock(world.lib1(), "g1", editor.session()));
            const View seen = next_start(world);
            EXPECT_TRUE(std::find(whole_states.begin(), whole_states.end(), seen) != whole_states.end())
                << ::testing::PrintToString(seen);
            EXPECT_TRUE(shows_the_edit(seen));
        }
    }
    wait_until_alone();
}

// A burn-in cut by the quit or a kill before each of its steps: at the next
// start every step shows the blurred picture and no unblurred original is
// left, or, cut before it recorded its new pictures, every step still shows
// the original and nothing is left to finish.
TEST_F(CutShortTest, ABurnInCutShortLeavesNoOriginalOnceItsBlurredPictureIsInPlace) {
    const Command burn_in{"apply blur permanently", [](World& w) {
                              return apply_redactions_work(w.service_, w.locks_, "lib1", "g1", {}).has_value();
                          }};
    const auto blurred_world = [] {
        auto world = std::make_unique<World>(package());
        world->loaded();
        json::Value step = step_document("s1", "m1");
        step.as_object()->insert_or_assign("redactions",
                                           json::Array{json::Object{{"x", 0}, {"y", 0}, {"w", 50}, {"h", 50}}});
        write_text(world->lib1() / "guides" / "g1" / "steps" / "s1.json", pretty(step));
        return world;
    };
    const auto picture_of = [](const Path& step) {
        const json::Value document = library::testing::parse_file(step);
        const std::string* id = document["media"]["id"].as_string();
        return id != nullptr ? *id : std::string();
    };
    std::unique_ptr<World> whole = blurred_world();
    CuttingFileSystem counting(Cut::none, 0);
    ASSERT_TRUE(through(counting, whole->service_.fs, [&] { return burn_in.run(*whole); }));

    std::vector<std::unique_ptr<CuttingFileSystem>> kept;
    for (const Cut cut : {Cut::quit, Cut::kill}) {
        const int steps = counting.steps(cut);
        std::vector<std::unique_ptr<World>> worlds;
        for (int at = 1; at <= steps; ++at) {
            World& world = *worlds.emplace_back(blurred_world());
            if (cut == Cut::quit) (void)run_quit(world, burn_in, at, kept);
        }
        if (cut == Cut::kill) {
            wait_until_alone();
            std::vector<pid_t> children;
            for (int at = 1; at <= steps; ++at) children.push_back(start_killed(*worlds[at - 1], burn_in, at));
            for (const pid_t child : children) EXPECT_TRUE(was_killed(child));
        }
        for (int at = 1; at <= steps; ++at) {
            SCOPED_TRACE(::testing::Message()
                         << (cut == Cut::quit ? "the quit" : "a kill") << " before step " << at << " of " << steps);
            World& world = *worlds[at - 1];
            (void)next_start(world);
            const Path guide = world.lib1() / "guides" / "g1";
            const std::string shown = picture_of(guide / "steps" / "s1.json");
            EXPECT_EQ(picture_of(guide / "versions" / "v1" / "steps" / "s1.json"), shown);
            EXPECT_TRUE(library::read_blur_record(guide).pending.empty());
            EXPECT_FALSE(stdfs::exists(guide / ".burn-in.json"));
            EXPECT_EQ(stdfs::exists(guide / "media" / "m1.webp"), shown == "m1") << shown;
        }
    }
    wait_until_alone();
}

}  // namespace
}  // namespace pavix::app
