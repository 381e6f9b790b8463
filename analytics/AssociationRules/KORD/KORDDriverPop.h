// Top-k rule discovery (KORD, KORD_ANY, per group MASSIVE_KORD): the k best
// rules antecedent => one item by leverage, lift, support or confidence.
// Tables in driver order: data "[IS][IS]", parameters "SIdS", antecedents
// "IS", consequents "IS", statistics "Iddddd" (rule id, support, confidence,
// lift, leverage, measure). Rules are written by ascending consequent item,
// each consequent's rules in admission order. A data table without rows
// returns at once; the data table is only read.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KORDDriverPop {
public:
  KORDDriverPop(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                KoltCommonObjects::InternalTable* antecedents, KoltCommonObjects::InternalTable* consequents,
                KoltCommonObjects::InternalTable* statistics)
      : m_data(data), m_params(params), m_ante(antecedents), m_cons(consequents), m_stats(statistics) {}
  void execute();

private:
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_ante;
  KoltCommonObjects::InternalTable* m_cons;
  KoltCommonObjects::InternalTable* m_stats;
};

}  // namespace ZFN_KIB
