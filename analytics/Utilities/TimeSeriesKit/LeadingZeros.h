// removeLeadingZeros: a series table (column 0 an integer time stamp, column 1
// the value) from its first time stamp that carries a value on. Despite the
// name it drops the leading NULL values, not zeros; later NULLs stay for the
// caller's own NULL check. Used by the ARIMA readers and the smoothing
// drivers.
//
//   qtk::smartptr_handle<InternalTable> series = removeLeadingZeros(data);
//   ... read series.get() ...
//
// The caller's table is never changed: when rows lead, the result is a copy
// without them (every row whose time stamp is NULL or earlier than the first
// time stamp with a value; when no row has a value, earlier than the last
// time stamp); otherwise it is the caller's table itself. Raises
// ERR_KIB_FUNCTION_ERROR ("Internal table sort fail!!!") when the table cannot
// be sorted by its time stamps.
#pragma once

#include <qtk/smartptr_handle.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

qtk::smartptr_handle<KoltCommonObjects::InternalTable> removeLeadingZeros(KoltCommonObjects::InternalTable* table);

}  // namespace ZFN_KIB
