// WEIGHTEDTABLE and WEIGHTEDTABLE_ANY: one score per data row, the sum over
// the attributes p of weight_p * map_p(value), the attributes in column
// order (WeightedTable.h). Tables: data (id, then U attribute columns), map
// function (keys of attribute p in column 2p, mapped values in 2p + 1),
// weights (row p: weight, discrete flag, number of map rows to use),
// parameters (THREAD_NUMBER row ranges per attribute), result (id, score).
// Shapes are checked before any attribute is read: at least one attribute,
// three weights columns with U rows, 2U map columns, row counts within the
// map table, an attribute type a map takes.
#pragma once

namespace qtk {
class allocator;
}
namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class CalWeightTable {
public:
  CalWeightTable(qtk::allocator& allocator, KoltCommonObjects::InternalTable* data,
                 KoltCommonObjects::InternalTable* mapFunction, KoltCommonObjects::InternalTable* weights,
                 KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* result)
      : m_allocator(allocator),
        m_data(data),
        m_mapFunction(mapFunction),
        m_weights(weights),
        m_params(params),
        m_result(result) {}
  void execute();

private:
  qtk::allocator& m_allocator;
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_mapFunction;
  KoltCommonObjects::InternalTable* m_weights;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
