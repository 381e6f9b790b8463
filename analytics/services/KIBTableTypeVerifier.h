// Column-type check of tables: a table's columns become a word with one
// letter per column (I integer, d floating point, S text, 0xFF anything else)
// that is matched against a pattern such as "SIdS" or "[IS][IdS]+". The
// matcher (RE) is a small anchored regular-expression engine whose items are
// sets of letters, with ".", "*", "+", "^" and "$".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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

// Which cells that are not finite numbers a check refuses.
enum class NonFinite {
  Any,       // NaN and the infinities
  Infinite,  // the infinities; a NaN passes
  NaN,       // NaN; an infinity passes
};

// Raises ERR_KIB_INVALID_VALUE naming the table, the column and the (1-based)
// row of the first double cell of column `column` that is `which`; NULL cells
// and columns of other types pass. For a table some of whose rows a cleaning
// step removed, `sourceRows` holds the 0-based row of each of its rows in the
// caller's table, the row the error names (null: the table's own row).
void refuseNonFiniteCells(const KoltCommonObjects::InternalTable& table, std::size_t column,
                          NonFinite which = NonFinite::Any, const std::uint64_t* sourceRows = nullptr);

// Raises that error for the cell of column `column`, 0-based row `row`, of
// the table, whose value is `value`: for a function that reads only part of a
// column and checks the cells it reads. With a `key`, the value is a number
// of the model text the cell holds (part of), under that member name: the
// text says so ("\"w\" in row 2 of column ... is not a finite number").
[[noreturn]] void raiseNonFiniteCell(const KoltCommonObjects::InternalTable& table, std::size_t column,
                                     std::uint64_t row, double value, std::string_view key = {});

// The same over every column of the table, in column order.
void refuseNonFiniteCells(const KoltCommonObjects::InternalTable& table, NonFinite which = NonFinite::Any);

class TableVerifier {
public:
  explicit TableVerifier(const std::string& pattern) { setRegExp(pattern); }
  // verify() checks the column types only: NaN and infinite cells reach the
  // function, which says what it does with them. A function for which such a
  // value would give wrong numbers without an error verifies its data with
  // refuseNonFinite(): verify() then also refuses a double cell that is NaN
  // or infinite (refuseNonFiniteCells), except in a parameter table (a
  // pattern ending in the four columns "SIdS").
  TableVerifier& refuseNonFinite() {
    m_refuse = true;
    m_which = NonFinite::Any;
    return *this;
  }
  // As refuseNonFinite, for infinite cells only: a NaN still reaches the
  // function.
  TableVerifier& refuseInfinite() {
    m_refuse = true;
    m_which = NonFinite::Infinite;
    return *this;
  }
  // Stores "^" + pattern + "$", so one verifier can check several tables.
  void setRegExp(const std::string& pattern) { m_pattern = "^" + pattern + "$"; }
  const std::string& pattern() const { return m_pattern; }

  // Returns when the table's column word matches (and its cells are finite,
  // see refuseNonFinite); raises ERR_KIB_COMM_UNMATCHED_TABLE_TYPE (TAB =
  // table name) otherwise and ERR_KIB_COMM_INTERNAL_ERR for a null table.
  void verify(const KoltCommonObjects::InternalTable* table) const;

  // The match alone, without raising.
  bool matches(const std::string& word) const;

private:
  std::string m_pattern;
  bool m_refuse = false;  // verify() also refuses the m_which cells
  NonFinite m_which = NonFinite::Any;
};

}  // namespace ZFN_KIB
