/*
 * Walks UTF-8 text byte by byte, counting the bytes that start a character. Cutting relies on the
 * same offset search as callers that edit in place, so character numbers mean the same everywhere;
 * malformed text is not rejected.
 */
#include "Classification/CRF/CRFString.h"

#include <cctype>

namespace ZFN_KIB {
namespace CRF {
namespace CRFString {

namespace {
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::int32_t str_len(std::string_view s) {
  std::int32_t n = 0;
  for (const char c : s)
    if (!isContinuation(static_cast<unsigned char>(c))) ++n;
  return n;
}

std::size_t charOffset(std::string_view s, std::uint64_t index) {
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (isContinuation(static_cast<unsigned char>(s[i]))) continue;
    if (seen == index) return i;
    ++seen;
  }
  return s.size();
}

std::string sub_str(std::string_view s, std::uint64_t start, std::uint64_t n) {
  const std::size_t begin = charOffset(s, start);
  if (begin >= s.size()) return {};
  std::size_t end = begin;
  std::uint64_t taken = 0;
  for (; end < s.size(); ++end) {
    if (isContinuation(static_cast<unsigned char>(s[end]))) continue;
    // Stopping only at the next starting byte keeps the last character whole: for bytes 61 C3 A4
    // 62, start 1 and n 1 give C3 A4.
    if (taken == n) break;
    ++taken;
  }
  return std::string(s.substr(begin, end - begin));
}

bool is_lower(std::string_view ch) {
  if (ch.size() <= 1) {
    const unsigned char b = ch.empty() ? 0 : static_cast<unsigned char>(ch[0]);
    return b >= 'a' && b <= 'z';
  }
  return ch == "\xC3\xA4" || ch == "\xC3\xB6" || ch == "\xC3\xBC";
}

bool is_upper(std::string_view ch) { return ch == "\xC3\x84" || ch == "\xC3\x96" || ch == "\xC3\x9C"; }

}  // namespace CRFString
}  // namespace CRF
}  // namespace ZFN_KIB
