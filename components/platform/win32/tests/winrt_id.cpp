// SHA-1 (FIPS 180-4) and the Windows Runtime's ids of generic instances.

#include "winrt_id.h"

#include <cstdio>
#include <vector>

namespace pavix::win32::abi {

namespace {

std::uint32_t rotate(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

std::array<std::uint8_t, 20> sha1(std::string_view bytes) {
    std::vector<std::uint8_t> message(bytes.begin(), bytes.end());
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    message.push_back(0x80);
    while (message.size() % 64 != 56) message.push_back(0);
    for (int i = 7; i >= 0; --i) message.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));

    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t w[80];
        for (int t = 0; t < 16; ++t) {
            const std::uint8_t* p = &message[block + 4 * t];
            w[t] = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
        }
        for (int t = 16; t < 80; ++t) w[t] = rotate(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int t = 0; t < 80; ++t) {
            std::uint32_t f, k;
            if (t < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (t < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (t < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t next = rotate(a, 5) + f + e + k + w[t];
            e = d;
            d = c;
            c = rotate(b, 30);
            b = a;
            a = next;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<std::uint8_t, 20> digest{};
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

std::string signature_text(const ::GUID& id) {
    char text[39];
    std::snprintf(text, sizeof text, "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2],
                  id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    return text;
}

::GUID generic_instance_id(std::string_view signature) {
    // The namespace {11f47ad5-7b73-42c0-abae-878b1e16adee} in network byte order.
    std::string input = {'\x11', '\xf4', '\x7a', '\xd5', '\x7b', '\x73', '\x42', '\xc0',
                         '\xab', '\xae', '\x87', '\x8b', '\x1e', '\x16', '\xad', '\xee'};
    input.append(signature);
    const auto hash = sha1(input);
    ::GUID id{};
    id.Data1 = (::DWORD{hash[0]} << 24) | (::DWORD{hash[1]} << 16) | (::DWORD{hash[2]} << 8) | hash[3];
    id.Data2 = static_cast<::WORD>((hash[4] << 8) | hash[5]);
    id.Data3 = static_cast<::WORD>((((hash[6] << 8) | hash[7]) & 0x0FFF) | 0x5000);  // version 5
    id.Data4[0] = static_cast<::BYTE>((hash[8] & 0x3F) | 0x80);                      // the RFC 4122 variant
    for (int i = 1; i < 8; ++i) id.Data4[i] = hash[8 + i];
    return id;
}

}  // namespace pavix::win32::abi
