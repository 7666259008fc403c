#pragma once
// Installing a downloaded update: at start (a step of setup) or on request
// (`updates_install`). Both check the downloaded program's signature again,
// count the attempt in "pending.json" and hand over to the new version: an
// installed copy starts its setup program, a portable copy puts the new
// program file in its own place and starts it. The caller then ends this
// process.
//
// Only what was verified is ever started: the bytes checked are written to
// a file of their own (a fresh file in the updates folder, or the portable
// copy's "exe.new"), never read from "setup.exe" again, and the fresh file is
// held against writers until its program has started.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "pavix/framework/invoke.h"
#include "updates/pending.h"
#include "updates/semver.h"

namespace pavix::framework {
class App;
}

namespace pavix::app {

// A pending update tried this often without taking effect is thrown away.
inline constexpr std::uint32_t kInstallAttemptLimit = 2;

// Stale: its version does not read as a semantic version (taken unchanged,
// so a leading "v" does not read), it was tried kInstallAttemptLimit times,
// or it is not newer than `running`. Against a running version that does not
// read, every pending update is stale.
[[nodiscard]] bool pending_is_stale(const Pending& pending, std::string_view running);

// Verifies "setup.exe" against the pending record's signature and the
// configuration's public key, counts the attempt on disk, logs it and hands
// over. Fails with a lower-case text; on success the caller ends the process.
[[nodiscard]] std::expected<void, std::string> install_pending_update(framework::App& app,
                                                                      const std::filesystem::path& updates_folder);

// The portable road of the hand-over: `verified` becomes the program file
// (the old one moved aside as "exe.old") and is started with "--replaced="
// and this process's id.
[[nodiscard]] std::expected<void, std::string> replace_portable_program(framework::App& app,
                                                                        std::string_view verified);

// The setup step: removes an update this copy must not install or that is
// stale, otherwise installs it. True when it was handed over: the process
// must then end at once with exit code 0. A failed installation is logged
// and its folder removed, and setup goes on.
[[nodiscard]] bool install_update_at_start(framework::App& app);

// Command bodies. Sync: the waiting update's version or null.
void updates_pending(framework::Invoke& call);
// Async: installs the waiting update now and asks for the exit.
void updates_install(framework::Invoke& call);

}  // namespace pavix::app
