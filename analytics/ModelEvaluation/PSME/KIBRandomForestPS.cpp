/*
 * Trains random forests and searches for the best try number by out-of-bag accuracy.
 * parameter_selection builds the candidate list and passes it to the inherited grid_search;
 * getEvaluationValue scores a candidate by putting it in the parameters, calling trainForest and
 * reading the error-rate table. All trainings share the same four output tables, so a score must
 * be read before the next training empties them.
 */
#include "ModelEvaluation/PSME/KIBRandomForestPS.h"

#include <cmath>

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/RandomForests/RFTrainingDriverPop.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

void KIBRandomForestPS::trainForest(const InternalTable* features, InternalTable* parameters, const TableList& tables) {
  for (InternalTable* t : tables)
    if (t != nullptr) t->clear();
  OwnedTable copy;
  copy.adopt(features->clone());
  const KIBSubAllocator run(qtk::allocator::global_allocator(), kRfTrainingAllocatorName);
  // The trainer works in the sub-allocator's node, so `run` is declared first and outlives it. The
  // parameters are passed on uncopied.
  RFTrainingDriverPop trainer(run.get(), copy.get(), parameters, tables[0], tables[1], tables[2], tables[3]);
  trainer.execute();
}

double KIBRandomForestPS::outOfBagAccuracy(const InternalTable* errorRate) {
  if (errorRate == nullptr || errorRate->size64() == 0 || errorRate->getColumnCount() < 2)
    KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_EXCEPTION, "EXCEPT", "the random forest gave no out-of-bag error rate");
  double e = 0;
  // The last row stands for the complete forest; an error rate of 0.08 there gives an accuracy of
  // 0.92.
  errorRate->getColumn(1)->get(errorRate->size64() - 1, e);
  return 1.0 - e;
}

double KIBRandomForestPS::getEvaluationValue(const InternalTable* data, InternalTable* parameters,
                                             const TableList& tables) {
  std::string name;
  for (std::uint64_t r = 0; r < parameters->size64(); ++r) {
    name.clear();
    if (!parameters->getColumn(0)->get(r, name) || name != "TRY_NUM") continue;
    double v = 0;
    parameters->getColumn(2)->get(r, v);
    // The candidate arrives as a double in column 2 and is moved to the integer column, so 3.0
    // becomes the integer 3.
    parameters->getColumn(1)->set(r, static_cast<std::int32_t>(std::trunc(v)));
    parameters->getColumn(2)->setNull(r);  // one value a row: the candidate is the integer now
  }
  trainForest(data, parameters, tables);
  return outOfBagAccuracy(tables[2]);
}

int KIBRandomForestPS::parameter_selection(const InternalTable* features, InternalTable* parameters,
                                           const TableList& tables) {
  const int m = static_cast<int>(features->getColumnCount());
  KibParameters<int> ip(parameters);
  ip.registerParameter("TRY_NUM_MIN", 1, new btChecker<int>(1, true));
  ip.registerParameter("TRY_NUM_STEP", 1, new btChecker<int>(1, true));
  // m includes the dependent column, as only the ID was left out of the table, hence the default
  // of m - 1.
  ip.registerParameter("TRY_NUM_MAX", m - 1, new rangeChecker<int>(0, m, false, false));
  const int low = ip["TRY_NUM_MIN"], step = ip["TRY_NUM_STEP"], high = ip["TRY_NUM_MAX"];
  if (low > high) KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_EXCEPTION, "EXCEPT", "invalid min and max parameter for RF");
  std::vector<double> candidates;
  // The counter is wider than int so that adding a large step cannot overflow. With minimum 1,
  // step 2 and maximum 6 the candidates are 1, 3 and 5; the maximum is tried only when a step
  // lands on it.
  for (long long v = low; v <= high; v += step) candidates.push_back(static_cast<double>(v));
  const std::vector<double> chosen = grid_search(features, parameters, tables, {candidates}, {"TRY_NUM"});
  return static_cast<int>(std::trunc(chosen.at(0)));
}

}  // namespace ZFN_KIB
