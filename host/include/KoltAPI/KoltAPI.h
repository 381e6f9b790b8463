// Temporary tables of the host: an in-memory table registered under a
// schema-qualified name (zfnhost::SqlRegistry) so that SQL calls can name it,
// and its removal. Errors are raised as qtk::exception.
#pragma once

#include <string>

#include "zfnhost/Export.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace KoltAPI {

class ZFNHOST_API KoltApiTempTableCreateBase {
public:
  // schema, table and a third name part (must be empty).
  KoltApiTempTableCreateBase(std::string schema, std::string table, std::string part);
  void setInternalTable(KoltCommonObjects::InternalTable* table) { m_table = table; }
  // 0: in-process (the only method served).
  void setCommunicationMethod(int method) { m_method = method; }
  // Registers the table (one partition) under schema.table.
  void create();

private:
  std::string m_schema, m_name, m_part;
  KoltCommonObjects::InternalTable* m_table = nullptr;
  int m_method = 0;
};

class ZFNHOST_API KoltApiAdmin {
public:
  void setIndexName(const std::string& schema, const std::string& table);
  // Drops the named table; raises when it is not registered (unless
  // ignoreMissing).
  void deleteIndex(bool cascade, bool ignoreMissing, bool force, bool async);

private:
  std::string m_schema, m_name;
};

}  // namespace KoltAPI
