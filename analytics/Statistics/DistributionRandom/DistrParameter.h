// The validated parameter reader of random-number generation: the value of
// a distribution's parameter by index from the upper-cased parameter map of
// a distribution parameter table, its default when not given (NORMAL's SD
// defaults to the square root of VARIANCE), checked against the range of the
// distribution table. An open end keeps a margin of 1e-7 (a GAMMA SCALE of
// 5e-8 is refused). A value outside its range, or a text that is no finite
// number, raises ERR_KIB_COMM_PARAMETER_INVALID (VAL = the text, PARA = the
// parameter name).
#pragma once

#include "Utilities/StatisticKernels/DistributionCommon.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class DistrParameter {
public:
  // Reads the table (names and values upper-cased with toupper).
  explicit DistrParameter(const KoltCommonObjects::InternalTable* distributionTable);
  explicit DistrParameter(DistributionParameterMap parameters);
  double operator[](int index) const;
  DistributionType type() const { return m_type; }
  const DistributionParameterMap& parameters() const { return m_parameters; }

private:
  DistributionInfo m_info;
  DistributionParameterMap m_parameters;
  DistributionType m_type;
};

}  // namespace ZFN_KIB
