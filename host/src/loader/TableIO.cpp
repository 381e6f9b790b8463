#include "zfnhost/TableIO.h"

#include <ostream>

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "KoltTypes/KoltTypes.h"

namespace zfnhost {

static_assert(kCodeGeometry == KoltTypes::GEOMETRY_CODE);
static_assert(kCodeInt == KoltTypes::TYPE_INT && kCodeDouble == KoltTypes::TYPE_DOUBLE &&
              kCodeString == KoltTypes::TYPE_STRING && kCodeFixed8 == KoltTypes::TYPE_FIXED8 &&
              kCodeLongdate == KoltTypes::TYPE_LONGDATE);

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// Owns one reference until released to the caller.
struct TableRef {
  InternalTable* t;
  ~TableRef() {
    if (t) t->release();
  }
  InternalTable* give() {
    InternalTable* r = t;
    t = nullptr;
    return r;
  }
};

// Header type of a column when written.
std::string headerType(const KoltTypes::TypeDefinition& d) {
  int c = d.code;
  if (KoltTypes::isIntegerCode(c)) return "INTEGER";
  if (KoltTypes::isDoubleCode(c) || c == KoltTypes::TYPE_DECIMAL) return "DOUBLE";
  if (KoltTypes::isFixedCode(c)) return d.scale > 0 ? "DOUBLE" : "BIGINT";
  if (KoltTypes::isTextCode(c)) return "VARCHAR";
  if (c == KoltTypes::TYPE_LONGDATE) return "TIMESTAMP";
  if (c == KoltTypes::TYPE_GEOMETRY) return "GEOMETRY";
  return "TYPE" + std::to_string(c);
}

bool writesAsDouble(const KoltTypes::TypeDefinition& d) {
  return KoltTypes::isDoubleCode(d.code) || d.code == KoltTypes::TYPE_DECIMAL ||
         (KoltTypes::isFixedCode(d.code) && d.scale > 0);
}

}  // namespace

InternalTable* createTable(const std::string& name, const Layout& layout) {
  TableRef t{InternalTable::create(name)};
  for (const auto& c : layout) {
    ColumnBase* col =
        ColumnBase::create(c.name, KoltTypes::TypeDefinition(c.type.code, c.type.scale, c.type.length));
    t.t->addColumnNoAddRef(col);
  }
  return t.give();
}

namespace {

// Stores the CSV's cells of column `c` into `col` (already `rows` long).
void fillColumn(ColumnBase* col, const CsvData& csv, size_t c, const std::string& name,
                const ColumnType& type, const std::string& source) {
  for (size_t r = 0; r < csv.rows.size(); ++r) {
    const CsvCell& cell = csv.rows[r][c];
    if (!cell) continue;  // resize left it NULL
    bool ok = false;
    switch (type.code) {
      case kCodeInt: {
        int32_t v = 0;
        ok = parseInt32(*cell, v) && col->set(r, v);
        break;
      }
      case kCodeDouble: {
        double v = 0;
        ok = parseDouble(*cell, v, false) && col->set(r, v);
        break;
      }
      case kCodeFixed8: ok = col->set(r, static_cast<std::int64_t>(std::stoll(*cell))); break;
      case kCodeLongdate:
        ok = col->set(r, KoltTypes::LongdateAttributeValue(std::stoll(*cell)));
        break;
      default: ok = col->set(r, std::string_view(*cell)); break;
    }
    if (!ok)
      throw CsvError(source + " line " + std::to_string(csv.rowLines[r]) + ", column " + name +
                     ": \"" + *cell + "\" cannot be stored as " + columnTypeName(type));
  }
}

}  // namespace

InternalTable* tableFromCsv(const std::string& name, const CsvData& csv, const Layout& layout,
                            const std::string& source) {
  checkCsvAgainst(csv, layout, source);
  TableRef t{createTable(name, layout)};
  t.t->resize(csv.rows.size());
  for (size_t c = 0; c < layout.size(); ++c)
    fillColumn(t.t->getColumn(c), csv, c, layout[c].name, layout[c].type, source);
  return t.give();
}

ColumnBase* columnFromCsv(const CsvData& csv, size_t index, const std::string& name,
                          const ColumnType& type, const std::string& source) {
  if (index >= csv.header.size())
    throw CsvError(source + ": no column " + std::to_string(index + 1));
  // Check the cells first, with the checks of a one-column layout.
  CsvData one;
  one.header.push_back(csv.header[index]);
  one.rowLines = csv.rowLines;
  for (const auto& row : csv.rows) one.rows.push_back({row[index]});
  checkCsvAgainst(one, {{name, type}}, source);
  ColumnBase* col =
      ColumnBase::create(name, KoltTypes::TypeDefinition(type.code, type.scale, type.length));
  try {
    col->resize(csv.rows.size());
    fillColumn(col, one, 0, name, type, source);
  } catch (...) {
    col->release();
    throw;
  }
  return col;
}

Layout tableLayout(const InternalTable* table) {
  Layout l;
  if (!table) return l;
  for (ColumnBase* c : table->getColumns()) {
    const auto& d = c->getTypeDefinition();
    l.push_back({std::string(c->getName()),
                 {static_cast<int16_t>(d.code), static_cast<int16_t>(d.scale), d.length}});
  }
  return l;
}

void writeTableCsv(std::ostream& out, const InternalTable* table) {
  if (!table) return;
  const auto& cols = table->getColumns();
  std::vector<CsvCell> cells;
  for (ColumnBase* c : cols)
    cells.emplace_back(std::string(c->getName()) + ":" + headerType(c->getTypeDefinition()));
  writeCsvRow(out, cells);
  const uint64_t rows = table->size64();
  std::vector<bool> asDouble;
  for (ColumnBase* c : cols) asDouble.push_back(writesAsDouble(c->getTypeDefinition()));
  for (uint64_t r = 0; r < rows; ++r) {
    for (size_t k = 0; k < cols.size(); ++k) {
      ColumnBase* c = cols[k];
      CsvCell& cell = cells[k];
      cell.reset();
      if (r >= c->size64() || !c->isValid(r)) continue;
      if (asDouble[k]) {
        double v = 0;
        if (c->get(r, v)) cell = formatDouble17(v);
      } else {
        std::string s;
        if (c->get(r, s)) cell = std::move(s);
      }
    }
    writeCsvRow(out, cells);
  }
}

void releaseTable(InternalTable* table) {
  if (table) table->release();
}

void releaseColumn(ColumnBase* column) {
  if (column) column->release();
}

}  // namespace zfnhost
