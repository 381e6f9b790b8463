#include "DataPreProcessing/OutlierDetection/OutlierTables.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibRunItems.h"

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

namespace {

// Rows a job reads, visits or flags at a time, and the rows of one item of
// the flag jobs (multiples of 64, so that blocks from a multiple of 64 keep
// every NULL word of the flag column within one job).
constexpr std::uint64_t kOutlierBlockRows = 4096;
constexpr std::uint64_t kOutlierItemRows = 16 * kOutlierBlockRows;

[[noreturn]] void readFailed(const KoltCommonObjects::ColumnBase* column) {
  KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "reading the column " + std::string(column->getName()) + " failed");
}

[[noreturn]] void writeFailed(const KoltCommonObjects::ColumnBase* column) {
  KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "writing the column " + std::string(column->getName()) + " failed");
}

}  // namespace

void checkOutlierValues(const KoltCommonObjects::InternalTable* data) {
  if (statio::columnHasNull(data, 1)) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", data->getColumn(1)->getName());
}

OutlierValues readOutlierValues(const KoltCommonObjects::InternalTable* data, std::uint64_t jobs) {
  const KoltCommonObjects::ColumnBase* column = data->getColumn(1);
  if (statio::columnHasNull(data, 1)) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", column->getName());
  OutlierValues values(column->size64());
  if (values.empty()) return values;
  const std::uint64_t used = std::max<std::uint64_t>(1, std::min<std::uint64_t>(jobs, values.size()));
  std::vector<std::uint8_t> read(used, 1);
  const auto readRange = [&](std::uint64_t b, std::uint64_t e, std::uint64_t job) {
    KoltUtils::BitVector nulls;
    read[job] = column->getNative(b, e, values.data() + b, sizeof(double), nulls);
  };
  if (used == 1)
    readRange(0, values.size(), 0);  // on the calling thread
  else
    runRanges(values.size(), used, RangeJobTexts{"ReadOutlierValuesJob", fixedDetails("")}, readRange);
  if (std::find(read.begin(), read.end(), std::uint8_t{0}) != read.end()) readFailed(column);
  return values;
}

namespace {

// The flags of writeOutlierFlags; `values` null: each block of values read
// from the value column by its job.
void writeFlags(const KoltCommonObjects::InternalTable* data, const double* values, std::uint64_t n, double lower,
                double upper, KoltCommonObjects::InternalTable* flags, std::uint64_t jobs) {
  // Both columns get their row count first (with several jobs side by side);
  // the jobs then copy the ID rows and write the flags of the items they
  // claim, each item a whole number of 64-row NULL words (side-by-side ranges
  // of a column may be written at once).
  const KoltCommonObjects::ColumnBase* ids = data->getColumn(0);
  const KoltCommonObjects::ColumnBase* source = data->getColumn(1);
  KoltCommonObjects::ColumnBase* idColumn = flags->getColumn(0);
  KoltCommonObjects::ColumnBase* column = flags->getColumn(1);
  const auto failed = [](const KoltCommonObjects::ColumnBase* c) { writeFailed(c); };
  KoltCommonObjects::ColumnBase* const sized[] = {idColumn, column};
  std::uint8_t resized[] = {1, 1};
  const auto resize = [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
    for (std::uint64_t c = b; c < e; ++c)
      if (sized[c]->size64() != n) resized[c] = sized[c]->resize(n);
  };
  if (jobs > 1 && (idColumn->size64() != n || column->size64() != n))
    runRanges(2, 2, RangeJobTexts{"OutlierFlagsResizeJob", fixedDetails("")}, resize);
  else
    resize(0, 2, 0);
  if (resized[0] == 0) failed(idColumn);
  if (resized[1] == 0) failed(column);
  if (n == 0) return;
  // Rows [i * kOutlierItemRows, ..) are item i, claimed one at a time by the
  // jobs: a job that starts late or shares its core takes fewer items. The
  // items are handed out across `used` stripes of the rows in turn (claim k:
  // stripe k mod used, its (k / used)-th item), so that jobs running side by
  // side write far apart and do not first touch the same huge page of a
  // result column at once (each would clear a page of its own for it).
  const std::uint64_t items64 = (n + kOutlierItemRows - 1) / kOutlierItemRows;
  const auto items = static_cast<std::uint32_t>(items64);
  const auto used = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(jobs, items64)));
  std::vector<std::uint8_t> copied(items, 1), written(items, 1), read(items, 1);
  const std::uint32_t per = (items + used - 1) / used;
  const auto flagItem = [&](std::uint32_t k) {
    const std::uint32_t item = (k % used) * per + k / used;
    if (item >= items) return;
    const std::uint64_t first = item * kOutlierItemRows, end = std::min(n, first + kOutlierItemRows);
    copied[item] = ids->writeTo(first, end - first, *idColumn, first);
    KoltUtils::BitVector nulls;
    double buffer[kOutlierBlockRows];
    std::int32_t out[kOutlierBlockRows];
    for (std::uint64_t from = first; from < end; from += kOutlierBlockRows) {
      const std::uint64_t to = std::min(end, from + kOutlierBlockRows);
      const double* x = values != nullptr ? values + from : buffer;
      if (values == nullptr && !source->getNative(from, to, buffer, sizeof(double), nulls)) {
        read[item] = 0;
        return;
      }
      for (std::uint64_t i = 0; i < to - from; ++i) out[i] = x[i] < lower || x[i] > upper ? 1 : 0;
      if (!column->setNative(from, to, out, sizeof(std::int32_t))) {
        written[item] = 0;
        return;
      }
    }
  };
  if (used == 1) {
    for (std::uint32_t k = 0; k < per; ++k) flagItem(k);  // on the calling thread
  } else {
    kibRunItems(KibJobTexts{"OutlierFlagsJob", "OutlierFlagsJob", ""}, used, used * per, getGlobalKIBAllocator(),
                flagItem);
  }
  if (std::find(read.begin(), read.end(), std::uint8_t{0}) != read.end()) readFailed(source);
  if (std::find(copied.begin(), copied.end(), std::uint8_t{0}) != copied.end()) failed(idColumn);
  if (std::find(written.begin(), written.end(), std::uint8_t{0}) != written.end()) failed(column);
}

}  // namespace

void writeOutlierFlags(const KoltCommonObjects::InternalTable* data, const OutlierValues& values, double lower,
                       double upper, KoltCommonObjects::InternalTable* flags, std::uint64_t jobs) {
  writeFlags(data, values.data(), values.size(), lower, upper, flags, jobs);
}

void writeOutlierFlags(const KoltCommonObjects::InternalTable* data, double lower, double upper,
                       KoltCommonObjects::InternalTable* flags, std::uint64_t jobs) {
  writeFlags(data, nullptr, data->getColumn(1)->size64(), lower, upper, flags, jobs);
}

}  // namespace ZFN_KIB
