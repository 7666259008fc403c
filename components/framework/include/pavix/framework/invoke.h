#pragma once
// One command call from a page: its name, the calling window, the payload and
// the channel that carries the one answer back.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "pavix/json/value.h"

namespace pavix::framework {

class App;

// A raw binary body with its "x-" request headers (names in lower case).
struct RawBody {
    std::string bytes;
    std::map<std::string, std::string, std::less<>> headers;
};

// The page's arguments: a JSON value (an object whose members are the
// camelCase argument keys), or a raw body.
struct JsonArgs {
    json::Value value;
};
using Payload = std::variant<JsonArgs, RawBody>;

// What a call answers. Framework failures are plain text; a command's own
// failure is a JSON value (a CommandError object). `unavailable` is plain
// text too: the call was not run, as the application is ending.
struct Answer {
    enum class Kind { value, error_value, error_text, unavailable };
    Kind kind = Kind::value;
    std::string body;  // JSON text for value and error_value
};

// Accepts exactly one answer; later answers are dropped. Copies share the one
// channel, so a task may carry it to another thread. A call whose every
// responder is destroyed unanswered is answered with an internal error, so
// the page never waits forever.
class Responder {
public:
    using Sink = std::function<void(Answer)>;
    Responder() = default;
    explicit Responder(Sink sink);

    void resolve(const json::Value& value) const;
    // Answers JSON text that is already written (compact, one line).
    void resolve_json_text(std::string json) const { answer({Answer::Kind::value, std::move(json)}); }
    void reject(const json::Value& error) const;
    void reject_text(std::string text) const { answer({Answer::Kind::error_text, std::move(text)}); }
    void answer(Answer answer) const;
    [[nodiscard]] bool answered() const;

private:
    struct Channel;
    std::shared_ptr<Channel> channel_;
};

struct Invoke {
    std::string command;
    std::string window;  // the calling window's label
    Payload payload;
    Responder responder;
    App* app = nullptr;  // the application handle; outlives every call

    [[nodiscard]] bool has_raw_body() const { return std::holds_alternative<RawBody>(payload); }
};

// The application's command handler: answers true when the name is one of its
// commands (the call is then answered by the command), false otherwise (the
// call was released unanswered and the framework answers "Command {} not
// found").
using InvokeHandler = std::function<bool(Invoke&&)>;

}  // namespace pavix::framework
