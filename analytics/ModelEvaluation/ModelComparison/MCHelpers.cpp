/*
 * Builds and edits four-column parameter tables and creates empty typed tables from a JSON text.
 * The three typed inserts go through mchAppendRow, which writes the name and one value column;
 * changeOrAddIntParm falls back on insertIntParm when no row has the name. Column 0 serves as the
 * row count throughout, so a row must have its name cell written to exist. The JSON path traces
 * and raises bad input through mchFail, and the caller's list then keeps the tables appended
 * before the failing one.
 */
#include "ModelEvaluation/ModelComparison/MCHelpers.h"

#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include <json/json.h>
#include <KoltCommonObjects/InternalTable.h>
#include <qtk/string.h>

#include "Utilities/Kits/ModelTextWriter.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace MODELCOMP {

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

constexpr std::string_view kUnit = "ModelEvaluation/ModelComparison/MCHelpers";

// `trace`, when given, is the trace line in place of the message.
[[noreturn]] void mchFail(std::string_view message, std::string_view trace = {}) {
  KIB_TRACE(TRACE_KIB_MODELCOMP, 1) << (trace.empty() ? message : trace);
  KIB_RAISE(ERR_KIB_MODEL_COMPARISON_ERROR, "ERROR", std::string(message));
}

// The new row's index n is the size of column 0 before the name goes in. Columns 1 to 3 are each
// set NULL first and then the chosen one is filled, which keeps all four columns equally long.
// With 5 rows present, insertIntParm writes the name and the integer at row 5 and leaves the
// double and the text there NULL.
void mchAppendRow(InternalTable* table, std::string_view name, int column,
                  const std::function<void(ColumnBase*)>& set) {
  const std::uint64_t n = table->getColumn(0)->size64();
  table->getColumn(0)->set(n, name);
  for (int c = 1; c < 4; ++c) {
    ColumnBase* col = table->getColumn(static_cast<std::size_t>(c));
    col->setNull(n);
    if (c == column) set(col);
  }
}

ColumnBase* mchNewColumn(const std::string& name, int code) {
  return ColumnBase::create(name, KoltTypes::TypeDefinition(code, 0));
}

}  // namespace

void insertStrParm(InternalTable* table, std::string_view name, std::string_view value) {
  // Read before mchAppendRow writes the name, because column 0 is one row longer by the time the
  // setter runs. The integer and double inserts depend on the same order.
  const std::uint64_t n = table->getColumn(0)->size64();
  mchAppendRow(table, name, 3, [&](ColumnBase* c) { c->set(n, value); });
}

void insertIntParm(InternalTable* table, std::string_view name, std::int32_t value) {
  const std::uint64_t n = table->getColumn(0)->size64();
  mchAppendRow(table, name, 1, [&](ColumnBase* c) { c->set(n, value); });
}

void insertDoubleParm(InternalTable* table, std::string_view name, double value) {
  const std::uint64_t n = table->getColumn(0)->size64();
  mchAppendRow(table, name, 2, [&](ColumnBase* c) { c->set(n, value); });
}

void changeOrAddIntParm(InternalTable* table, std::string_view name, std::int32_t value) {
  std::string s;
  for (std::uint64_t r = 0; r < table->getColumn(0)->size64(); ++r) {
    s.clear();
    if (table->getColumn(0)->get(r, s) && s == name) {
      // Replaces just the integer cell of the first match; later rows of the same name and the
      // other value columns of this row keep their contents.
      table->getColumn(1)->set(r, value);
      return;
    }
  }
  insertIntParm(table, name, value);
}

std::string sourceLocation(std::string_view unit, int line) {
  return std::string(unit) + ":" + std::to_string(line) + " ";
}

TableHandle createParameterTable() {
  TableHandle t;
  t.adopt(InternalTable::create("PARAMETERS"));
  // The column order is fixed by the inserts above, which address the integer as column 1, the
  // double as 2 and the text as 3.
  t->addColumnNoAddRef(mchNewColumn("name", KoltTypes::TYPE_STRING));
  t->addColumnNoAddRef(mchNewColumn("intargs", KoltTypes::TYPE_INT));
  t->addColumnNoAddRef(mchNewColumn("doubleargs", KoltTypes::TYPE_DOUBLE));
  t->addColumnNoAddRef(mchNewColumn("strargs", KoltTypes::TYPE_STRING));
  return t;
}

void createTableByJson(std::vector<TableHandle>& tables, std::string_view json, const InternalTable* reference) {
  Json::Value root;
  if (!ModelTextWriter::parseJson(std::string(json), root) || !root.isObject())
    mchFail("JSON: can not parse the source string of table information!");
  const Json::Value& names = root["ColumnNames"];
  const Json::Value& types = root["ColumnTypes"];
  const Json::Value& tableNames = root["TableNames"];
  // The table names set the count. A missing key reads as a JSON null of size 0, so an object with
  // none of the three keys passes the check below and yields no tables.
  const Json::ArrayIndex n = tableNames.size();
  if (names.size() != n || types.size() != n)
    mchFail("JSON: size of column names, column types, table names does not equal!");
  standardOutputLine(sourceLocation(kUnit, __LINE__) + "num of tables = " + std::to_string(n));
  for (Json::ArrayIndex i = 0; i < n; ++i) {
    TableHandle t;
    t.adopt(InternalTable::create(tableNames[i].asString()));
    const std::string letters = types[i].asString();
    const Json::Value& columnNames = names[i];
    for (Json::ArrayIndex j = 0; j < letters.size(); ++j) {
      // A letter without a matching name still makes a column, with an empty name; surplus names
      // are ignored.
      const std::string name = j < columnNames.size() ? columnNames[j].asString() : std::string();
      const char l = letters[j];
      int code = 0;
      if (l == 'I') {
        code = KoltTypes::TYPE_INT;
      } else if (l == 'S') {
        code = KoltTypes::TYPE_STRING;
      } else if (l == 'D' || l == 'd') {
        code = KoltTypes::TYPE_DOUBLE;
      } else if (l == '0' || l == '1') {
        const ColumnBase* ref =
            reference == nullptr ? nullptr : reference->getColumn(static_cast<std::size_t>(l - '0'));
        if (ref == nullptr) mchFail("reference table is invalid", "create table: reference table is invalid");
        const int c = ref->getValueType();
        if (c == KoltTypes::TYPE_INT || c == KoltTypes::TYPE_STRING || c == KoltTypes::TYPE_DOUBLE) code = c;
        // The reference column has some other type, so this letter makes no column and the later
        // ones move up. With the letters "0D" the double column then becomes column 0, but it
        // keeps the second name because names go by letter position.
        if (code == 0) continue;
      } else {
        standardOutputLine("cannot recognize");
        mchFail("createTableByString: invalid type");
      }
      t->addColumnNoAddRef(mchNewColumn(name, code));
    }
    tables.push_back(t);
  }
}

}  // namespace MODELCOMP
}  // namespace ZFN_KIB
