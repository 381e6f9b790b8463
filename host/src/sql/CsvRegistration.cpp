// zfncall's registered tables: a CSV file under a schema-qualified name,
// optionally split into partitions by one of its columns.
#include <stdexcept>

#include "KoltCommonObjects/InternalTable.h"
#include "zfnhost/Csv.h"
#include "zfnhost/SqlRegistry.h"
#include "zfnhost/TableIO.h"

namespace zfnhost {

void registerCsvTable(const std::string& spec, const std::string& file) {
  const size_t dot = spec.find('.');
  if (dot == std::string::npos || dot == 0)
    throw std::runtime_error("registered table \"" + spec + "\": expected SCHEMA.TABLE[:COLUMN]");
  const std::string schema = spec.substr(0, dot);
  std::string name = spec.substr(dot + 1), column;
  const size_t colon = name.find(':');
  if (colon != std::string::npos) {
    column = name.substr(colon + 1);
    name = name.substr(0, colon);
  }
  if (name.empty()) throw std::runtime_error("registered table \"" + spec + "\": the table name is empty");
  const auto text = CsvText::open(file);
  TableRef table;
  table.adopt(readCsvTable(name, *text, nullptr));
  size_t partitionColumn = KoltCommonObjects::InternalTable::npos;
  if (!column.empty()) {
    partitionColumn = table->findColumnIndex(column);
    if (partitionColumn == KoltCommonObjects::InternalTable::npos)
      throw std::runtime_error("registered table \"" + spec + "\": " + file + " has no column " + column);
  }
  SqlRegistry::instance().registerPartitioned(schema, name, table.get(), partitionColumn);
}

}  // namespace zfnhost
