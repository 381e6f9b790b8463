// The point-geometry form of DBSCAN reads its data table (ID, geometry)
// through the host's spatial library into a working table of the ID column
// and the double columns "X" and "Y"; the caller's table is only read.
#pragma once

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

namespace ZFN_KIB {

// Raises ERR_KIB_COMM_NULL_VALUES_IN_TABLE for a NULL cell and
// ERR_KIB_CLUSTER_PREPROCESS for an empty or non-point geometry.
qtk::smartptr_handle<KoltCommonObjects::InternalTable> geoPointTable(const KoltCommonObjects::InternalTable* data);

}  // namespace ZFN_KIB
