// FP-growth rules (FPGROWTH, FPGROWTH_ANY, the relational
// FPGROWTH__OVERLOAD_2_3 forms and, per group, MASSIVE_FPGROWTH and
// MASSIVE_FPGROWTH__OVERLOAD_2_4): table checks, parameters, baskets (id
// and item columns of any type the pattern admits, read as text like
// Apriori's), the frequent item sets of FPGrowth, every split of each set
// (masks 1 .. 2^n - 2, bit i puts item i into the antecedent) under the
// restrictions, the consequent limit and the thresholds, levels in length
// order, sets in lexicographic order of their inner ids. Rule table
// "[IS][IS]ddd" or the relational tables "I[IS]", "I[IS]", "Iddd". The
// caller's data table is only read. The pipeline runs in the host job
// FPGrowthJob beside the poller "CheckParallel " on one stop flag: a cancel
// request or the time limit fails the call and no output is written.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBFPGrowthDriverPop {
public:
  KIBFPGrowthDriverPop(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                       KoltCommonObjects::InternalTable* rules)
      : m_data(data), m_params(params), m_rules(rules) {}
  KIBFPGrowthDriverPop(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                       KoltCommonObjects::InternalTable* preRules, KoltCommonObjects::InternalTable* postRules,
                       KoltCommonObjects::InternalTable* statistics)
      : m_data(data), m_params(params), m_pre(preRules), m_post(postRules), m_stats(statistics) {}
  void execute();

private:
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_rules = nullptr;
  KoltCommonObjects::InternalTable* m_pre = nullptr;
  KoltCommonObjects::InternalTable* m_post = nullptr;
  KoltCommonObjects::InternalTable* m_stats = nullptr;
};

}  // namespace ZFN_KIB
