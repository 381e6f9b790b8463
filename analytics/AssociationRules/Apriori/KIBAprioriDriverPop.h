// One Apriori rule-mining call (APRIORIRULE, APRIORIRULE_ANY,
// APRIORIRULE__OVERLOAD_2_1, APRIORIRULE2, APRIORIRULE2_ANY): table checks,
// parameters, baskets, the frequent item sets with the searcher
// IS_USE_PREFIX_TREE selects, and the rules in the one-table or the
// three-table form, written directly (PMML_EXPORT 0) or through the PMML
// association model whose document fills the model table (1: one row, 2:
// pieces of 5000 characters). The data table is only read; a data table
// without rows returns at once without reading the parameters.
#pragma once

#include "AssociationRules/Common/FreqMiningDriverBase.h"

namespace ZFN_KIB {

class KIBAprioriDriverPop : public FreqMiningDriverBase {
public:
  // One-table form; model may be null (no model table: PMML_EXPORT counts as 0).
  KIBAprioriDriverPop(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                      KoltCommonObjects::InternalTable* rules, KoltCommonObjects::InternalTable* model)
      : FreqMiningDriverBase(data, params, rules, model), m_withoutModelTable(model == nullptr) {}
  // Three-table form.
  KIBAprioriDriverPop(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                      KoltCommonObjects::InternalTable* statistics, KoltCommonObjects::InternalTable* antecedents,
                      KoltCommonObjects::InternalTable* consequents, KoltCommonObjects::InternalTable* model)
      : FreqMiningDriverBase(data, params, nullptr, model),
        m_threeTableForm(true),
        m_statistics(statistics),
        m_antecedents(antecedents),
        m_consequents(consequents) {}

  void execute();

private:
  bool m_threeTableForm = false;
  bool m_withoutModelTable = false;
  KoltCommonObjects::InternalTable* m_statistics = nullptr;
  KoltCommonObjects::InternalTable* m_antecedents = nullptr;
  KoltCommonObjects::InternalTable* m_consequents = nullptr;
};

}  // namespace ZFN_KIB
