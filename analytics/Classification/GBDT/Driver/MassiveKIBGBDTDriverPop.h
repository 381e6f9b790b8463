// The per-group drivers of the boosted trees: MASSIVE_GBDTTRAIN (outputs CV
// statistics and model) and its overload with five outputs (model,
// importance, confusion matrix, statistics, CV parameters), and
// MASSIVE_GBDTPREDICT (data, parameters, model; result).
#pragma once

#include <vector>

#include "Classification/GBDT/Driver/KIBGBDTPredictDriverPop.h"
#include "MassProcessingFunctions/MassProcessingBase.h"
#include "MassProcessingFunctions/MassiveDriverOf.h"

namespace ZFN_KIB {

class MassiveKIBGBDTTrainDriverPop : public MassProcessingBase {
public:
  // data, parameters, then the two or five outputs in catalogue order.
  template <class... Tables>
  MassiveKIBGBDTTrainDriverPop(qtk::allocator& allocator, KoltCommonObjects::InternalTable* errorTable,
                               KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                               Tables*... outputs)
      : MassProcessingBase(allocator, errorTable), m_inputs{data, params}, m_outputs{outputs...} {}

  bool getInputTables(qtk::vector<KoltCommonObjects::InternalTable*>& inputs) override;
  bool getOutputTables(qtk::vector<KoltCommonObjects::InternalTable*>& outputs) override;
  unsigned getParmTableIndex() override { return 1; }
  // Two outputs: CV statistics and model; five: model, importance,
  // confusion matrix, statistics, CV parameters. Other counts: not run.
  bool wrapExecute(qtk::vector<KoltCommonObjects::InternalTable*>& inputs,
                   qtk::vector<KoltCommonObjects::InternalTable*>& outputs) override;

private:
  std::vector<KoltCommonObjects::InternalTable*> m_inputs;
  std::vector<KoltCommonObjects::InternalTable*> m_outputs;
};

class MassiveKIBGBDTPredictDriverPop : public MassiveDriverOf<KIBGBDTPredictDriverPop, 3, 1> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

}  // namespace ZFN_KIB
