/*
 * Classifies and case-maps single UTF-16 units. Letter, digit, case and print tests read one bit
 * from a table, other classes are built from these or from fixed ranges, and the case mappings
 * compute ASCII directly and search sorted pairs for the rest.
 */
#include "charrt/QzvCharClassesU16.h"

#include <algorithm>

namespace charrt {

namespace char_classes_detail {

inline int bitOf(const std::uint32_t* tab, int c) {
  // The unsigned cast turns negative values into large ones, so one comparison keeps the index c
  // >> 5 within the 2048 words.
  if (static_cast<unsigned>(c) > 0xFFFF) return 0;
  return static_cast<int>((tab[c >> 5] >> (c & 31)) & 1u);
}

// Binary search, so the pairs must stay sorted by from; a unit without a pair is returned
// unchanged.
int mapped(const CaseMapPair* pairs, int count, int c) {
  const CaseMapPair* end = pairs + count;
  const CaseMapPair* p =
      std::lower_bound(pairs, end, c, [](const CaseMapPair& e, int v) { return static_cast<int>(e.from) < v; });
  return (p != end && p->from == c) ? p->to : c;
}

}  // namespace char_classes_detail

using char_classes_detail::bitOf;

int isalphaU16(int ii) { return bitOf(alphaTab, ii); }
int isalnumU16(int ii) { return bitOf(alnumTab, ii); }
int isupperU16(int ii) { return bitOf(upperTab, ii); }
int islowerU16(int ii) { return bitOf(lowerTab, ii); }
int isprintU16(int ii) { return bitOf(printTab, ii); }
int isgraphU16(int c) { return isprintU16(c) && c != 0x20; }
int ispunctU16(int c) { return isprintU16(c) && !isalnumU16(c) && c != 0x20; }
int isxdigitU16(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

int isspaceU16(int c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x3000;
}

int iscntrlU16(int ii) {
  // Without this test negative values would pass ii <= 0x1F.
  if (ii < 0) return 0;
  return ii <= 0x1F || (ii >= 0x7F && ii <= 0x9F) || ii == 0x070F || (ii >= 0x180B && ii <= 0x180E) ||
         (ii >= 0x200C && ii <= 0x200F) || (ii >= 0x2028 && ii <= 0x202E) || (ii >= 0x206A && ii <= 0x206F) ||
         ii == 0xFEFF || (ii >= 0xFFF9 && ii <= 0xFFFB);
}

int tolowerU16(int ii) {
  // The pair tables begin at U+0080, so ASCII has to be mapped here.
  if (ii >= 0 && ii <= 0x7F) return (ii >= 'A' && ii <= 'Z') ? ii + 0x20 : ii;
  if (ii < 0 || ii > 0xFFFF) return ii;
  return char_classes_detail::mapped(kUnicode31LowerPairs, kUnicode31LowerPairsCount, ii);
}

int toupperU16(int ii) {
  if (ii >= 0 && ii <= 0x7F) return (ii >= 'a' && ii <= 'z') ? ii - 0x20 : ii;
  if (ii < 0 || ii > 0xFFFF) return ii;
  return char_classes_detail::mapped(kUnicode31UpperPairs, kUnicode31UpperPairsCount, ii);
}

}  // namespace charrt
