/*
 * Rebuilds a CRF model from its table rows and registers the factories for models and predictors.
 * Processing parses the joined text into metadata, arguments, weights and offsets, then derives
 * the lookup data that decoding needs.
 */
#include "Classification/CRF/CRFStateModel.h"

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/CRF/CRFModelText.h"
#include "Classification/CRF/CRFPrediction.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace CRF {

void CRFStateModel::process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable*) {
  const KoltCommonObjects::InternalTable* table = modelTables.empty() ? nullptr : modelTables[0];
  if (table == nullptr || table->getColumnCount() < 2)
    KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL, "", std::string(" (the model table needs ROW_INDEX and MODEL_CONTENT)"));
  impl_kib::checkNulls(table);
  KIB_TRACE(TRACE_KIB_CRF, 3) << "deserialize model begin...";
  // Earlier contents are dropped first, so processing again cannot mix two models; the fresh
  // metadata keeps the same allocator.
  m_meta = CRFMeta(m_meta.allocator());
  m_args = CRFArgs();
  m_weights.clear();
  m_offset.clear();
  readModelText(joinModelRows(table, m_meta.allocator()), m_meta, m_args, m_weights, m_offset);
  // Both derived members depend on the parsed metadata and must follow the read. A default symbol
  // absent from classIndex makes at() throw.
  m_maps = makeAssignmentMaps(m_meta.cliqueLabels, m_meta.classCount);
  m_background = m_meta.classIndex.at(m_meta.defaultSymbol);
  KIB_TRACE(TRACE_KIB_CRF, 3) << "deserialize model end...";
}

namespace {
qtk::smart_ptr<PredictionModel> makeModel(qtk::allocator& a, bool) { return qtk::make_smart<CRFStateModel>(a, a); }
qtk::smart_ptr<PredictorWithModel> makePredictor(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m, bool) {
  return qtk::make_smart<CRFPredictionWithStateModel>(a, a, std::move(m));
}
}  // namespace

}  // namespace CRF
}  // namespace ZFN_KIB

KIB_REGISTER_STATE_ALGORITHM(26, ZFN_KIB::CRF::makeModel, ZFN_KIB::CRF::makePredictor);
