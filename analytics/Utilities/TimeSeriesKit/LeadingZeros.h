// removeLeadingZeros: a copy of a (time stamp, value, ...) table without the
// rows that come, in time order, before the first row with a value (rows
// whose time stamp is NULL go too, unless the first row in time order
// already has a value). The caller's table is left unchanged.
#pragma once

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

namespace ZFN_KIB {

qtk::smartptr_handle<KoltCommonObjects::InternalTable> removeLeadingZeros(
    const KoltCommonObjects::InternalTable* table);

}  // namespace ZFN_KIB
