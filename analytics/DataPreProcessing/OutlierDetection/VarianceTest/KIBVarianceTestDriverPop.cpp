#include "DataPreProcessing/OutlierDetection/VarianceTest/KIBVarianceTestDriverPop.h"

#include <cmath>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "DataPreProcessing/OutlierDetection/OutlierTables.h"
#include "Statistics/Common/StatTableIO.h"
#include "Statistics/CommonFunctions/BasicStatFuncParallel.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

void KIBVarianceTestDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_VARIANCETEST, 3) << "Information: KIBVarianceTestDriverPop::execute() begin";
  checkOutlierTables(m_data, m_params, m_result, m_statistics, m_statisticNames);
  double sigmas = 3.0;
  {
    KibParameters<double> dp(m_params);
    dp.registerParameter("SIGMA_NUM", 3.0, new btChecker<double>(0.0, true));
    sigmas = dp["SIGMA_NUM"];
  }
  // The kernels split the sums by their own rule; the count is read and checked.
  impl_kib::readThreadCount(m_params, impl_kib::ThreadRatioRule::Trunc, 1, "THREAD_NUMBER", 1);
  if (m_data->getColumn(0)->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());

  KIBSubAllocator sub("KIBVarianceTestAllocator");
  const std::vector<double> values = readOutlierValues(m_data);
  const double* first = values.data();
  const double* last = first + values.size();
  double mean = 0.0, variance = 0.0;
  STAT::statParallelMean(first, last, 1, mean);
  STAT::statParallelVarianceWithSampleMean(first, last, 1, mean, variance);
  const double sd = std::sqrt(variance);
  const double width = sigmas * sd;

  if (m_statistics != nullptr) {
    statio::sizeColumns(m_statistics, 1);
    if (!m_statistics->getColumn(0)->set(0, mean) || !m_statistics->getColumn(1)->set(0, sd))
      KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "cannot write the table " + std::string(m_statistics->getName()));
  }
  if (m_statisticNames != nullptr) statio::writeRows(m_statisticNames, {{"mean", mean}, {"standard deviation", sd}});
  writeOutlierFlags(m_data, values, mean - width, mean + width, m_result);
  KIB_TRACE(TRACE_KIB_VARIANCETEST, 3) << "Information: KIBVarianceTestDriverPop::execute() end";
}

}  // namespace ZFN_KIB
