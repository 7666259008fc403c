#pragma once
// Proves that an operation copes with a failure at each of its file-system
// calls: runs it once to count its calls, then once per call with that call
// failing, preparing the fixture afresh before every run and checking what
// each run answered and left behind. Unlike fail_each_step_in_turn it goes on
// past a run that succeeds because the failing call was one whose failure
// the operation may ignore.
//
//     fail_every_call_in_turn(fs_, [&] { make_fixture(); }, [&] { return restore(); },
//                             [&](const auto& result) { if (!result) EXPECT_EQ(read_text(doc), "old"); });

#include <gtest/gtest.h>

#include "pavix/library/fs/faulty_file_system.h"

namespace pavix::library::testing {

template <class Prepare, class Operation, class Check>
void fail_every_call_in_turn(FaultyFileSystem& fs, Prepare prepare, Operation operation, Check check) {
    prepare();
    const int before = fs.calls(FsOp::any);
    ASSERT_TRUE(operation().has_value()) << "the operation fails without any fault";
    const int total = fs.calls(FsOp::any) - before;
    for (int call = 1; call <= total; ++call) {
        SCOPED_TRACE(::testing::Message() << "failing call " << call << " of " << total);
        prepare();
        fs.fail_nth(FsOp::any, call);
        const auto result = operation();
        fs.clear_faults();
        check(result);
    }
}

}  // namespace pavix::library::testing
