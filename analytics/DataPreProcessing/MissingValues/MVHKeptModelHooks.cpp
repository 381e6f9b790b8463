// The imputation used around kept models: the rules stored with a model are
// applied to new data in place, and the optional NULL_VALUE_ELIMINATE
// cleaning of prediction input.
#include <algorithm>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "DataPreProcessing/MissingValues/MissingValueHandler.h"
#include "StateEnabledFunctions/MVHCommon.h"
#include "StateEnabledFunctions/StateFunctions.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

namespace {

// Adapter that lets ImputeStrategy::parseFromModel read ImputeRules: position maps a column name
// to an index shared by types and values. The rules are held by reference, so they must outlive
// the object; here both last through one applyImputeRules call.
class RulesModel : public MVH::ImputeModelBase {
public:
  explicit RulesModel(const MVHCommon::ImputeRules& r) : m_r(r) {}
  bool getImputeStatistics(const std::string& name, MVH::COLUMN_SPECIFIED_IMPUTATION_TYPE& code,
                           std::string& text) const override {
    const auto it = m_r.position.find(name);
    if (it == m_r.position.end()) return false;
    code = static_cast<MVH::COLUMN_SPECIFIED_IMPUTATION_TYPE>(m_r.types[it->second]);
    text = m_r.values[it->second];
    return true;
  }

private:
  const MVHCommon::ImputeRules& m_r;
};

}  // namespace

namespace MVHCommon {

void applyImputeRules(InternalTable* data, const ImputeRules& rules, int threads, qtk::allocator& allocator) {
  if (data == nullptr || data->getColumnCount() == 0) return;
  // Source and output are the same table, so values are filled in place and a DELETE rule removes
  // rows from data itself.
  MVH::ImputeStrategy s(data, data);
  s.setThreadNumber(threads);
  RulesModel model(rules);
  // With true here, a column absent from the rules keeps its nulls instead of raising an error.
  s.parseFromModel(model, true);
  MVH::MissingValueHandler h(allocator);
  h.impute(s, true);
}

}  // namespace MVHCommon

void stateImputeMissings(InternalTable* data, InternalTable* params, qtk::allocator& allocator) {
  if (data == nullptr || params == nullptr || data->getColumnCount() == 0) return;
  // A null handler means NULL_VALUE_ELIMINATE is 0 and data is untouched, so a table that was
  // empty already passes without the error below.
  if (!MVH::imputeMissings(data, params, allocator)) return;
  if (data->size64() == 0)
    MVH::missingsError("table " + std::string(data->getName().data(), data->getName().size()) +
                       " is empty after applying the imputation strategy! Try to use imputation types other than "
                       "'DELETE'.");
}

}  // namespace ZFN_KIB
