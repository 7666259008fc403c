#pragma once
// The Linux bridge backend. A loopback HTTP server (127.0.0.1, a random port)
// serves the embedded page at http://pavix.localhost/ and the page's calls at
// http://ipc.localhost/<command>; events reach each window's page on one
// Server-Sent Events stream, http://ipc.localhost/events. Every window gets a
// random token in its page address's fragment; the page sends it with each
// call and it tells the server which window calls.
//
// The server refuses a call without a known token, a request whose Host is
// neither of the two names, an ipc request whose Origin is not the page's,
// and a command the window is not granted, from the request's head alone:
// none of a refused call's body is read. A granted call's body is read up to
// its command's limit (Context::body_limits); a larger one is refused with
// 413 without being read whole. Only the page origin gets CORS answers.
//
// A caller must send a request's head within the header timeout (counted
// from the connection's start, or from the last answer on a connection kept
// open), and take each answer's bytes as they come: an answer of which the
// caller takes nothing for the write timeout is given up. At most
// max_connections are open at once: beyond that, callers wait in the listen
// queue and are taken in turn as connections end. A connection is closed
// unanswered only for its own fault: a head too slow, too large or
// malformed, or an answer it does not read. An event stream has no write
// timeout; its page may fall behind by a bounded amount of events, beyond
// which the stream is closed.
//
// With a display each window opens as a Chromium app window; without one
// (tests, CI) windows stay models and a browser driven by the tests opens
// their page addresses.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "pavix/framework/backend.h"

namespace pavix::framework {

inline constexpr std::string_view kPageHost = "pavix.localhost";
inline constexpr std::string_view kIpcHost = "ipc.localhost";
inline constexpr std::string_view kPageOrigin = "http://pavix.localhost";
inline constexpr std::string_view kTokenHeader = "pavix-token";

struct BridgeOptions {
    // Open Chromium app windows. Unset: open them when a display is there
    // (DISPLAY or WAYLAND_DISPLAY) and PAVIX_HEADLESS is not set.
    std::optional<bool> open_windows;
    std::filesystem::path chromium = "/usr/bin/chromium";
    // Chromium's user data folder; empty: "<local data>/webview".
    std::filesystem::path webview_data;
    std::chrono::milliseconds header_timeout = std::chrono::seconds(5);
    // How long an answer may wait for its caller to take any more of it,
    // counted from the last bytes taken, not from the answer's start.
    std::chrono::milliseconds write_timeout = std::chrono::seconds(10);
    std::size_t max_connections = 64;
    // Each connection's socket send buffer in bytes; 0 leaves it to the
    // system, which grows it to megabytes (tests make it small so that an
    // answer no one reads stalls soon).
    int send_buffer = 0;
};

class BridgeBackend final : public Backend {
public:
    explicit BridgeBackend(BridgeOptions options = {});
    ~BridgeBackend() override;

    std::expected<void, std::string> start(App& app) override;
    void attach(Window& window) override;
    void window_changed(Window& window, WindowChange change) override;
    void deliver(const Window& window, std::string_view event, std::string_view payload_json) override;
    void stop() override;

    // The loopback port, once started.
    [[nodiscard]] unsigned short port() const;
    // "MAP pavix.localhost 127.0.0.1:<port>, MAP ipc.localhost 127.0.0.1:<port>"
    [[nodiscard]] std::string host_resolver_rules() const;
    [[nodiscard]] bool opens_windows() const;
    // The bytes read from callers' connections so far.
    [[nodiscard]] std::uint64_t bytes_received() const;
    // The most connections that were open at once so far.
    [[nodiscard]] std::size_t peak_connections() const;

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace pavix::framework
