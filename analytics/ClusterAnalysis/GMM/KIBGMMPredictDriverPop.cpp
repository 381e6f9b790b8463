/*
 * Scores new rows against a stored Gaussian mixture. The constructor only keeps references to the
 * caller's tables, and execute() does the work in one pass: table checks, thread count, then the
 * four stages of GMMStoredModel. The coded rows produced by encode() are what score() later reads,
 * and the result table is handed over for filling in that last stage.
 */
#include "ClusterAnalysis/GMM/KIBGMMPredictDriverPop.h"

#include <KoltCommonObjects/InternalTable.h>

#include "ClusterAnalysis/GMM/GMMModelTable.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

KIBGMMPredictDriverPop::KIBGMMPredictDriverPop(qtk::allocator& allocator, const InternalTable* data,
                                               const InternalTable* model, const InternalTable* params,
                                               InternalTable* result)
    : m_allocator(allocator), m_data(data), m_model(model), m_params(params), m_result(result) {}

std::int32_t KIBGMMPredictDriverPop::getNumThreads(const InternalTable* params) {
  return static_cast<std::int32_t>(impl_kib::readThreadCount(params, impl_kib::ThreadRatioRule::Ceil, 1, "", 1));
}

void KIBGMMPredictDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_GMM, 3) << "start execute().";
  if (m_data->empty()) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());
  if (m_model->empty()) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_model->getName());
  impl_kib::checkNulls(m_model);
  // DATA, MODEL, PARAMETERS, ASSIGNMENT: the first table that does not match is reported
  TableVerifier verifier("[IS][IdS]+");
  // One verifier serves all four tables, so setRegExp() has to come before each further verify(),
  // or a table is matched against the previous pattern.
  verifier.verify(m_data);
  verifier.setRegExp("IIS");
  verifier.verify(m_model);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("[IS]Id");
  verifier.verify(m_result);
  checkGMMResultIdType(m_data, m_result);
  KIB_TRACE(TRACE_KIB_GMM, 3) << "verifing tables finished.";
  const std::int32_t threads = getNumThreads(m_params);
  KIB_TRACE(TRACE_KIB_GMM, 3) << "getting parameters finished.";
  GMMStoredModel stored(m_allocator);
  stored.prepare(m_model, TRACE_KIB_GMM);
  GMMCodedRows coded(m_allocator);
  stored.encode(m_data, threads, TRACE_KIB_GMM, coded);
  stored.initialize(TRACE_KIB_GMM);
  stored.score(coded, m_data, m_result, threads, TRACE_KIB_GMM);
  KIB_TRACE(TRACE_KIB_GMM, 3) << "execute() finished.";
}

}  // namespace ZFN_KIB
