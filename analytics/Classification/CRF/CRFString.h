// UTF-8 text functions of the conditional random field: characters are
// counted and cut at character boundaries (a byte 0x80 .. 0xBF continues the
// character before it), and the German umlauts count as letters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ZFN_KIB {
namespace CRF {
namespace CRFString {

// Number of characters (bytes that are not continuation bytes).
std::int32_t str_len(std::string_view s);
// Byte offset where character number `index` begins; s.size() when s has no
// such character.
std::size_t charOffset(std::string_view s, std::uint64_t index);
// The n characters from character number `start` on (fewer at the end; empty
// when s has no character number `start`).
std::string sub_str(std::string_view s, std::uint64_t start, std::uint64_t n);
// One-character text: a to z (C locale), or the lower-case umlauts a, o, u.
bool is_lower(std::string_view ch);
// One-character text: the upper-case umlauts A, O, U only.
bool is_upper(std::string_view ch);

}  // namespace CRFString
}  // namespace CRF
}  // namespace ZFN_KIB
