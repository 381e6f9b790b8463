/*
 * Copies a sample of the data table's rows into a result table of the same column types. The
 * parameters are checked and turned into a method, a sample size and a seed; the sampler then
 * returns the chosen rows, and a single copy at the end writes them out.
 */
#include "DataPreProcessing/Sampling/KIBSampling.h"

#include <algorithm>
#include <chrono>
#include <string>

#include <KoltCommonObjects/InternalTable.h>

#include "DataPreProcessing/Sampling/KIBSamplingMethod.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

// Collects the COLUMN_CHOOSE values, which count columns from 1. Sorting and removing duplicates
// makes the result independent of row order: 3, 1, 3 becomes 1, 3. Without such a row the list is
// empty.
std::vector<std::int32_t> KIBSampling::chosenColumns(const InternalTable* params, std::size_t columns) {
  std::vector<std::int32_t> chosen;
  const ColumnBase* names = params->getColumn(0);
  std::string name;
  for (std::uint64_t r = 0; r < names->size64(); ++r) {
    std::int32_t c = 0;
    // Rows of other parameters, and rows with no integer value, are passed over before the range
    // check.
    if (!names->get(r, name) || name != "COLUMN_CHOOSE" || !params->getColumn(1)->get(r, c)) continue;
    if (c < 1 || static_cast<std::size_t>(c) > columns)
      KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", c, "PARA", "COLUMN_CHOOSE", "APPEND",
                "It should name a column of the data table (1 to " + std::to_string(columns) + ").");
    chosen.push_back(c);
  }
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  return chosen;
}

void KIBSampling::execute() {
  // Declared first so that it is destroyed after the sampler, which is given its address.
  KIBSubAllocator sub("KIBSamplingAllocator");
  KIB_TRACE(TRACE_KIB_SAMPLING, 3) << "Information: KIBSampling::execute() begin";
  TableVerifier verifier("[IdS]+");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("[IdS]+");
  verifier.verify(m_result);
  const std::uint64_t rows = m_data->getColumn(0)->size64();
  if (rows == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());
  if (m_params->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_params->getName());
  // The counts must agree before the loop below can address both tables by the same column index.
  if (m_result->getColumnCount() != m_data->getColumnCount())
    KIB_RAISE(ERR_KIB_COMM_TABLE_COL_SIZE, "COL_SIZE", static_cast<int>(m_data->getColumnCount()), "TAB", "dataTab",
              "EXP_COL_SIZE", static_cast<int>(m_result->getColumnCount()));
  for (std::size_t c = 0; c < m_data->getColumnCount(); ++c)
    impl_kib::checkSameType(m_data->getColumn(c), m_result->getColumn(c), false);
  const std::uint32_t N = static_cast<std::uint32_t>(rows);

  KibParameters<int> ip(m_params);
  ip.registerParameter("SAMPLING_METHOD", 7, new rangeChecker<int>(0, 8, true, true));
  ip.registerParameter("RANDOM_SEED", 0, new btChecker<int>(0, true));
  const int method = ip["SAMPLING_METHOD"];
  const int seedParameter = ip["RANDOM_SEED"];
  const bool hasInterval = ip.checkItem("INTERVAL");
  const bool hasPercentage = KibParameters<double>(m_params).checkItem("PERCENTAGE");
  std::uint32_t n = 0;
  const char* sizeName = "SAMPLING_SIZE";
  if (hasPercentage) {
    KibParameters<double> dp(m_params);
    dp.registerParameter("PERCENTAGE", new rangeChecker<double>(0.0, 1.0, true, true));
    const double x = static_cast<double>(N) * dp["PERCENTAGE"];
    const double whole = static_cast<double>(static_cast<std::uint64_t>(x));
    // Rounds half up: 10 rows at 0.25 give 2.5 and so 3, at 0.24 they give 2.
    n = static_cast<std::uint32_t>(whole) + (x - whole >= 0.5 ? 1 : 0);
    // Remembered so that the error for systematic sampling names the parameter the size came from.
    sizeName = "PERCENTAGE";
  } else {
    ip.registerParameter(
        "SAMPLING_SIZE", 1,
        new rangeChecker<int>(0, static_cast<int>(std::min<std::uint64_t>(N, 0x7fffffff)), true, true));
    n = static_cast<std::uint32_t>(ip["SAMPLING_SIZE"]);
  }
  std::int64_t seed = seedParameter;
  // Seed 0 means a seed from the clock, so such runs are not repeatable; any other value is used
  // as given.
  if (seedParameter == 0)
    seed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
               .count();

  KIBSamplingMethod sampler(m_data, n, seed, &sub.get());
  KIBSamplingMethod::Rows chosen;
  switch (method) {
    case 0:
      chosen = sampler.firstN();
      break;
    case 1:
      chosen = sampler.middleN();
      break;
    case 2:
      chosen = sampler.lastN();
      break;
    case 3:
      if (hasInterval) {
        // INTERVAL is registered only for this method and must lie between 1 and the row count.
        ip.registerParameter("INTERVAL", new rangeChecker<int>(
                                             0, static_cast<int>(std::min<std::uint64_t>(N, 0x7fffffff)), false, true));
        chosen = sampler.everyKth(static_cast<std::uint32_t>(ip["INTERVAL"]));
      }
      break;
    case 4:
    case 5:
      chosen = sampler.simpleRandom(method == 4);
      break;
    case 6:
      // N / n rows apart: no sample of size 0.
      if (n == 0)
        KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", 0, "PARA", sizeName, "APPEND",
                  "Systematic sampling needs a sample size above 0.");
      chosen = sampler.systematic();
      break;
    default:
      // Reached by methods 7 and 8, the only values left in the accepted range 0 to 8; 7 is also
      // the default. COLUMN_CHOOSE is read, and can raise an error, only here.
      chosen = sampler.stratified(method == 7, chosenColumns(m_params, m_data->getColumnCount()));
      break;
  }
  KIBSamplingMethod::copyRows(m_data, m_result, chosen);
}

}  // namespace ZFN_KIB
