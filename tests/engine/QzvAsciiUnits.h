// ASCII text as UTF-16 units and back, for the formatted-I/O tests that
// compare the UTF-16 engines with glibc's 8-bit ones.
#pragma once

#include <string>

namespace qzv_ascii_units {

inline std::u16string widen(const std::string& s) {
  std::u16string u;
  for (unsigned char c : s) u.push_back(c);
  return u;
}

// Units above 0x7F become "?".
inline std::string narrow(const std::u16string& u) {
  std::string s;
  for (char16_t c : u) s.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return s;
}

}  // namespace qzv_ascii_units
