#include "DataPreProcessing/OutlierDetection/OutlierTables.h"

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

void checkOutlierTables(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                        const KoltCommonObjects::InternalTable* flags, const KoltCommonObjects::InternalTable* values,
                        const KoltCommonObjects::InternalTable* names) {
  TableVerifier verifier("[IS][Id]");
  verifier.verify(data);
  verifier.setRegExp("SIdS");
  verifier.verify(params);
  verifier.setRegExp("[IS]I");
  verifier.verify(flags);
  if (values != nullptr) {
    verifier.setRegExp("dd");
    verifier.verify(values);
  }
  if (names != nullptr) {
    verifier.setRegExp("Sd");
    verifier.verify(names);
  }
  impl_kib::checkSameType(data->getColumn(0), flags->getColumn(0), false);
}

std::vector<double> readOutlierValues(const KoltCommonObjects::InternalTable* data) {
  const KoltCommonObjects::ColumnBase* column = data->getColumn(1);
  if (statio::columnHasNull(data, 1)) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", column->getName());
  std::vector<double> values(column->size64());
  KoltUtils::BitVector nulls;
  if (!values.empty()) column->getNative(0, values.size(), values.data(), sizeof(double), nulls);
  return values;
}

void writeOutlierFlags(const KoltCommonObjects::InternalTable* data, const std::vector<double>& values, double lower,
                       double upper, KoltCommonObjects::InternalTable* flags) {
  const std::uint64_t n = values.size();
  impl_kib::copyRows(data->getColumn(0), flags->getColumn(0), n);
  std::vector<std::int32_t> out(n);
  for (std::uint64_t i = 0; i < n; ++i) out[i] = values[i] < lower || values[i] > upper ? 1 : 0;
  impl_kib::writeColumn(flags->getColumn(1), out.data(), n);
}

}  // namespace ZFN_KIB
