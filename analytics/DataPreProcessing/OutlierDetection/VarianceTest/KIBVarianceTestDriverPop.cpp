#include "DataPreProcessing/OutlierDetection/VarianceTest/KIBVarianceTestDriverPop.h"

#include <cmath>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "Statistics/Common/StatTableIO.h"
#include "Statistics/CommonFunctions/BasicStatFuncParallel.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;

void KIBVarianceTestDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_VARIANCETEST, 3) << "Information: KIBVarianceTestDriverPop::execute() begin";
  TableVerifier verifier("[IS][Id]");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("[IS]I");
  verifier.verify(m_result);
  if (m_statistics != nullptr) {
    verifier.setRegExp("dd");
    verifier.verify(m_statistics);
  }
  if (m_statisticNames != nullptr) {
    verifier.setRegExp("Sd");
    verifier.verify(m_statisticNames);
  }
  impl_kib::checkSameType(m_data->getColumn(0), m_result->getColumn(0), false);
  double sigmas = 3.0;
  {
    KibParameters<double> dp(m_params);
    dp.registerParameter("SIGMA_NUM", 3.0, new btChecker<double>(0.0, true));
    sigmas = dp["SIGMA_NUM"];
  }
  // The kernels split the sums by their own rule; the count is read and checked.
  impl_kib::readThreadCount(m_params, impl_kib::ThreadRatioRule::Trunc, 1, "THREAD_NUMBER", 1);
  const std::uint64_t n = m_data->getColumn(0)->size64();
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());
  const ColumnBase* column = m_data->getColumn(1);
  if (statio::columnHasNull(m_data, 1)) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", column->getName());

  KIBSubAllocator sub("KIBVarianceTestAllocator");
  std::vector<double> values(n);
  KoltUtils::BitVector nulls;
  column->getNative(0, n, values.data(), sizeof(double), nulls);
  double mean = 0.0, variance = 0.0;
  STAT::statParallelMean(values.data(), values.data() + n, 1, mean);
  STAT::statParallelVarianceWithSampleMean(values.data(), values.data() + n, 1, mean, variance);
  const double sd = std::sqrt(variance);
  const double width = sigmas * sd;
  const double lower = mean - width, upper = mean + width;

  if (m_statistics != nullptr) {
    statio::sizeColumns(m_statistics, 1);
    if (!m_statistics->getColumn(0)->set(0, mean) || !m_statistics->getColumn(1)->set(0, sd))
      KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "cannot write the table " + std::string(m_statistics->getName()));
  }
  if (m_statisticNames != nullptr) statio::writeRows(m_statisticNames, {{"mean", mean}, {"standard deviation", sd}});
  impl_kib::copyRows(m_data->getColumn(0), m_result->getColumn(0), n);
  std::vector<std::int32_t> flags(n);
  for (std::uint64_t i = 0; i < n; ++i) flags[i] = values[i] < lower || values[i] > upper ? 1 : 0;
  impl_kib::writeColumn(m_result->getColumn(1), flags.data(), n);
  KIB_TRACE(TRACE_KIB_VARIANCETEST, 3) << "Information: KIBVarianceTestDriverPop::execute() end";
}

}  // namespace ZFN_KIB
