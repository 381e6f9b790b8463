#include "TimeSeries/RVM/KIBRVMTrainDriverPop.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/StatisticTables/StatTableIO.h"
#include "TimeSeries/RVM/BBFPredict.h"
#include "TimeSeries/RVM/BBFTrain.h"
#include "TimeSeries/RVM/readDataRVM.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

void KIBRVMTrainDriverPop::execute() {
  KIBSubAllocator sub("KIBRVMTrainAllocator");
  TableVerifier verifier("[IS]IId");
  verifier.verify(m_dataset);
  verifier.setRegExp("SIdS");
  verifier.verify(m_args);
  verifier.setRegExp("[IS]d");
  verifier.verify(m_model);
  if (m_dataset->size64() == 0) return;
  const std::string tab = statio::tableLabel(m_dataset);
  impl_kib::checkNullsOfTable(m_dataset, tab);

  int leads = 3, lag = 1;
  double K = 86400.0, L = 86400000.0;
  {
    KibParameters<int> ip(m_args);
    ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
    ip.registerParameter("BOOKING_ADV", 3, new btChecker<int>(1, true));
    ip.registerParameter("LAG", 1, new btChecker<int>(1, true));
    leads = ip["BOOKING_ADV"];
    lag = ip["LAG"];
    KibParameters<double> dp(m_args);
    dp.registerParameter("K", 86400.0, new btChecker<double>(0.0, true));
    dp.registerParameter("L", 86400000.0, new btChecker<double>(0.0, true));
    K = dp["K"];
    L = dp["L"];
  }
  // the rows (two day numbers and a value each) in the call's allocator
  kibRequireMemory(sub.get(), 16.0L * m_dataset->size64(), "the booking rows of " + tab);
  readDataRVM data(sub.get());
  data.readData(m_dataset);
  BookingMatrix matrix(sub.get());
  const std::uint64_t B = static_cast<std::uint64_t>(leads), LAG = static_cast<std::uint64_t>(lag);
  // no row recorded on or before its referred day, or fewer days than LAG:
  // no sample can be formed
  if (!matrix.span(data) || matrix.days < LAG) KIB_RAISE(ERR_KIB_INSUFFICIENT_DATA, "TAB", tab);
  const std::uint64_t P = 2 * BBFPredict::kFeatureCount + B * LAG;
  const std::uint64_t N = matrix.days - LAG;
  // What the training takes from the call's allocator: one matrix cell per
  // day and lead, one training value per day and feature, the targets and
  // residuals of a lead, one sample's inputs and the weights of all leads. A
  // span of days far beyond the rows asks for more than the call has.
  const long double need = 8.0L * (static_cast<long double>(matrix.days) * B + static_cast<long double>(P) * N +
                                   2.0L * N + P + static_cast<long double>(B) * P);
  const std::uint64_t available = sub.get().memory_available();
  if (need > static_cast<long double>(available)) {
    std::ostringstream text;
    text << "the booking days span " << matrix.days << " days: training needs " << static_cast<double>(need)
         << " bytes, " << available << " bytes are available";
    KIB_RAISE(ERR_KIB_MEMORY_ERROR, "VAL", text.str());
  }
  matrix.build(data, B);
  const qtk::stl_allocator<double> inCall(sub.get());
  qtk::vector<double> weights(inCall);
  weights.reserve(B * P);
  qtk::vector<double> X(P * N, 0.0, inCall), y(N, 0.0, inCall), inputs(inCall);
  inputs.reserve(P);
  for (std::uint64_t h = 0; h < B; ++h) {
    for (std::uint64_t s = 0; s < N; ++s) {
      const std::uint64_t k = LAG + s;
      buildRVMInputs(matrix, k, h, LAG, K, L, inputs);
      for (std::uint64_t f = 0; f < P; ++f) X[f * N + s] = inputs[f];
      y[s] = matrix.at(k, h);
    }
    const std::vector<double> w = BBFTrain::train(X, y, P, N);
    weights.insert(weights.end(), w.begin(), w.end());
  }

  const double head[5] = {static_cast<double>(B), static_cast<double>(P), static_cast<double>(LAG), K, L};
  statio::sizeColumns(m_model, 5 + weights.size());
  for (std::uint64_t r = 0; r < 5 + weights.size(); ++r) {
    m_model->getColumn(0)->set(r, static_cast<std::int32_t>(r + 1));
    m_model->getColumn(1)->set(r, r < 5 ? head[r] : weights[r - 5]);
  }
  // the model's history: a copy of the training data
  while (m_history->getColumnCount() > 0) m_history->removeColumn(m_history->getColumnCount() - 1);
  for (std::size_t c = 0; c < m_dataset->getColumnCount(); ++c)
    m_history->addColumnNoAddRef(m_dataset->getColumn(c)->clone());
}

}  // namespace ZFN_KIB
