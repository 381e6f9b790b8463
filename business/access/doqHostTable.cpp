// Table access through the host's table library.
#include "access/doqHost.h"

#include "KoltCommonObjects/InternalTable.h"

namespace businessFunctions {
namespace host {

size_t columnCount(const Tab* t) { return t->getColumnCount(); }
Col* column(const Tab* t, size_t i) { return t->getColumn(i); }
std::string tableName(const Tab* t) { return std::string(t->getName().c_str()); }

}  // namespace host
}  // namespace businessFunctions
