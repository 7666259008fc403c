#include "pavix/library/locks/edit_lock.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "pavix/library/fs/faulty_file_system.h"
#include "support/fault_steps.h"
#include "support/hooked_file_system.h"
#include "support/library_files.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::make_guide;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;
namespace stdfs = std::filesystem;

using testing::kMine;
using testing::kTheirs;

const EditLock kTheirLock{
    .name = "Ann", .pc = "PC-7", .session = std::string(kTheirs), .counter = 5, .since = "2024-05-01T09:30:00.250Z"};

class EditLockTest : public ::testing::Test {
protected:
    void write_lock(std::string_view text) { write_text(lock_file_, text); }
    void write_lock(const EditLock& lock) { write_text(lock_file_, edit_lock_json(lock)); }

    TempFolder root_;
    Path guide_ = make_guide(root_.path(), "g1");
    Path lock_file_ = guide_ / ".lock";
    FaultyFileSystem fs_;
    LockOwner me_{.name = "Me", .pc = "MY-PC", .session = std::string(kMine)};
};

TEST_F(EditLockTest, WritesSevenLinesInFieldOrderWithoutAFinalLineBreak) {
    const EditLock lock{
        .name = "A", .pc = "B", .session = std::string(kMine), .counter = 0, .since = "2024-05-01T09:30:00.250Z"};
    ASSERT_TRUE(write_edit_lock(lock_file_, lock, fs_));
    EXPECT_EQ(read_text(lock_file_),
              "{\n"
              "  \"name\": \"A\",\n"
              "  \"pc\": \"B\",\n"
              "  \"session\": \"0123456789abcdef0123456789abcdef\",\n"
              "  \"counter\": 0,\n"
              "  \"since\": \"2024-05-01T09:30:00.250Z\"\n"
              "}");
    EXPECT_EQ(testing::names_in(guide_), (std::vector<std::string>{".lock", "guide.json"}));  // no temporary left
}

TEST_F(EditLockTest, ReadsOnlyWellFormedLocks) {
    const std::string valid = edit_lock_json(kTheirLock);
    struct Case {
        std::string name;
        std::string text;
        bool is_lock;
    };
    const Case cases[] = {
        {"as written", valid, true},
        {"white space around", " \r\n\t" + valid + "\n\n", true},
        {"members in another order", R"({"since":"s","counter":5,"session":"x","pc":"p","name":"n"})", true},
        {"an extra member of any kind", R"({"name":"n","pc":"p","session":"x","counter":5,"since":"s","note":[1,{}]})",
         true},
        {"the array form", R"(["n","p","x",5,"s"])", true},
        {"an array of four", R"(["n","p","x",5])", false},
        {"an array of six", R"(["n","p","x",5,"s",1])", false},
        {"a member twice", R"({"name":"n","pc":"p","session":"x","counter":5,"since":"s","pc":"q"})", false},
        {"a member missing", R"({"name":"n","pc":"p","session":"x","counter":5})", false},
        {"counter -1", R"({"name":"n","pc":"p","session":"x","counter":-1,"since":"s"})", false},
        {"counter 1.5", R"({"name":"n","pc":"p","session":"x","counter":1.5,"since":"s"})", false},
        {"counter as text", R"({"name":"n","pc":"p","session":"x","counter":"5","since":"s"})", false},
        {"counter 2^64 - 1", R"({"name":"n","pc":"p","session":"x","counter":18446744073709551615,"since":"s"})", true},
        {"name null", R"({"name":null,"pc":"p","session":"x","counter":5,"since":"s"})", false},
        {"text after the brace", valid + "x", false},
        {"a second value", valid + "{}", false},
        {"a byte-order mark", "\xEF\xBB\xBF" + valid, false},
        {"empty", "", false},
        {"cut short", valid.substr(0, valid.size() - 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_lock(c.text);
        const LockFileReading reading = read_edit_lock(lock_file_, fs_);
        EXPECT_EQ(reading.state, c.is_lock ? LockFileReading::State::held : LockFileReading::State::none);
    }
    write_lock(valid);
    EXPECT_EQ(read_edit_lock(lock_file_, fs_).lock, kTheirLock);
}

TEST_F(EditLockTest, AFileOfExactly64KiBIsReadAndOneByteMoreIsNoLock) {
    std::string text = edit_lock_json(kTheirLock);
    text.append(kEditLockFileLimit - text.size(), ' ');
    write_lock(text);
    EXPECT_EQ(read_edit_lock(lock_file_, fs_).state, LockFileReading::State::held);

    write_lock(text + " ");
    EXPECT_EQ(read_edit_lock(lock_file_, fs_).state, LockFileReading::State::none);
    EXPECT_EQ(fs_.calls(FsOp::read), 1);  // the oversized file is never opened
    EXPECT_EQ(session_holds_lock(root_.path(), "g1", kMine, fs_), true);
    auto acquired = acquire_edit_lock(root_.path(), "g1", me_, TakeOver::no, fs_);
    ASSERT_TRUE(acquired);
    EXPECT_EQ(std::get<Acquired>(*acquired).lock.session, kMine);
    EXPECT_EQ(read_edit_lock(lock_file_, fs_).lock.session, kMine);
}

// A lock that is there but cannot be read may belong to anyone: it is never
// taken for a free guide.
TEST_F(EditLockTest, ALockFileThatCannotBeReadCountsAsHeldBySomeoneElse) {
    write_lock(kTheirLock);
    for (const FsOp op : {FsOp::metadata, FsOp::read}) {
        SCOPED_TRACE(static_cast<int>(op));
        // Through the guide id, resolve_guide_folder asks for guide.json's
        // metadata first.
        const auto fail_lock_file = [&](bool resolved_first = true) {
            fs_.clear_faults();
            fs_.fail_nth(op, op == FsOp::metadata && resolved_first ? 2 : 1, IoError::from_os(EACCES));
        };
        fail_lock_file(false);
        const LockFileReading reading = read_edit_lock(lock_file_, fs_);
        fs_.clear_faults();
        EXPECT_EQ(reading.state, LockFileReading::State::unreadable);
        ASSERT_TRUE(reading.error);
        EXPECT_EQ(reading.error->kind(), IoErrorKind::permission_denied);

        fail_lock_file();
        EXPECT_EQ(session_holds_lock(root_.path(), "g1", kMine, fs_), false);
        fail_lock_file();
        auto holder = read_guide_lock(root_.path(), "g1", fs_);
        ASSERT_TRUE(holder);
        ASSERT_TRUE(*holder);
        EXPECT_EQ((*holder)->name, "Someone else");
        fail_lock_file();
        auto acquired = acquire_edit_lock(root_.path(), "g1", me_, TakeOver::no, fs_);
        ASSERT_TRUE(acquired);
        EXPECT_EQ(std::get<HeldByOther>(*acquired).lock.name, "Someone else");
        fail_lock_file();
        EXPECT_TRUE(release_edit_lock(root_.path(), "g1", kTheirs, fs_));
        fs_.clear_faults();
        EXPECT_EQ(read_edit_lock(lock_file_, fs_).lock, kTheirLock);  // untouched throughout
    }

    // Not found is the one failure that means "no lock".
    stdfs::remove(lock_file_);
    EXPECT_EQ(read_edit_lock(lock_file_, fs_).state, LockFileReading::State::none);
    EXPECT_EQ(session_holds_lock(root_.path(), "g1", kMine, fs_), true);
}

TEST_F(EditLockTest, AcquireTakeOverAndReleaseMatrix) {
    enum class Before { none, mine, theirs, damaged };
    const EditLock my_old_lock{.name = "Me then",
                               .pc = "OLD-PC",
                               .session = std::string(kMine),
                               .counter = 9,
                               .since = "2023-01-01T00:00:00.000Z"};
    struct Case {
        Before before;
        TakeOver take_over;
        bool acquired;
        std::optional<EditLock> answered;  // nothing: a new lock for me
    };
    const Case cases[] = {
        {Before::none, TakeOver::no, true, std::nullopt},    {Before::none, TakeOver::yes, true, std::nullopt},
        {Before::mine, TakeOver::no, true, my_old_lock},     {Before::mine, TakeOver::yes, true, my_old_lock},
        {Before::theirs, TakeOver::no, false, kTheirLock},   {Before::theirs, TakeOver::yes, true, std::nullopt},
        {Before::damaged, TakeOver::no, true, std::nullopt}, {Before::damaged, TakeOver::yes, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << static_cast<int>(c.before) << " take over " << (c.take_over == TakeOver::yes));
        stdfs::remove(lock_file_);
        if (c.before == Before::mine) write_lock(my_old_lock);
        if (c.before == Before::theirs) write_lock(kTheirLock);
        if (c.before == Before::damaged) write_lock("{\"name\":");
        const std::string file_before = stdfs::exists(lock_file_) ? read_text(lock_file_) : "";
        const int creates_before = fs_.calls(FsOp::create);

        auto outcome = acquire_edit_lock(root_.path(), "g1", me_, c.take_over, fs_);
        ASSERT_TRUE(outcome) << outcome.error().message();
        ASSERT_EQ(std::holds_alternative<Acquired>(*outcome), c.acquired);
        const EditLock& answered =
            c.acquired ? std::get<Acquired>(*outcome).lock : std::get<HeldByOther>(*outcome).lock;
        if (c.answered) {
            EXPECT_EQ(answered, *c.answered);
            EXPECT_EQ(read_text(lock_file_), file_before);  // nothing written
            EXPECT_EQ(fs_.calls(FsOp::create), creates_before);
        } else {
            EXPECT_EQ(answered.name, "Me");
            EXPECT_EQ(answered.pc, "MY-PC");
            EXPECT_EQ(answered.session, kMine);
            EXPECT_EQ(answered.counter, 0u);
            EXPECT_EQ(answered.since.size(), 24u);
            EXPECT_EQ(read_edit_lock(lock_file_, fs_).lock, answered);
        }
    }
}

TEST_F(EditLockTest, AFreeGuideGoesToTheFirstOfTwoRunsTakingIt) {
    // Another run's lock lands between our reading and our rename: it is not
    // replaced, and we are told who holds the guide.
    testing::HookedFileSystem hooked;
    std::string appearing = edit_lock_json(kTheirLock);
    const auto lands_first = [&](const Path& to) {
        if (to != lock_file_) return false;
        write_lock(appearing);
        return true;
    };
    hooked.before_rename_no_replace = lands_first;
    auto outcome = acquire_edit_lock(root_.path(), "g1", me_, TakeOver::no, hooked);
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(std::get<HeldByOther>(*outcome).lock, kTheirLock);
    EXPECT_EQ(read_edit_lock(lock_file_).lock, kTheirLock);
    EXPECT_EQ(testing::names_in(guide_), (std::vector<std::string>{".lock", "guide.json"}));

    // What appeared is no valid lock: it is replaced, as a damaged file always is.
    stdfs::remove(lock_file_);
    appearing = "{\"name\":";
    hooked.before_rename_no_replace = lands_first;
    outcome = acquire_edit_lock(root_.path(), "g1", me_, TakeOver::no, hooked);
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(std::get<Acquired>(*outcome).lock.session, kMine);
    EXPECT_EQ(read_edit_lock(lock_file_).lock.session, kMine);
    EXPECT_EQ(testing::names_in(guide_), (std::vector<std::string>{".lock", "guide.json"}));
}

TEST_F(EditLockTest, ALockThatCameAndWentIsNeverReplacedWhenItsHolderTakesItBack) {
    // Their lock is there when our create fails, gone when we read it (they
    // let go), and back before our next write (they opened the guide again).
    testing::HookedFileSystem hooked;
    const auto they_take_it = [&](const Path& to) {
        if (to == lock_file_) write_lock(kTheirLock);
        return false;
    };
    hooked.before_rename_no_replace = they_take_it;
    hooked.before_rename_replace = they_take_it;
    hooked.before_metadata = [&](const Path& path) {
        if (path != lock_file_ || !stdfs::exists(lock_file_)) return false;
        stdfs::remove(lock_file_);
        return true;
    };
    auto outcome = acquire_edit_lock(root_.path(), "g1", me_, TakeOver::no, hooked);
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(std::get<HeldByOther>(*outcome).lock, kTheirLock);
    EXPECT_EQ(read_edit_lock(lock_file_).lock, kTheirLock);
    EXPECT_EQ(testing::names_in(guide_), (std::vector<std::string>{".lock", "guide.json"}));
}

TEST_F(EditLockTest, ReleaseDeletesOnlyTheCallersOwnLock) {
    write_lock(kTheirLock);
    ASSERT_TRUE(release_edit_lock(root_.path(), "g1", kMine, fs_));
    EXPECT_TRUE(stdfs::exists(lock_file_));

    write_lock("not a lock");
    ASSERT_TRUE(release_edit_lock(root_.path(), "g1", kMine, fs_));
    EXPECT_EQ(read_text(lock_file_), "not a lock");

    ASSERT_TRUE(release_edit_lock(root_.path(), "g1", kTheirs, fs_));  // the file is still no lock
    EXPECT_TRUE(stdfs::exists(lock_file_));

    write_lock(kTheirLock);
    ASSERT_TRUE(release_edit_lock(root_.path(), "g1", kTheirs, fs_));
    EXPECT_FALSE(stdfs::exists(lock_file_));
    EXPECT_TRUE(release_edit_lock(root_.path(), "g1", kTheirs, fs_));  // already gone

    // Gone between the reading and the deletion: still success. Any other
    // deletion failure is reported.
    write_lock(kTheirLock);
    fs_.fail_nth(FsOp::remove, 1, IoError::from_os(ENOENT));
    EXPECT_TRUE(release_edit_lock(root_.path(), "g1", kTheirs, fs_));
    write_lock(kTheirLock);
    fs_.fail_nth(FsOp::remove, 1);
    auto failed = release_edit_lock(root_.path(), "g1", kTheirs, fs_);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), LibraryError::Kind::Storage);
}

TEST_F(EditLockTest, GuardAndHolderAnswerPerSession) {
    EXPECT_EQ(session_holds_lock(root_.path(), "g1", kMine, fs_), true);  // no lock: anyone may write
    EXPECT_EQ(read_guide_lock(root_.path(), "g1", fs_).value(), std::nullopt);
    write_lock(kTheirLock);
    EXPECT_EQ(session_holds_lock(root_.path(), "g1", kTheirs, fs_), true);
    EXPECT_EQ(session_holds_lock(root_.path(), "g1", kMine, fs_), false);
    EXPECT_EQ(read_guide_lock(root_.path(), "g1", fs_).value(), kTheirLock);

    for (const auto* call : {"holds", "read", "acquire", "release"}) {
        SCOPED_TRACE(call);
        const auto kind_for = [&](std::string_view id) -> std::optional<LibraryError::Kind> {
            const std::string_view which(call);
            if (which == "holds") {
                auto r = session_holds_lock(root_.path(), id, kMine, fs_);
                return r ? std::nullopt : std::optional(r.error().kind());
            }
            if (which == "read") {
                auto r = read_guide_lock(root_.path(), id, fs_);
                return r ? std::nullopt : std::optional(r.error().kind());
            }
            if (which == "acquire") {
                auto r = acquire_edit_lock(root_.path(), id, me_, TakeOver::yes, fs_);
                return r ? std::nullopt : std::optional(r.error().kind());
            }
            auto r = release_edit_lock(root_.path(), id, kMine, fs_);
            return r ? std::nullopt : std::optional(r.error().kind());
        };
        EXPECT_EQ(kind_for("g.1"), LibraryError::Kind::InvalidId);
        EXPECT_EQ(kind_for("missing"), LibraryError::Kind::GuideNotFound);
    }
}

TEST_F(EditLockTest, AFailedAcquireKeepsThePreviousLock) {
    write_lock(kTheirLock);
    const std::string before = read_text(lock_file_);
    testing::fail_each_step_in_turn(
        fs_, [&] { return acquire_edit_lock(root_.path(), "g1", me_, TakeOver::yes, fs_); },
        [&](const LibraryError&) {
            EXPECT_EQ(read_text(lock_file_), before);
            EXPECT_EQ(testing::names_in(guide_), (std::vector<std::string>{".lock", "guide.json"}));
        });
    EXPECT_EQ(read_edit_lock(lock_file_, fs_).lock.session, kMine);
}

}  // namespace
}  // namespace pavix::library
