// Column-type check of tables: a table's columns become a word with one
// letter per column (I integer, d floating point, S text, 0xFF anything else)
// that is matched against a pattern such as "SIdS" or "[IS][IdS]+". The
// matcher (RE) is a small anchored regular-expression engine whose items are
// sets of letters, with ".", "*", "+", "^" and "$".
#pragma once

#include <string>
#include <vector>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

namespace RE {

// One compiled pattern element: the set of byte values it holds, in order.
struct ReItem {
  std::vector<unsigned char> members;
  bool holds(unsigned char c) const;
  bool empty() const { return members.empty(); }
};

// Compiles a pattern into items; the last item is the terminator {0}.
std::vector<ReItem> compile(const std::string& pattern);

// True when the items from `item` to the terminator match text from `s`
// (text is NUL-terminated).
bool matchFromHere(const ReItem* item, const unsigned char* s);

// Whole match as the verifier does it (anchored when the first item holds '^').
bool match(const std::vector<ReItem>& items, const std::string& word);

}  // namespace RE

// Letter of a column from its host value-class code and scale.
char columnTypeLetter(int valueClass, int scale);

// The column word of a table.
std::string columnTypeWord(const KoltCommonObjects::InternalTable& table);

// Raises ERR_KIB_INVALID_VALUE naming the table, the column and the (1-based)
// row of the first double cell that is NaN or infinite; NULL cells pass.
void refuseNonFiniteCells(const KoltCommonObjects::InternalTable& table);

class TableVerifier {
public:
  explicit TableVerifier(const std::string& pattern) { setRegExp(pattern); }
  // The call's data tables hold finite numbers: verify() refuses a double
  // cell that is NaN or infinite (refuseNonFiniteCells), except in a
  // parameter table (a pattern ending in the four columns "SIdS", whose values
  // the parameter reader checks). A function whose documentation says what
  // it does with such values verifies its tables with allowNonFinite().
  TableVerifier& allowNonFinite() {
    m_finiteOnly = false;
    return *this;
  }
  // Stores "^" + pattern + "$", so one verifier can check several tables.
  void setRegExp(const std::string& pattern) { m_pattern = "^" + pattern + "$"; }
  const std::string& pattern() const { return m_pattern; }

  // Returns when the table's column word matches (and its cells are finite,
  // see allowNonFinite); raises ERR_KIB_COMM_UNMATCHED_TABLE_TYPE (TAB =
  // table name) otherwise and ERR_KIB_COMM_INTERNAL_ERR for a null table.
  void verify(const KoltCommonObjects::InternalTable* table) const;

  // The match alone, without raising.
  bool matches(const std::string& word) const;

private:
  std::string m_pattern;
  bool m_finiteOnly = true;
};

}  // namespace ZFN_KIB
