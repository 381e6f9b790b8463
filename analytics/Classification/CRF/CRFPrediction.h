// Labelling with a kept CRF: the tokens of DATA (document id, position,
// word) get the labels of the most probable label sequence of their
// document (Viterbi over the calibrated factor tables; ties go to the lower
// number); RESULT holds document id, position and label of every DATA row
// in document and position order.
#pragma once

#include <cstdint>
#include <vector>

#include "Classification/CRF/CRFCliqueSet.h"
#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {
namespace CRF {

class CRFPredictionWithStateModel final : public PredictorWithModel {
public:
  using PredictorWithModel::PredictorWithModel;
  void predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
               const KIBTableList& resultTables) override;
};

// The best label numbers of one calibrated document (background label
// before its first token); false when no sequence has a finite score.
// Its score and pointer tables come from the clique set's allocator.
bool viterbiAlgorithm(const CRFCliqueSet& set, std::uint64_t classCount, std::vector<std::uint64_t>& labels);
bool viterbiAlgorithm(const CRFCliqueSet& set, std::uint64_t classCount,
                      std::vector<std::uint64_t, qtk::stl_allocator<std::uint64_t>>& labels);

// The model-table path of CRF_PREDICT_ANY: a model read from MODEL for this
// call only.
void predictWithModelTable(qtk::allocator& allocator, KoltCommonObjects::InternalTable* data,
                           KoltCommonObjects::InternalTable* model, KoltCommonObjects::InternalTable* params,
                           KoltCommonObjects::InternalTable* result);

}  // namespace CRF
}  // namespace ZFN_KIB
