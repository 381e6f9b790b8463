// A trained CRF kept in memory (kept-model algorithm 26): the template
// settings, the feature and label metadata and the weights, rebuilt from the
// JSON model rows of CRF_ANY and only read by predictions afterwards.
#pragma once

#include <cstdint>
#include <vector>

#include "Classification/CRF/CRFArgs.h"
#include "Classification/CRF/CRFCliqueSet.h"
#include "Classification/CRF/CRFMeta.h"
#include "Classification/CRF/CRFModelText.h"
#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {
namespace CRF {

inline constexpr int kCRFAlgorithm = 26;

class CRFStateModel final : public PredictionModel {
public:
  // The model's index, lists and weights live in `allocator`.
  explicit CRFStateModel(qtk::allocator& allocator)
      : PredictionModel(allocator, kCRFAlgorithm), m_meta(allocator), m_weights(allocator), m_offset(allocator) {}

  // Rebuilds the model from the first model table (ROW_INDEX, MODEL_CONTENT);
  // the parameter table is not read.
  void process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) override;

  const CRFMeta& getCRFMeta() const { return m_meta; }
  const CRFArgs& getCRFArgs() const { return m_args; }
  // Flat weights; feature f's block starts at offsets()[f].
  const Weights& getWeights() const { return m_weights; }
  const Offsets& offsets() const { return m_offset; }
  const AssignmentMaps& assignmentMaps() const { return m_maps; }
  std::uint64_t backgroundIndex() const { return m_background; }

private:
  CRFMeta m_meta;
  CRFArgs m_args;
  Weights m_weights;
  Offsets m_offset;
  AssignmentMaps m_maps;
  std::uint64_t m_background = 0;
};

}  // namespace CRF
}  // namespace ZFN_KIB
