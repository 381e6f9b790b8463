// The self-organizing map functions (SELFORGMAP, its model form, SOM_ANY):
// table checks, parameters, the feature block (optionally min-max or
// mean/AAD normalised), one trained map, its cells and the per-row
// assignments, and with a model table the JSON "SOM" cluster model that
// cluster assignment reads. The caller's data table is only read.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBSOMDriverPop {
public:
  // `model` may be null (no model written).
  KIBSOMDriverPop(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                  KoltCommonObjects::InternalTable* map, KoltCommonObjects::InternalTable* assign,
                  KoltCommonObjects::InternalTable* model)
      : m_data(data), m_params(params), m_map(map), m_assign(assign), m_model(model) {}
  void execute();

private:
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_map;
  KoltCommonObjects::InternalTable* m_assign;
  KoltCommonObjects::InternalTable* m_model;
};

}  // namespace ZFN_KIB
