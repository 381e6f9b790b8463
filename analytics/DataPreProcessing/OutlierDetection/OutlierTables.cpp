#include "DataPreProcessing/OutlierDetection/OutlierTables.h"

#include <algorithm>
#include <string>
#include <vector>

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

OutlierValues readOutlierValues(const KoltCommonObjects::InternalTable* data, std::uint64_t jobs) {
  const KoltCommonObjects::ColumnBase* column = data->getColumn(1);
  if (statio::columnHasNull(data, 1)) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", column->getName());
  OutlierValues values(column->size64());
  if (values.empty()) return values;
  const std::uint64_t used = std::max<std::uint64_t>(1, std::min<std::uint64_t>(jobs, values.size()));
  std::vector<std::uint8_t> read(used, 1);
  runRanges(values.size(), used, "ReadOutlierValuesJob", [&](std::uint64_t b, std::uint64_t e, std::uint64_t job) {
    KoltUtils::BitVector nulls;
    read[job] = column->getNative(b, e, values.data() + b, sizeof(double), nulls);
  });
  if (std::find(read.begin(), read.end(), std::uint8_t{0}) != read.end())
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "reading the column " + std::string(column->getName()) + " failed");
  return values;
}

void writeOutlierFlags(const KoltCommonObjects::InternalTable* data, const OutlierValues& values, double lower,
                       double upper, KoltCommonObjects::InternalTable* flags, std::uint64_t jobs) {
  const std::uint64_t n = values.size();
  // Both columns get their row count first; each job then copies its own ID
  // rows and writes its own flags, in blocks of 64 so that every job's first
  // row is a multiple of 64 (side-by-side ranges of a column may be written
  // at once).
  const KoltCommonObjects::ColumnBase* ids = data->getColumn(0);
  KoltCommonObjects::ColumnBase* idColumn = flags->getColumn(0);
  KoltCommonObjects::ColumnBase* column = flags->getColumn(1);
  const auto failed = [](const KoltCommonObjects::ColumnBase* c) {
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "writing the column " + std::string(c->getName()) + " failed");
  };
  if (!idColumn->resize(n)) failed(idColumn);
  if (!column->resize(n)) failed(column);
  if (n == 0) return;
  constexpr std::uint64_t block = 64;
  const std::uint64_t blocks = (n + block - 1) / block;
  const std::uint64_t used = std::max<std::uint64_t>(1, std::min<std::uint64_t>(jobs, blocks));
  std::vector<std::uint8_t> copied(used, 1), written(used, 1);
  runRanges(blocks, used, "OutlierFlagsJob", [&](std::uint64_t b, std::uint64_t e, std::uint64_t job) {
    const std::uint64_t first = b * block, end = std::min(e * block, n);
    if (first >= end) return;
    copied[job] = ids->writeTo(first, end - first, *idColumn, first);
    std::vector<std::int32_t> out(end - first);
    for (std::uint64_t i = first; i < end; ++i) out[i - first] = values[i] < lower || values[i] > upper ? 1 : 0;
    written[job] = column->setNative(first, end, out.data(), sizeof(std::int32_t));
  });
  if (std::find(copied.begin(), copied.end(), std::uint8_t{0}) != copied.end()) failed(idColumn);
  if (std::find(written.begin(), written.end(), std::uint8_t{0}) != written.end()) failed(column);
}

}  // namespace ZFN_KIB
