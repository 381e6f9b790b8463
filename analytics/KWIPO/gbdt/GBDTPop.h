// The driver of DISTRIBUTED_GBDT and DISTRIBUTED_GBDT_ANY: the coordinator of
// a distributed boosted-tree training over the partitions of a host table.
// IN names the data table ("data_table", schema, table) and its clone
// ("clone_table", ...); the host runs DISTRIBUTED_GBDT_WORKER on every
// partition. The driver reads the parameters, loads the partitions, merges
// their column descriptions and categories, has the nulls replaced, runs the
// boosting loop (Host) and ends the run. Every failure after the load ends
// the workers first; nothing is written to the outputs of a failed run.
#pragma once

#include <string>
#include <vector>

#include <ZFN/ZFNBase.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace kwipo {
namespace gbdt {

class Pop {
public:
  Pop(const ZFNBase& base, const KoltCommonObjects::InternalTable* in, const KoltCommonObjects::InternalTable* params,
      KoltCommonObjects::InternalTable* model, KoltCommonObjects::InternalTable* importance,
      KoltCommonObjects::InternalTable* confusion)
      : m_base(base), m_in(in), m_params(params), m_model(model), m_importance(importance), m_confusion(confusion) {}
  void execute();

private:
  const ZFNBase& m_base;
  const KoltCommonObjects::InternalTable* m_in;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_importance;
  KoltCommonObjects::InternalTable* m_confusion;
};

}  // namespace gbdt
}  // namespace kwipo
}  // namespace ZFN_KIB
