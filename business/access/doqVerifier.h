// Column type verifier: a column's host type code becomes one letter ("d"
// numeric, "I" integer, "S" text, 0xFF anything else) and the letters of a
// column or of a table's columns are matched against a short pattern.
#pragma once

#include <string>
#include <vector>

#include "access/doqHost.h"

namespace businessFunctions {

// A compiled pattern: one character set per item, the last item is the
// terminator holding only NUL.
class RE {
public:
  struct ReItem {
    std::string set;
    bool has(char c) const { return set.find(c) != std::string::npos; }
  };
  void preprocess(const std::string& pattern);
  bool match(const std::string& text) const;
  bool matchFromHere(size_t item, const char* p) const;
  const std::vector<ReItem>& items() const { return m_items; }

private:
  std::vector<ReItem> m_items;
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
