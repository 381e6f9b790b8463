#include "vedivodo/rm_fileconnector.h"

#include <ostream>

#include "vedivodo/rm_messages.h"

namespace RM {

CoreSizeType FileConnector::writeStream(std::wostream& os, const std::vector<CoreString>& tableNames,
                                        VedivodO& relatiom) {
  os << L"// tables of the relational table store" << L'\n';
  CoreSizeType written = 0;
  for (const CoreString& name : tableNames) {
    const Table* table = relatiom.getTable(name);
    if (!table) {
      RMMessage(CORE::MSGMGR_ERROR_LEVEL)
          << L"<RM> table " << std::wstring(name.begin(), name.end()) << L" does not exist and is not written";
      continue;
    }
    os << *table;
    ++written;
  }
  return written;
}

}  // namespace RM
