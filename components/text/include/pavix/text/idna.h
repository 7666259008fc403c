#pragma once
// Internationalised domain names as the WHATWG URL standard turns them into
// their ASCII form ("domain to ASCII"): UTS #46 processing, non-transitional,
// with the Bidi and ContextJ checks, without STD3 rules, hyphen checks or
// DNS length limits.

#include <optional>
#include <string>
#include <string_view>

namespace pavix::text {

// The ASCII form of a domain given as UTF-8 ("Bücher.Example" becomes
// "xn--bcher-kva.example"); nothing when UTS #46 reports an error or the
// result is empty.
[[nodiscard]] std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace pavix::text
