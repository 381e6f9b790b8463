// ForecastRowWriter: appends (name, value) rows to a two-column statistics
// table whose value column is a number or a text column; numbers go into a
// text column as model-format text (counts as integers).
//
//   ForecastRowWriter out(table);          // from the table's current end
//   out.put("MSE", 1.25); out.putCount("NUMBER_OF_ITERATIONS", 212);
#pragma once

#include <cstdint>
#include <string>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/Kits/ModelTextWriter.h"

namespace ZFN_KIB {

class ForecastRowWriter {
public:
  explicit ForecastRowWriter(KoltCommonObjects::InternalTable* table)
      : m_names(table->getColumn(0)),
        m_values(table->getColumn(1)),
        m_text(KoltTypes::isTextCode(m_values->getValueType())),
        m_row(table->size64()) {}

  bool text() const { return m_text; }
  void put(const char* name, double v) {
    m_names->set(m_row, name);
    if (m_text)
      m_values->set(m_row, ModelTextWriter::formatDouble(v));
    else
      m_values->set(m_row, v);
    ++m_row;
  }
  void putCount(const char* name, std::uint64_t v) {
    m_names->set(m_row, name);
    if (m_text)
      m_values->set(m_row, std::to_string(v));
    else
      m_values->set(m_row, static_cast<std::int64_t>(v));
    ++m_row;
  }
  void putText(std::string_view name, std::string_view v) {
    m_names->set(m_row, name);
    m_values->set(m_row, v);
    ++m_row;
  }

private:
  KoltCommonObjects::ColumnBase* m_names;
  KoltCommonObjects::ColumnBase* m_values;
  bool m_text;
  std::uint64_t m_row;
};

}  // namespace ZFN_KIB
