#pragma once
// The signatures and fixed sizes of the ZIP records that the package checks
// read or make themselves.

#include <cstddef>
#include <cstdint>

namespace pavix::library::package_detail {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kCentralHeaderBytes = 46;
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kZip64LocatorBytes = 20;
constexpr std::size_t kZip64EndBytes = 56;
// libzip's buffer of the file's end: a comment of 65,536 bytes (one more
// than a comment can hold), the end record and a zip64 locator before it.
constexpr std::uint64_t kTailBytes = 65'536 + kEndBytes + kZip64LocatorBytes;

}  // namespace pavix::library::package_detail
