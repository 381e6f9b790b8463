// Agglomerative hierarchical clustering for HCAGGLOMERATE and
// HCAGGLOMERATE_ANY: checks the tables, leaves out the EXCLUDED_FEATURE
// columns (through a view: DATA itself is not changed), reads the
// parameters, copies and normalises the data, builds the distance array,
// merges until one cluster is left, writes the merge sequence into
// COMBINEPROCESS (STAGE, CLUSTER_A, CLUSTER_B, MINDISTANCE rounded to four
// decimals) and cuts the tree into CLUSTER_NUM clusters for RESULT (numbered
// from 1 by the smallest row of each cluster). A call that would need more
// memory than the allocator has, or a CLUSTER_NUM above the row count, is
// refused before the arrays are made. The cancel flag is polled between the
// steps and inside the distance and merge work.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBHCAgglomerateDriverPop {
public:
  KIBHCAgglomerateDriverPop(const KoltCommonObjects::InternalTable* data,
                            const KoltCommonObjects::InternalTable* params,
                            KoltCommonObjects::InternalTable* combineProcess, KoltCommonObjects::InternalTable* result);
  void execute();

private:
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_combine;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
