// String kit: trimming white space (space, tab, LF, CR, FF, VT) and splitting
// a text at a delimiter into a sorted set, an ordered list or a hash set.
// Pieces are taken between delimiter matches (non-overlapping); a text ending
// in the delimiter gives no final empty piece; an empty delimiter gives
// nothing.
#pragma once

#include <string_view>

#include <qtk/containers.h>
#include <qtk/string.h>

namespace ZFN_KIB {
namespace impl_kib {

// Calls f(piece) for every piece of text between delimiter matches.
template <class F>
void forEachPiece(std::string_view text, std::string_view delimiter, F&& f) {
  if (delimiter.empty()) return;
  std::size_t b = 0;
  for (std::size_t p = text.find(delimiter, b); p != std::string_view::npos; p = text.find(delimiter, b)) {
    f(text.substr(b, p - b));
    b = p + delimiter.size();
  }
  if (b < text.size()) f(text.substr(b));
}

std::string_view trimView(std::string_view s);
void trim(qtk::string& s);

// Trimmed, non-empty pieces, sorted, each once.
qtk_adp::set<qtk::string> splitStrSet(std::string_view text, std::string_view delimiter);
// Trimmed (Trim) or raw, non-empty pieces in text order; each value once
// when Unique.
template <bool Trim, bool Unique>
qtk_adp::vector<qtk::string> splitStr(std::string_view text, std::string_view delimiter);
// Raw, non-empty pieces converted with qtk::stod, added to the set.
void splitStr(std::string_view text, std::string_view delimiter, qtk_adp::hash_set<double>& out);

}  // namespace impl_kib
}  // namespace ZFN_KIB
