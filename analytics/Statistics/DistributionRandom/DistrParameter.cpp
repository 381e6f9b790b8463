/*
 * Holds a distribution's parameter texts and its type, and parses and range-checks a value each
 * time it is indexed. A bad value therefore raises on access, not on construction.
 */
#include "Statistics/DistributionRandom/DistrParameter.h"

#include <cmath>

#include "services/kibDefines.h"

namespace ZFN_KIB {

DistrParameter::DistrParameter(const KoltCommonObjects::InternalTable* distributionTable) {
  readDistributionParameterTable(distributionTable, m_parameters, false);
  m_type = distributionTypeOf(m_parameters);
}

// Members are initialised in declaration order, so the type is read from the map after the move
// has filled it.
DistrParameter::DistrParameter(DistributionParameterMap parameters)
    : m_parameters(std::move(parameters)), m_type(distributionTypeOf(m_parameters)) {}

double DistrParameter::operator[](int index) const {
  const DistrParaConf* row = DistributionInfo::parameter(m_type, index);
  // An index without a parameter row yields 0 instead of raising.
  if (row == nullptr) return 0.0;
  const auto it = m_parameters.find(row->name);
  if (it == m_parameters.end()) {
    // Index 1 is read through this same operator, so a given variance is range-checked before the
    // root: 9 gives 3.
    if (std::string_view(row->name) == "SD") return std::sqrt((*this)[1]);
    return row->defaultValue;
  }
  const double v = parseDistributionValue(it->second, row->name);
  bool ok = true;
  if (!row->lowerUnbounded) {
    if (v < row->lowerBound) ok = false;
    if (row->lowerClosed == 0 && v - row->lowerBound < 1e-7) ok = false;
  }
  if (!row->upperUnbounded) {
    if (v > row->upperBound) ok = false;
    if (row->upperClosed == 0 && row->upperBound - v < 1e-7) ok = false;
  }
  if (!ok)
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", it->second.std_string(), "PARA", row->name, "APPEND",
              "Please check the range of parameter in the document.");
  return v;
}

}  // namespace ZFN_KIB
