// Small host tables for the service tests: a table built from typed columns
// of cells, where std::nullopt is a NULL cell.
#pragma once

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

namespace kibtest {

// One cell: NULL (default), an integer, a double or a text.
struct Cell {
  enum Kind { Null, Int, Double, Text } kind = Null;
  int i = 0;
  double d = 0.0;
  std::string s;
  Cell() = default;
  Cell(int v) : kind(Int), i(v) {}                      // NOLINT: implicit on purpose
  Cell(double v) : kind(Double), d(v) {}                // NOLINT
  Cell(const char* v) : kind(Text), s(v) {}             // NOLINT
  Cell(std::string v) : kind(Text), s(std::move(v)) {}  // NOLINT
};

struct Col {
  std::string name;
  int code;  // 73 integer, 100 double, 83 text, ...
  std::vector<Cell> cells;
  int scale = 0;
};

using TableHandle = qtk::smartptr_handle<KoltCommonObjects::InternalTable>;

inline TableHandle makeTable(const std::string& name, const std::vector<Col>& cols) {
  TableHandle h;
  h.adopt(KoltCommonObjects::InternalTable::create(name));
  for (const Col& c : cols) {
    KoltCommonObjects::ColumnBase* col =
        KoltCommonObjects::ColumnBase::create(c.name, KoltTypes::TypeDefinition(c.code, c.scale));
    for (std::size_t r = 0; r < c.cells.size(); ++r) {
      const Cell& v = c.cells[r];
      if (v.kind == Cell::Int)
        col->set(r, static_cast<std::int32_t>(v.i));
      else if (v.kind == Cell::Double)
        col->set(r, v.d);
      else if (v.kind == Cell::Text)
        col->set(r, std::string_view(v.s));
      else
        col->setNull(r);
    }
    h->addColumnNoAddRef(col);
  }
  return h;
}

// Parameter table "SIdS" from rows (name, int, double, string).
struct ParamRow {
  std::string name;
  Cell i;
  Cell d;
  Cell s;
};

// The rows of `base` with the rows of `more` in place of the base rows of the
// names `more` gives (a parameter takes one row: a later one is no override).
inline std::vector<ParamRow> overriding(std::vector<ParamRow> base, const std::vector<ParamRow>& more) {
  for (const ParamRow& m : more)
    base.erase(std::remove_if(base.begin(), base.end(), [&](const ParamRow& b) { return b.name == m.name; }),
               base.end());
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

inline TableHandle makeParams(const std::vector<ParamRow>& rows, const std::string& name = "PARAMETERS") {
  Col n{"NAME", 83, {}}, i{"INTARGS", 73, {}}, d{"DOUBLEARGS", 100, {}}, s{"STRINGARGS", 83, {}};
  for (const ParamRow& r : rows) {
    n.cells.push_back(r.name);
    i.cells.push_back(r.i);
    d.cells.push_back(r.d);
    s.cells.push_back(r.s);
  }
  return makeTable(name, {n, i, d, s});
}

// A cell as a double; NaN for NULL.
inline double doubleAt(const TableHandle& t, std::size_t col, std::size_t row) {
  double v = 0;
  return t->getColumn(col)->get(row, v) ? v : std::numeric_limits<double>::quiet_NaN();
}

inline std::string textAt(const KoltCommonObjects::InternalTable* t, std::size_t col, std::uint64_t row) {
  std::string s;
  if (!t->getColumn(col)->get(row, s)) return "<null>";
  return s;
}

}  // namespace kibtest
