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

// The forecasts read the last LAG days of the matrix: a booking that is not
// finite and is the one that fills a cell of those days is refused, naming
// its cell (the first such row of the history). Bookings of earlier days, or
// overwritten by a later row, only enter the totals of their own days.
void refuseNonFiniteLagRows(const InternalTable* history, const readDataRVM& data, const BookingMatrix& matrix,
                            std::uint64_t lag, qtk::allocator& alloc) {
  const std::uint64_t B = matrix.leads, first = matrix.days - lag;
  kibRequireMemory(alloc, 8.0L * lag * B, "the lag days of " + statio::tableLabel(history));
  qtk::vector<std::int64_t> writer(lag * B, -1, qtk::stl_allocator<std::int64_t>(alloc));
  for (std::size_t r = 0; r < data.values.size(); ++r) {
    const std::int64_t day = static_cast<std::int64_t>(data.bookingDays[r]) - matrix.d0;
    if (day < static_cast<std::int64_t>(first) || day >= static_cast<std::int64_t>(matrix.days)) continue;
    const std::int64_t ahead = static_cast<std::int64_t>(data.targetDays[r]) - data.bookingDays[r];
    const std::int64_t lead = std::clamp<std::int64_t>(ahead, 0, static_cast<std::int64_t>(B) - 1);
    writer[(static_cast<std::uint64_t>(day) - first) * B + static_cast<std::uint64_t>(lead)] =
        static_cast<std::int64_t>(r);
  }
  std::int64_t bad = -1;
  for (std::int64_t r : writer)
    if (r >= 0 && !std::isfinite(data.values[static_cast<std::size_t>(r)]) && (bad < 0 || r < bad)) bad = r;
  if (bad >= 0)
    raiseNonFiniteCell(*history, 3, static_cast<std::uint64_t>(bad), data.values[static_cast<std::size_t>(bad)]);
}

}  // namespace rvm_predict_impl

void KIBRVMPredictDriverPop::execute() {
  KIBSubAllocator sub("KIBRVMPredictAllocator");
  TableVerifier("[IS]IId").verify(m_history);
  TableVerifier("SIdS").verify(m_args);
  TableVerifier("[IS]d").verify(m_model);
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
  // Every forecast reads K, L and the B x P weights: one that is not finite
  // makes the forecasts NaN (and a NaN one a silent 0 in the totals), so it
  // is refused, naming its cell. Rows after the weights are not read.
  for (std::uint64_t r = 3; r < 5 + B * P; ++r)
    if (!std::isfinite(values[r])) raiseNonFiniteCell(*m_model, 1, r, values[r]);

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
  rvm_predict_impl::refuseNonFiniteLagRows(m_history, data, matrix, LAG, sub.get());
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
