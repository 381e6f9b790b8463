// Driver of CPDETECTION_ANY (and MASSIVE_CPDETECTION per group): change
// points of one or more equally indexed series.
// DATA "[IdS][Id]+": ID, then one value column per series (at least 5 rows,
// no NULL); the rows are taken in ascending ID order and sampled from row
// MIN_SIZE with stride MIN_SEP. CPLIST (one column of the ID's type): per
// change point the ID of the last sample before it. STATISTICS "SS": solver,
// cost function, penalty type, total loss and the method's own figures.
// Parameters: SOLVER (Opt, Pelt, AdpPelt, PrunedDP), PENALTY (AIC, BIC,
// mBIC, Oracle, Custom; its double value for Custom), COSTFUNCTION (ten
// costs), PENALISATION_FACTOR, MIN_SIZE, MIN_SEP, MaxK (at most the sample
// count), DISPERSION, RANGED_PENALITIES ("[low, high]", low <= high),
// MAX_ITERATION.
#pragma once

#include <cstdint>
#include <string>

#include "TimeSeries/ChangePointDetection/Detection.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB::cpd {

class KIBCPDetectionDriverPop {
public:
  KIBCPDetectionDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                          KoltCommonObjects::InternalTable* cpList, KoltCommonObjects::InternalTable* stats)
      : m_data(data), m_params(params), m_cpList(cpList), m_stats(stats) {}
  // Fills CPLIST and STATISTICS or raises; nothing is written before the
  // detector has run.
  void execute();

  // Reads the parameters (as far as the chosen method uses them) into the
  // configuration.
  static void readConfig(const KoltCommonObjects::InternalTable* params, DetectionConfig& config);
  // "[low, high]": the two numbers separated by any one character after
  // the first; brackets and separator are not checked. Raises the
  // parameter error (VAL = text) when a number is missing or low > high.
  static void parseRangedPenalties(const std::string& text, double& low, double& high);

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_cpList;
  KoltCommonObjects::InternalTable* m_stats;
};

}  // namespace ZFN_KIB::cpd
