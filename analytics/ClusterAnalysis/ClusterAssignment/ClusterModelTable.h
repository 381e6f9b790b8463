// Model tables of the clustering functions: the compact JSON text of a
// cluster model cut into rows (ROW_INDEX from 0, at most 5000 characters).
#pragma once

namespace Json {
class Value;
}
namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

void writeClusterModelTable(const Json::Value& model, KoltCommonObjects::InternalTable* table);

}  // namespace ZFN_KIB
