// Driver of the AUC entries: checks the tables, reads THREAD_NUMBER, lets
// the AUC calculator compute the area and the ROC points and writes
// ("AUC", area) and one ROC row per point (ID, FPR, TPR and, in a
// four-column ROC table, THRESHOLD; the first threshold is written 1.0).
// Without a predicted table the data table holds ID, label, probability;
// with one, the label table holds ID, true class. Probabilities are
// double columns. No input table changes.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class KIBAUCPop {
public:
  KIBAUCPop(qtk::allocator& allocator, const KoltCommonObjects::InternalTable* labels,
            const KoltCommonObjects::InternalTable* predicted, const KoltCommonObjects::InternalTable* parameters,
            KoltCommonObjects::InternalTable* auc, KoltCommonObjects::InternalTable* roc)
      : m_allocator(allocator),
        m_labels(labels),
        m_predicted(predicted),
        m_parameters(parameters),
        m_auc(auc),
        m_roc(roc) {}
  void execute();

private:
  void checkTable() const;

  qtk::allocator& m_allocator;  // the call's "KIBAUCAllocator"
  const KoltCommonObjects::InternalTable* m_labels;
  const KoltCommonObjects::InternalTable* m_predicted;
  const KoltCommonObjects::InternalTable* m_parameters;
  KoltCommonObjects::InternalTable* m_auc;
  KoltCommonObjects::InternalTable* m_roc;
};

}  // namespace ZFN_KIB
