// Kept networks (algorithm 9): the current pair (model table of numbered
// rows; RESULT and SOFTMAX of PREDICTWITHMLP_ANY) and the older pair (one
// model row; the older result layout, SOFTMAX optional), chosen by how the
// state was made and how it is used.
#pragma once

#include "Classification/NeuralNetwork/MLP/MLPModelText.h"
#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {
namespace NN_MLP {

inline constexpr int kMLPAlgorithm = 9;

class PredictStateModel : public PredictionModel {
public:
  explicit PredictStateModel(qtk::allocator& a) : PredictionModel(a, kMLPAlgorithm) {}
  void process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) override;
  ModelInternalTableAdapter adapter;
};

class PredictWithStateModel : public PredictorWithModel {
public:
  PredictWithStateModel(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m) : PredictorWithModel(a, std::move(m)) {}
  void predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
               const KIBTableList& resultTables) override;
};

class PredictStateModel_old : public PredictionModel {
public:
  explicit PredictStateModel_old(qtk::allocator& a) : PredictionModel(a, kMLPAlgorithm) {}
  void process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) override;
  ModelInternalTableAdapter adapter;
};

class PredictWithStateModel_old : public PredictorWithModel {
public:
  PredictWithStateModel_old(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m)
      : PredictorWithModel(a, std::move(m)) {}
  void predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
               const KIBTableList& resultTables) override;
};

}  // namespace NN_MLP
}  // namespace ZFN_KIB
