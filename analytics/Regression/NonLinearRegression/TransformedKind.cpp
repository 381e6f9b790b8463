/*
 * Gives the drivers what depends only on the kind, its algorithm name and its trace topic, and
 * reads the settings that training and forecast share. The functions keep no state between calls,
 * so a driver may use them in any order.
 */
#include "Regression/NonLinearRegression/TransformedKind.h"

#include <algorithm>
#include <cmath>

#include <KoltCommonObjects/InternalTable.h>

#include "Regression/RegressionLiteral.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB::transformed {

const char* algorithmName(Kind kind) {
  switch (kind) {
    case Kind::Exponential:
      return RegressionLiteral::EXPREGRESSION;
    case Kind::Geometric:
      return RegressionLiteral::GEOREGRESSION;
    case Kind::Logarithmic:
      return RegressionLiteral::LNREGRESSION;
    case Kind::Polynomial:
      break;
  }
  // Polynomial breaks out of the switch to this return, so every path yields a name.
  return RegressionLiteral::POLYREGRESSION;
}

void traceInfo(Kind kind, const std::string& message) {
  switch (kind) {
    case Kind::Exponential:
      KIB_TRACE(TRACE_KIB_EXPREGRESSION, 3) << message;
      break;
    case Kind::Geometric:
      KIB_TRACE(TRACE_KIB_GEOREGRESSION, 3) << message;
      break;
    case Kind::Logarithmic:
      KIB_TRACE(TRACE_KIB_LNREGRESSION, 3) << message;
      break;
    case Kind::Polynomial:
      KIB_TRACE(TRACE_KIB_POLYNOMIALREGRESSION, 3) << message;
      break;
  }
}

std::uint32_t readThreadNumber(const KoltCommonObjects::InternalTable* params, bool forecast) {
  const int cores = std::max(1, getSysNumsCore());
  KibParameters<double> dp(params);
  // Presence alone decides: once the ratio is in the table, the thread number is neither read nor
  // range-checked, even when the ratio is out of range.
  if (dp.checkItem(RegressionLiteral::THREADRATIO)) {
    dp.registerParameter(RegressionLiteral::THREADRATIO, forecast ? 0.0 : 1.0);
    const double r = dp[RegressionLiteral::THREADRATIO];
    // Rounds up, so a small ratio still gets a thread: 0.3 of 8 cores is 2.4 and gives 3.
    if (r > 0 && r <= 1) return static_cast<std::uint32_t>(std::max(1.0, std::ceil(r * cores)));
    return r == 0 || forecast ? 1u : static_cast<std::uint32_t>(cores);
  }
  KibParameters<int> ip(params);
  // The default is capped at 512 so that a machine with more cores stays inside the checker's own
  // range.
  ip.registerParameter(RegressionLiteral::THREADNUMBER, forecast ? 1 : std::min(cores, 512),
                       new rangeChecker<int>(1, 512, true, true));
  return static_cast<std::uint32_t>(ip[RegressionLiteral::THREADNUMBER]);
}

void requireColumns(const KoltCommonObjects::InternalTable* table, std::size_t columns) {
  if (table->getColumnCount() < columns)
    KIB_RAISE(ERR_KIB_COMM_TABLE_COL_SIZE, "COL_SIZE", static_cast<std::int64_t>(table->getColumnCount()), "TAB",
              std::string(table->getName().data(), table->getName().size()), "EXP_COL_SIZE",
              static_cast<std::int64_t>(columns));
}

}  // namespace ZFN_KIB::transformed
