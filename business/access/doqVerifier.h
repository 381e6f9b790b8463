// Column type verifier: a column's host type code becomes one letter ("d"
// numeric, "I" integer, "S" text, 0xFF anything else) and the letters of a
// column or of a table's columns are matched against a short pattern.
#pragma once

#include "frame/doqAllocators.h"
#include <string>
#include <string_view>
#include <vector>

#include "access/doqHost.h"

namespace businessFunctions {

// A compiled pattern: one character set per item, the last item is the
// terminator holding only NUL.
class RE {
public:
  struct ReItem {
    DOQString set;
    bool has(char c) const { return set.find(c) != DOQString::npos; }
  };
  void preprocess(std::string_view pattern);
  bool match(std::string_view text) const;
  bool matchFromHere(size_t item, const char* p) const;
  const DOQVector<ReItem>& items() const { return m_items; }

private:
  DOQVector<ReItem> m_items;
};

char typeLetter(int typeCode);

class Verifier {
public:
  // Raises ERR_DOQ_COMM_INTERNAL_ERR for a null column and
  // ERR_DOQ_COMM_UNSUPPORTED_COL_TYPE (COL) when the letter does not match.
  void verify(const Col* column, const char* pattern) const;
  // Raises ERR_DOQ_COMM_INTERNAL_ERR for a null table and
  // ERR_DOQ_COMM_UNMATCHED_TABLE_TYPE (TAB) when the letters do not match.
  void verify(const Tab* table, const char* pattern) const;
};

}  // namespace businessFunctions
