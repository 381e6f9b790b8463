// Sample covariance or Pearson correlation matrix of the numeric columns of
// a table (catalogue function MULTIVARSTAT).
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBMultivariateStatPop {
public:
  KIBMultivariateStatPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                         KoltCommonObjects::InternalTable* result)
      : m_data(data), m_params(params), m_result(result) {}
  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
