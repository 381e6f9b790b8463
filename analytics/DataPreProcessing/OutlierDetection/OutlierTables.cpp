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
#include "services/kibCancel.h"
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

namespace {

// Rows a job reads, visits or flags at a time (a multiple of 64, so that
// blocks from a multiple of 64 keep every NULL word of the flag column
// within one job).
constexpr std::uint64_t kOutlierBlockRows = 4096;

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

void visitOutlierValues(const KoltCommonObjects::InternalTable* data, std::uint64_t jobs, const char* method,
                        OutlierBlockVisitor& visitor, KoltCommonObjects::InternalTable* flags) {
  const KoltCommonObjects::ColumnBase* column = data->getColumn(1);
  const std::uint64_t n = column->size64();
  const std::uint64_t used = std::max<std::uint64_t>(1, jobs);
  std::vector<std::uint8_t> read(used, 1);
  const auto pass = [&](std::uint64_t b, std::uint64_t e, std::uint64_t job) {
    kibPollCancel();
    KoltUtils::BitVector nulls;
    double buffer[kOutlierBlockRows];
    for (std::uint64_t first = b; first < e; first += kOutlierBlockRows) {
      const std::uint64_t end = std::min(e, first + kOutlierBlockRows);
      if (!column->getNative(first, end, buffer, sizeof(double), nulls)) {
        read[job] = 0;
        return;
      }
      visitor.visit(buffer, first, end - first, job);
    }
  };
  if (flags == nullptr || used == 1) {
    runRanges(n, used, method, pass);
  } else {
    // Jobs 0 and 1 size the flag columns; job 2 + j reads range j (the first
    // n mod used ranges one row longer).
    KoltCommonObjects::ColumnBase* const sized[] = {flags->getColumn(0), flags->getColumn(1)};
    std::uint8_t resized[] = {1, 1};
    const std::uint64_t q = n / used, r = n % used;
    const auto start = [&](std::uint64_t j) { return j <= r ? j * (q + 1) : r * (q + 1) + (j - r) * q; };
    runRanges(used + 2, used + 2, method, [&](std::uint64_t item, std::uint64_t, std::uint64_t) {
      if (item < 2) {
        resized[item] = sized[item]->resize(n);
        return;
      }
      const std::uint64_t j = item - 2;
      pass(start(j), start(j + 1), j);
    });
    for (int c = 0; c < 2; ++c)
      if (resized[c] == 0) writeFailed(sized[c]);
  }
  if (std::find(read.begin(), read.end(), std::uint8_t{0}) != read.end()) readFailed(column);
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
  if (std::find(read.begin(), read.end(), std::uint8_t{0}) != read.end()) readFailed(column);
  return values;
}

namespace {

// The flags of writeOutlierFlags; `values` null: each block of values read
// from the value column by its job.
void writeFlags(const KoltCommonObjects::InternalTable* data, const double* values, std::uint64_t n, double lower,
                double upper, KoltCommonObjects::InternalTable* flags, std::uint64_t jobs) {
  // Both columns get their row count first (with several jobs side by side,
  // each zero-filled by its own job); each job then copies its own ID rows
  // and writes its own flags, in blocks of 64 so that every job's first row
  // is a multiple of 64 (side-by-side ranges of a column may be written at
  // once).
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
    runRanges(2, 2, "OutlierFlagsResizeJob", resize);
  else
    resize(0, 2, 0);
  if (resized[0] == 0) failed(idColumn);
  if (resized[1] == 0) failed(column);
  if (n == 0) return;
  constexpr std::uint64_t block = 64;
  const std::uint64_t blocks = (n + block - 1) / block;
  const std::uint64_t used = std::max<std::uint64_t>(1, std::min<std::uint64_t>(jobs, blocks));
  std::vector<std::uint8_t> copied(used, 1), written(used, 1), read(used, 1);
  runRanges(blocks, used, "OutlierFlagsJob", [&](std::uint64_t b, std::uint64_t e, std::uint64_t job) {
    const std::uint64_t first = b * block, end = std::min(e * block, n);
    if (first >= end) return;
    copied[job] = ids->writeTo(first, end - first, *idColumn, first);
    KoltUtils::BitVector nulls;
    double buffer[kOutlierBlockRows];
    std::int32_t out[kOutlierBlockRows];
    for (std::uint64_t from = first; from < end; from += kOutlierBlockRows) {
      const std::uint64_t to = std::min(end, from + kOutlierBlockRows);
      const double* x = values != nullptr ? values + from : buffer;
      if (values == nullptr && !source->getNative(from, to, buffer, sizeof(double), nulls)) {
        read[job] = 0;
        return;
      }
      for (std::uint64_t i = 0; i < to - from; ++i) out[i] = x[i] < lower || x[i] > upper ? 1 : 0;
      if (!column->setNative(from, to, out, sizeof(std::int32_t))) {
        written[job] = 0;
        return;
      }
    }
  });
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
