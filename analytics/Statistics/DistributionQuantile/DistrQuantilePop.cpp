#include "Statistics/DistributionQuantile/DistrQuantilePop.h"

#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "Statistics/CommonFunctions/DistrQuantile.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

void DistrQuantilePop::execute() {
  TableVerifier verifier("d");
  verifier.verify(m_data);
  verifier.setRegExp("SS");
  verifier.verify(m_distribution);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("dd");
  verifier.verify(m_result);
  impl_kib::checkNulls(m_data);
  impl_kib::checkNulls(m_distribution);

  const auto* column = m_data->getColumn(0);
  const std::uint64_t n = column->size64();
  std::vector<double> probabilities(n);
  KoltUtils::BitVector nulls;
  if (n > 0 && !column->getNative(0, n, probabilities.data(), sizeof(double), nulls))
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Data reading failed. Check trace for details.");

  DistributionParameterMap parameters;
  readDistributionParameterTable(m_distribution, parameters, true);

  KibParameters<int> ip(m_params);
  ip.registerParameter("LOWER_UPPER", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("_LIB_TYPE", 0, new rangeChecker<int>(0, 2, true, true));
  const bool upper = ip["LOWER_UPPER"] != 0;

  std::vector<double> quantiles;
  DistrQuantile(m_allocator, probabilities, parameters, quantiles, upper).calculate();

  auto* probabilityOut = m_result->getColumn(0);
  auto* quantileOut = m_result->getColumn(1);
  const std::uint64_t m = quantiles.size();
  if (!probabilityOut->resize(m) || !quantileOut->resize(m) ||
      (m > 0 && (!probabilityOut->setNative(0, m, probabilities.data(), sizeof(double)) ||
                 !quantileOut->setNative(0, m, quantiles.data(), sizeof(double)))))
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Writing data failed. Check trace for details.");
}

}  // namespace ZFN_KIB
