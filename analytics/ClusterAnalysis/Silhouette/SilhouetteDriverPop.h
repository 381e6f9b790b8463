// SLIGHTSILHOUETTE: the slight (centre-based) silhouette of a clustering the
// caller already has. The data table holds attribute columns and, last, the
// row's cluster label (integer or text); the result is one number.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class SilhouetteDriverPop {
public:
  SilhouetteDriverPop(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                      KoltCommonObjects::InternalTable* result)
      : m_data(data), m_params(params), m_result(result) {}
  void execute();

private:
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
