#pragma once
// Proves that an operation survives a failure at any of its steps: runs it
// with its 1st file-system call failing, then its 2nd, and so on until it
// succeeds, checking what is left on disk after every failure.
//
//     fail_each_step_in_turn(fs_, [&] { return write_file_atomically(target, bytes, fs_); },
//                            [&](const auto& error) { EXPECT_EQ(read_text(target), "old"); });

#include <gtest/gtest.h>

#include "pavix/library/fs/faulty_file_system.h"

namespace pavix::library::testing {

template <class Operation, class AfterFailure>
void fail_each_step_in_turn(FaultyFileSystem& fs, Operation operation, AfterFailure after_failure,
                            int most_steps = 50) {
    for (int step = 1; step <= most_steps; ++step) {
        SCOPED_TRACE(::testing::Message() << "failing call " << step);
        fs.fail_nth(FsOp::any, step);
        auto result = operation();
        fs.clear_faults();
        if (result) return;  // every earlier call has failed once
        after_failure(result.error());
    }
    ADD_FAILURE() << "still failing after " << most_steps << " steps";
}

}  // namespace pavix::library::testing
