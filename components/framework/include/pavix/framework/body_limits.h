#pragma once
// How large a page call's body may be, by command. The backend reads a
// call's body only after its checks (window token, origin, grant) passed,
// and only up to the command's limit: a larger body is refused without
// being read whole, and the command never sees it.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace pavix::framework {

struct BodyLimit {
    std::uint64_t bytes = 0;
    // The answer to a larger body, a JSON text the page takes as the
    // command's own failure; empty: the framework's plain text.
    std::string refusal_json;
};

class BodyLimits {
public:
    // Every command without a limit of its own: a few MiB.
    static constexpr std::uint64_t kDefaultBytes = 4 * 1024 * 1024;

    BodyLimits() = default;
    explicit BodyLimits(std::uint64_t default_bytes) : default_{default_bytes, {}} {}

    void set(std::string command, BodyLimit limit) { commands_.insert_or_assign(std::move(command), std::move(limit)); }

    [[nodiscard]] const BodyLimit& for_command(std::string_view command) const {
        const auto found = commands_.find(command);
        return found == commands_.end() ? default_ : found->second;
    }
    [[nodiscard]] const std::map<std::string, BodyLimit, std::less<>>& entries() const { return commands_; }

private:
    BodyLimit default_{kDefaultBytes, {}};
    std::map<std::string, BodyLimit, std::less<>> commands_;
};

}  // namespace pavix::framework
