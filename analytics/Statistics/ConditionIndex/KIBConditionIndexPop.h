// Condition index (CONDITIONINDEX, CONDITIONINDEX_ANY): collinearity of the
// columns of a design table. Principal component analysis of the selected
// columns (with INCLUDE_INTERCEPT 1 also a column of ones, and then without
// centring) gives per component the eigenvalue, the condition index and the
// variance-decomposition proportion of every column; when the condition
// number exceeds 30, HELPER names the columns that load at least half their
// variance on the last component. DATA is left as it is (with HAS_ID 0 the
// analysis gets an identifier column of its own).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBConditionIndexPop {
public:
  KIBConditionIndexPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                       KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* helper)
      : m_data(data), m_params(params), m_result(result), m_helper(helper) {}

  void execute();

private:
  void readParameters();
  void checkTables();
  void selectFeatures();

  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_helper;
  std::uint32_t m_threads = 1;
  bool m_intercept = true;
  int m_scaling = 1;
  bool m_hasId = true;
  std::string m_selectedFeatures;
  // One bit per column of the analysed layout after its identifier: bit k for
  // column k + 1, the last bit for the intercept.
  std::vector<bool> m_selection;
};

}  // namespace ZFN_KIB
