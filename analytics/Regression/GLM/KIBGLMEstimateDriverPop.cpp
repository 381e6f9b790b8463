#include "Regression/GLM/KIBGLMEstimateDriverPop.h"

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "Regression/GLM/GLMCrossValidation.h"
#include "Regression/GLM/GLMDataReader.h"
#include "Regression/GLM/GLMEstimation.h"
#include "Regression/GLM/GLMModelWriter.h"
#include "Regression/GLM/GLMSerialisation.h"
#include "Regression/GLM/GLMTables.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/DataTableView.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

void KIBGLMEstimateDriverPop::checkTables(const Table* data) const {
  TableVerifier v("[IdS][IdS]+");
  v.verify(data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("SS");
  v.verify(m_stats);
  v.setRegExp("Sdddddd");
  v.verify(m_coeff);
  v.setRegExp("SSd");
  v.verify(m_vcov);
  v.setRegExp("[IdS]d[Id]");
  v.verify(m_fitted);
}

void KIBGLMEstimateDriverPop::prepareFitted(const Table* data, bool ownId, GLMFitArgs& args) const {
  if (!ownId) {
    args.outputFitted = false;
    return;
  }
  if (!args.outputFitted) return;
  if (data->getColumn(0)->hasNulls()) {
    args.outputFitted = false;
    KIB_TRACE(TRACE_KIB_GLM, 2) << "Null value in ID column of input data table, no fitted is outputed.";
    return;
  }
  if (!glmSameIdType(data->getColumn(0), m_fitted->getColumn(0))) KIB_RAISE(ERR_KIB_GLM_COLUMN_TYPE_MISMATCH);
  glmCopyIds(data->getColumn(0), m_fitted->getColumn(0), data->size64());
}

void KIBGLMEstimateDriverPop::searchParameters(const Table* data, GLMFitArgs& args, qtk::allocator& allocator) const {
  Utility::DataTableAdaptView view(data);
  {
    // every fit looks its search up: without a RESAMPLING_METHOD row it fits once, as asked
    KibParameters<qtk::string> lookup(m_params);
    lookup.registerParameter("RESAMPLING_METHOD", qtk::string());
  }
  const CV::SearchSettings settings = CV::getParameters(m_params, &view);
  if (settings.resamplingMethod == 0) return;
  qtk::smartptr_handle<InternalTable> chosen;
  chosen.adopt(CV::createParameterTable());
  GLMCrossValidation search(data, m_params, args, m_stats, chosen.get(), settings, m_progress, allocator);
  search.execute();
  static const char* links[] = {"identity",   "log",        "logit",   "probit",       "sqrt",
                                "comploglog", "reciprocal", "inverse", "inversesquare"};
  KibParameters<qtk::string> sp(chosen.get());
  sp.registerParameter("LINK", qtk::string(GLMSerialisation::getLinkName(args.link)),
                       new discreteChecker<qtk::string>(std::begin(links), std::end(links)));
  args.link = GLMSerialisation::getLink(sp["LINK"]);
  if (args.solver != SOLVER_COORDINATE_DESCENT) return;
  KibParameters<double> dp(chosen.get());
  dp.registerParameter("ENET_ALPHA", args.enetAlpha, new rangeChecker<double>(0.0, 1.0, true, true));
  args.enetAlpha = dp["ENET_ALPHA"];
  if (dp.checkItem("ENET_LAMBDA")) {
    dp.registerParameter("ENET_LAMBDA", args.enetLambda, new btChecker<double>(0.0, true));
    args.enetLambda = dp["ENET_LAMBDA"];
    args.numLambda = 1;
  }
}

void KIBGLMEstimateDriverPop::writeOutputs(const GLMEstimation& est, const qtk::vector<ColInfo>& cols,
                                           const GLMExcludedColumns& excluded, const GLMFitArgs& args) const {
  const GLMModelWriter writer(est, cols, excluded);
  writer.writeStatistics(m_stats);
  const qtk::vector<std::uint8_t> noEstimate = writer.writeCoeff(m_coeff);
  if (est.solver != SOLVER_COORDINATE_DESCENT) writer.writeVCov(m_vcov, noEstimate);
  if (args.outputFitted) writer.writeFitted(m_fitted);
}

void KIBGLMEstimateDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_GLM, 3) << "Information: KIBGLMEstimate::execute() begin";
  KIBSubAllocator sub("KIBGLMEstimateAllocator");
  // The copy of the data below and the design read from it (a column of
  // doubles per covariate at least), asked for before either is taken.
  {
    const long double rows = static_cast<long double>(m_data->size64()),
                      columns = static_cast<long double>(m_data->getColumnCount());
    kibRequireMemory(sub.get(), 8.0L * rows * (2.0L * columns + 1.0L),
                     "a GLM fit of " + std::to_string(m_data->size64()) + " rows and " +
                         std::to_string(m_data->getColumnCount()) + " columns (a copy of the data and its design)");
  }
  // The caller's table stays as it is: the id column, the dependent column
  // move and the row removals act on a copy.
  qtk::smartptr_handle<InternalTable> copy;
  copy.adopt(m_data->clone());
  if (!copy) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  InternalTable* data = copy.get();
  const bool ownId = impl_kib::addID(data, m_params, "_kib_aux_int_id") == 1;
  checkTables(data);

  GLMFitArgs args;
  GLMVector response(sub.get()), design(sub.get());
  // one record per data column after the ID, the level lists in the call's
  // allocator
  qtk::vector<ColInfo> cols(sub.get());
  cols.reserve(data->getColumnCount() - 1);
  for (std::size_t c = 1; c < data->getColumnCount(); ++c) cols.emplace_back(sub.get());
  GLMExcludedColumns excluded(sub.get());
  GLMDataReader(data, m_params, sub.get()).read(cols, excluded, args, response, design);
  prepareFitted(data, ownId, args);
  searchParameters(data, args, sub.get());
  copy.adopt(nullptr);  // everything the fit needs is in the fit record now

  std::unique_ptr<GLMEstimation> est = createGLMEstimator(args, sub.get());
  est->init();
  est->estimate();
  kibPollCancel();
  est->summary();
  kibPollCancel();
  writeOutputs(*est, cols, excluded, args);
  // A cancel that came while the fit or its tables were finished ends the
  // call with the cancel, not with their success.
  kibPollCancel();
  KIB_TRACE(TRACE_KIB_GLM, 3) << "Information: KIBGLMEstimateDriverPop::execute() end";
}

}  // namespace ZFN_KIB
