// Training drivers of the multilayer perceptron: CREATEMLP_ANY (targets
// named by DEPENDENT_VARIABLE, an optional ID, an optional parameter search,
// the model text in numbered 5000-byte rows) and the older CREATEBPNN form
// (the last TARGET_COLUMN_NUM columns are the targets, THREAD_NUMBER, one
// model row behind the "JSON" marker). Both work on their own copies of the
// data and parameter tables: the caller's tables come back as passed.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <qtk/smartptr_handle.h>

#include "Classification/NeuralNetwork/MLP/MLPTrainer.h"
#include "Utilities/CrossValidation/CVCore.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace tulm {
class ZFNProgressIndicator;
}

namespace ZFN_KIB {
namespace Utility {
class DataTableViewBase;
}

namespace NN_MLP {

// The coding of the training columns (inputs first, the last targetCount
// columns the targets).
struct TrainingColumns {
  bool classification = true;
  std::int32_t normalization = 1;
  std::uint64_t targetCount = 1;
  std::vector<ColumnInformation> columns;
  std::uint64_t inputWidth = 0;
  std::uint64_t outputWidth = 0;
  std::vector<std::pair<double, double>> targetRanges;

  // Describes every column of `data`; `categorical` flags the integer
  // columns to one-hot code.
  void fillColInf(const KoltCommonObjects::InternalTable* data, const std::vector<bool>& categorical);
};

class CreateModelDriver {
public:
  CreateModelDriver(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                    KoltCommonObjects::InternalTable* model, KoltCommonObjects::InternalTable* trainingLog,
                    KoltCommonObjects::InternalTable* statistic, KoltCommonObjects::InternalTable* selParams,
                    tulm::ZFNProgressIndicator* progress, qtk::allocator& allocator);
  void execute();

private:
  void runPrmSlc(const Utility::DataTableViewBase& view, bool& timedOut, bool& found);

  qtk::smartptr_handle<KoltCommonObjects::InternalTable> m_data;
  qtk::smartptr_handle<KoltCommonObjects::InternalTable> m_params;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_trainingLog;
  KoltCommonObjects::InternalTable* m_statistic;
  KoltCommonObjects::InternalTable* m_selParams;
  tulm::ZFNProgressIndicator* m_progress;
  std::uint64_t m_threads = 1;
  bool m_batch = false;
  std::int64_t m_maxIteration = 100;
  bool m_json = true;
  CV::SearchSettings m_search;
  TrainingColumns m_coding;
  qtk::allocator& m_allocator;  // the call's: the loaded rows, the search's folds and the networks
};

class CreateModelDriver_old {
public:
  CreateModelDriver_old(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                        KoltCommonObjects::InternalTable* results, KoltCommonObjects::InternalTable* model,
                        KoltCommonObjects::InternalTable* iterations, qtk::allocator& allocator);
  void execute();

private:
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_results;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_iterations;
  TrainingColumns m_coding;
  qtk::allocator& m_allocator;  // the run's: the loaded rows and the network
};

// A double as text that reads back to the same value.
std::string statisticNumber(double v);

}  // namespace NN_MLP
}  // namespace ZFN_KIB
