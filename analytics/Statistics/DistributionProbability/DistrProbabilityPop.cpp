#include "Statistics/DistributionProbability/DistrProbabilityPop.h"

#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "Statistics/DistributionProbability/DistrProbability.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

std::string& DistrProbabilityPop::toUpper(std::string& text) {
  text = toUpperLocale(std::move(text));
  return text;
}

void DistrProbabilityPop::execute() {
  KIBSubAllocator sub("KibDistrProbabilityPopAlloc");
  TableVerifier verifier("[Id]");
  verifier.verify(m_data);
  verifier.setRegExp("SS");
  verifier.verify(m_distribution);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("[Id]d");
  verifier.verify(m_result);
  impl_kib::checkNulls(m_data);
  impl_kib::checkNulls(m_distribution);

  const auto* column = m_data->getColumn(0);
  const std::uint64_t n = column->size64();
  std::vector<double> values(n);
  KoltUtils::BitVector nulls;
  if (n > 0 && !column->getNative(0, n, values.data(), sizeof(double), nulls))
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Data reading failed. Check trace for details.");

  DistributionParameterMap parameters;
  readDistributionParameterTable(m_distribution, parameters, true);

  KibParameters<int> ip(m_params);
  ip.registerParameter("LOWER_UPPER", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("_LIB_TYPE", 0, new rangeChecker<int>(0, 2, true, true));
  const bool upper = ip["LOWER_UPPER"] != 0;
  const int libType = ip["_LIB_TYPE"];

  std::vector<double> out;
  DistrProbability(values, parameters, out, upper, libType).calculate();

  auto* inputOut = m_result->getColumn(0);
  auto* probabilityOut = m_result->getColumn(1);
  if (!inputOut->resize(n) || !probabilityOut->resize(n) || (n > 0 && !column->writeTo(0, n, *inputOut, 0)) ||
      (n > 0 && !probabilityOut->setNative(0, n, out.data(), sizeof(double))))
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Writing data failed. Check trace for details.");
}

}  // namespace ZFN_KIB
