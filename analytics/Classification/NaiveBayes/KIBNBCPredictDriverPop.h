// NBCPREDICT (data, parameters, model, result) and NBCPREDICT_ANY (data,
// model, parameters, result) from a model table: loads the JSON or PMML
// model into an engine and writes per data row its identifier and class
// (two result columns), with the class's log score (three columns), or with
// VERBOSE_OUTPUT 1 one row per data row and class. The kept model of the
// same prediction (NBCPredictStateModel.h) shares the checks and the
// result writing.
#pragma once

#include <cstdint>
#include <string_view>

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class CNaiveBayesTandP;

class KIBNBCPredictDriverPop {
public:
  KIBNBCPredictDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* parameters,
                         KoltCommonObjects::InternalTable* model, KoltCommonObjects::InternalTable* result)
      : dataTable(data), parameterTable(parameters), modelTable(model), resultTable(result) {}

  void execute();

  void verifyModelTbl() const;
  // Data, parameter and result tables; sets withScores.
  void verifyTbl();
  void readModelParameters();
  // Threads, and VERBOSE_OUTPUT when `verboseToo`.
  void readParameters(bool verboseToo = true);
  // Checks the data against the model and writes the result table.
  // The per-row predictions live in `allocator`.
  void predict(const CNaiveBayesTandP& engine, qtk::allocator& allocator) const;

  std::int32_t threadCount = 1;
  bool modelFormat = false;
  double laplace = 0;
  bool withScores = true;
  bool verbose = false;
  KoltCommonObjects::InternalTable* dataTable;
  KoltCommonObjects::InternalTable* parameterTable;
  KoltCommonObjects::InternalTable* modelTable;
  KoltCommonObjects::InternalTable* resultTable;
};

// The thread count of the naive Bayes functions: with a THREAD_RATIO row the
// truncated share of the cores (at least 1; 1 for a ratio outside [0, 1]),
// otherwise THREAD_NUMBER (1 to 512, default 1).
std::int32_t naiveBayesThreads(const KoltCommonObjects::InternalTable* parameters);
// Whether a row of the parameter table has this name.
bool naiveBayesNamesParameter(const KoltCommonObjects::InternalTable* parameters, std::string_view name);

}  // namespace ZFN_KIB
