#include "DataPreProcessing/OutlierDetection/OutlierTables.h"

#include <algorithm>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "Utilities/Matrix/ParallelRanges.h"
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

std::vector<double> readOutlierValues(const KoltCommonObjects::InternalTable* data, std::uint64_t jobs) {
  const KoltCommonObjects::ColumnBase* column = data->getColumn(1);
  if (statio::columnHasNull(data, 1)) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", column->getName());
  std::vector<double> values(column->size64());
  if (values.empty()) return values;
  runRanges(values.size(), std::max<std::uint64_t>(1, std::min<std::uint64_t>(jobs, values.size())),
            "ReadOutlierValuesJob", [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
              KoltUtils::BitVector nulls;
              column->getNative(b, e, values.data() + b, sizeof(double), nulls);
            });
  return values;
}

void writeOutlierFlags(const KoltCommonObjects::InternalTable* data, const std::vector<double>& values, double lower,
                       double upper, KoltCommonObjects::InternalTable* flags, std::uint64_t jobs) {
  const std::uint64_t n = values.size();
  impl_kib::copyRows(data->getColumn(0), flags->getColumn(0), n);
  std::vector<std::int32_t> out(n);
  if (n > 0)
    runRanges(n, std::max<std::uint64_t>(1, std::min<std::uint64_t>(jobs, n)), "OutlierFlagsJob",
              [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
                for (std::uint64_t i = b; i < e; ++i) out[i] = values[i] < lower || values[i] > upper ? 1 : 0;
              });
  impl_kib::writeColumn(flags->getColumn(1), out.data(), n);
}

}  // namespace ZFN_KIB
