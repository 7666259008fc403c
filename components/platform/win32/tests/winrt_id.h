#pragma once
// The id the Windows Runtime gives an instance of a generic interface or
// delegate: a name-based UUID (version 5, SHA-1) in the Windows Runtime's
// namespace over the instance's signature, say
// "pinterface({fcdcf02c-e5d8-4478-915a-4d90b74b83a5};b1)".

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// clang-format off
#include <windows.h>
// clang-format on

namespace pavix::win32::abi {

[[nodiscard]] std::array<std::uint8_t, 20> sha1(std::string_view bytes);

// An id as a signature writes it: lower case, in braces.
[[nodiscard]] std::string signature_text(const ::GUID& id);

[[nodiscard]] ::GUID generic_instance_id(std::string_view signature);

}  // namespace pavix::win32::abi
