// Locale-independent character classes and case mappings of one UTF-16 code
// unit (given as an int), after the general categories and simple case
// mappings of Unicode 3.1 for U+0000-U+FFFF. Values outside 0-0xFFFF (the
// end-of-file value -1 included) belong to no class and map to themselves; a
// surrogate unit belongs to no class. The tables are generated at build time
// (data/gen_unicode31.py).
#pragma once

#include <cstdint>

namespace charrt {

// Bit (c & 31) of word (c >> 5) is set for the members of a class.
extern const std::uint32_t alphaTab[2048];  // Lu Ll Lt Lm Lo
extern const std::uint32_t alnumTab[2048];  // letters and Nd Nl No
extern const std::uint32_t upperTab[2048];  // Lu
extern const std::uint32_t lowerTab[2048];  // Ll
extern const std::uint32_t printTab[2048];  // assigned, not Cc Cf Cs Co

struct CaseMapPair {
  std::uint16_t from, to;
};
// Mappings of U+0080-U+FFFF, sorted by from.
extern const CaseMapPair kUnicode31LowerPairs[];
extern const int kUnicode31LowerPairsCount;
extern const CaseMapPair kUnicode31UpperPairs[];
extern const int kUnicode31UpperPairsCount;

int isalphaU16(int ii);
int isalnumU16(int ii);
int isupperU16(int ii);
int islowerU16(int ii);
int isprintU16(int ii);
int isgraphU16(int c);
int ispunctU16(int c);
int isxdigitU16(int c);
int isspaceU16(int c);
int iscntrlU16(int ii);
int tolowerU16(int ii);
int toupperU16(int ii);

}  // namespace charrt
