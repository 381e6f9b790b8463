#include "TimeSeries/RVM/KIBRVMPredictDriverPop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/StatisticTables/StatTableIO.h"
#include "TimeSeries/RVM/BBFPredict.h"
#include "TimeSeries/RVM/readDataRVM.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

namespace rvm_predict_impl {

[[noreturn]] void refuseModel(const std::string& model, const std::string& why) {
  KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG", "The model table " + model + " " + why);
}

// A model figure that must be a whole number of at least `least`.
std::uint64_t wholeNumber(const double* v, std::size_t row, double least, const std::string& model, const char* what) {
  const double x = v[row];
  if (!(x >= least) || x != std::floor(x) || x > 1e9) refuseModel(model, std::string("holds an invalid ") + what + ".");
  return static_cast<std::uint64_t>(x);
}

}  // namespace rvm_predict_impl

void KIBRVMPredictDriverPop::execute() {
  KIBSubAllocator sub("KIBRVMPredictAllocator");
  // A weight or booking that is not finite makes the forecasts NaN (and a
  // NaN one a silent 0 in the totals): the model's tables are refused,
  // naming the cell, as a data table is.
  TableVerifier("[IS]IId").refuseNonFinite().verify(m_history);
  TableVerifier("SIdS").verify(m_args);
  TableVerifier("[IS]d").refuseNonFinite().verify(m_model);
  TableVerifier("Id").verify(m_result);
  impl_kib::checkNulls(m_history, statio::tableLabel(m_history));
  impl_kib::checkNulls(m_model, statio::tableLabel(m_model));
  const std::string model = statio::tableLabel(m_model);
  // a model without its five header rows, or no history: nothing to predict
  if (m_model->size64() < 5 || m_history->size64() == 0) return;

  int horizon = 1;
  {
    KibParameters<int> ip(m_args);
    ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
    ip.registerParameter("PRED_H", 1, new btChecker<int>(1, true));
    horizon = ip["PRED_H"];
  }
  // the model's values, then the matrix and one sample's inputs, in the
  // call's allocator, each asked for before it is taken
  kibRequireMemory(sub.get(), 8.0L * m_model->size64(), "the model table " + model);
  const auto values = statio::readColumn(m_model, 1, sub.get());
  const std::uint64_t B = rvm_predict_impl::wholeNumber(values.data(), 0, 1, model, "number of leads");
  const std::uint64_t P = rvm_predict_impl::wholeNumber(values.data(), 1, 0, model, "number of inputs");
  const std::uint64_t LAG = rvm_predict_impl::wholeNumber(values.data(), 2, 1, model, "lag");
  const double K = values[3], L = values[4];
  if (P != 2 * BBFPredict::kFeatureCount + B * LAG)
    rvm_predict_impl::refuseModel(model, "does not match its layout: P differs from 2F + B LAG.");
  if (values.size() - 5 < B * P) rvm_predict_impl::refuseModel(model, "holds fewer weights than B x P.");
  const double* w = values.data() + 5;

  // the history's rows (two day numbers and a value each) in the call's
  // allocator
  kibRequireMemory(sub.get(), 16.0L * m_history->size64(), "the booking rows of " + statio::tableLabel(m_history));
  readDataRVM data(sub.get());
  data.readData(m_history);
  BookingMatrix matrix(sub.get());
  if (!matrix.span(data) || matrix.days < LAG)
    KIB_RAISE(ERR_KIB_INSUFFICIENT_DATA, "TAB", statio::tableLabel(m_history));
  const std::uint64_t D = matrix.days, H = static_cast<std::uint64_t>(horizon);
  kibRequireMemory(sub.get(), 8.0L * ((static_cast<long double>(D) + H) * B + P),
                   "the booking matrix of " + std::to_string(D) + " days and " + std::to_string(H) + " forecast days");
  matrix.cells.reserve((D + H) * B);
  matrix.build(data, B);
  matrix.cells.resize((D + H) * B, 0.0);
  qtk::vector<double> x{qtk::stl_allocator<double>(sub.get())};
  x.reserve(P);
  for (std::uint64_t t = D; t < D + H; ++t) {
    for (std::uint64_t h = 0; h < B; ++h) {
      buildRVMInputs(matrix, t, h, LAG, K, L, x);
      double prediction = 0;
      for (std::uint64_t j = 0; j < P; ++j) prediction += x[j] * w[h * P + j];
      matrix.cells[t * B + h] = prediction;
    }
  }
  statio::sizeColumns(m_result, D + H);
  for (std::uint64_t v = 0; v < D + H; ++v) {
    double total = 0;
    for (std::uint64_t d = 0; d <= std::min(B - 1, v); ++d)
      total += std::max(0.0, std::exp(matrix.cells[(v - d) * B + d]) - 1.0);
    m_result->getColumn(0)->set(v, static_cast<std::int32_t>(matrix.d0 + static_cast<std::int64_t>(v)));
    m_result->getColumn(1)->set(v, total);
  }
}

}  // namespace ZFN_KIB
