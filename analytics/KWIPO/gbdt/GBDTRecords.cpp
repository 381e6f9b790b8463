#include "KWIPO/gbdt/GBDTRecords.h"

#include <limits>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

namespace ZFN_KIB {
namespace kwipo {
namespace gbdt {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

void buildTab(const char* signature, InternalTable* table) {
  for (std::size_t i = 0; signature != nullptr && signature[i] != '\0'; ++i) {
    int code = 0;
    switch (signature[i]) {
      case 'I':
        code = KoltTypes::TYPE_INT;
        break;
      case 'D':
        code = KoltTypes::TYPE_DOUBLE;
        break;
      case 'S':
        code = KoltTypes::TYPE_STRING;
        break;
      default:
        continue;
    }
    table->addColumnNoAddRef(ColumnBase::create("COL_" + std::to_string(i), KoltTypes::TypeDefinition(code, 0)));
  }
}

namespace {

const ColumnBase* cell(const InternalTable* t, std::size_t col, std::uint64_t row) {
  if (t == nullptr || col >= t->getColumnCount()) return nullptr;
  const ColumnBase* c = t->getColumn(col);
  return row < c->size64() && c->isValid(row) ? c : nullptr;
}

}  // namespace

bool getInt(const InternalTable* t, std::size_t col, std::uint64_t row, std::int64_t& v) {
  const ColumnBase* c = cell(t, col, row);
  std::int32_t i = 0;
  if (c == nullptr || !c->get(row, i)) return false;
  v = i;
  return true;
}

bool getDouble(const InternalTable* t, std::size_t col, std::uint64_t row, double& v) {
  const ColumnBase* c = cell(t, col, row);
  return c != nullptr && c->get(row, v);
}

bool getText(const InternalTable* t, std::size_t col, std::uint64_t row, std::string& v) {
  const ColumnBase* c = cell(t, col, row);
  return c != nullptr && c->get(row, v);
}

std::uint64_t appendRow(InternalTable* t) {
  const std::uint64_t r = t->size64();
  t->resize(r + 1);
  return r;
}

void setInt(InternalTable* t, std::size_t col, std::uint64_t row, std::int64_t v) {
  if (col < t->getColumnCount()) t->getColumn(col)->set(row, static_cast<std::int32_t>(v));
}

void setDouble(InternalTable* t, std::size_t col, std::uint64_t row, double v) {
  if (col < t->getColumnCount()) t->getColumn(col)->set(row, v);
}

void setText(InternalTable* t, std::size_t col, std::uint64_t row, const std::string& v) {
  if (col < t->getColumnCount()) t->getColumn(col)->set(row, std::string_view(v));
}

}  // namespace gbdt
}  // namespace kwipo
}  // namespace ZFN_KIB
