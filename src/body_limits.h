#pragma once
// How large each command's call may be: the commands that carry pictures,
// fonts, documents, brand profiles, settings and backup files take what
// their own limits allow; every other command a few MiB. A larger call is
// refused before its body is read, with the answer the command itself gives
// a body that is too large where it has one.

#include "pavix/framework/body_limits.h"

namespace pavix::app {

// Room beside a JSON call's largest payload for the other arguments and the
// call's own punctuation.
inline constexpr std::uint64_t kCallArgumentsRoom = 64 * 1024;
// The calls that carry a guide's documents (a guide, its steps, a draft or
// its history): the largest document read back is 16 MiB, and a call may
// carry a guide with all its steps.
inline constexpr std::uint64_t kDocumentCallBytes = 64 * 1024 * 1024;

// A window's journal of the words its page took and has not stored: no more
// than a browser's local storage holds, and within what the file that keeps
// it may be read back with (16 MiB).
inline constexpr std::uint64_t kPageJournalBytes = 12 * 1024 * 1024;

[[nodiscard]] framework::BodyLimits command_body_limits();

}  // namespace pavix::app
