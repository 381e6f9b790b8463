// Data summary (catalogue functions DATASUMMARY and DATASUMMARY_ANY): every
// column of a data table is described in one call. Continuous columns get 14
// rows (count, extremes, quartiles, mean and its confidence interval, trimmed
// mean, variance, standard deviation, skewness, kurtosis); categorical
// columns (texts, and integer columns declared categorical) get a count and a
// percentage row per distinct value and for the NULLs. One host job per
// column; each job appends its column's rows to its result table as it makes
// them, one row at a time under the table's lock, so the rows of columns of
// one batch may interleave (a column's own rows keep their order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <Synchronization/Mutex.h>
#include <qtk/allocator.h>
#include <qtk/containers.h>
#include <qtk/string.h>

namespace KoltCommonObjects {
class InternalTable;
class ColumnBase;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {

namespace statio {
class StatWorkBuffer;
}

class DataSummary {
public:
  // The 14 statistics of a continuous column, in output order.
  static constexpr std::size_t kContinuousRows = 14;
  static const char* const kContinuousNames[kContinuousRows];

  DataSummary(qtk::allocator& alloc, double significance, double trimmed);
  ~DataSummary();
  DataSummary(const DataSummary&) = delete;
  DataSummary& operator=(const DataSummary&) = delete;

  // Columns of `data` from `firstColumn` on are summarised; `categorical`
  // holds, per summarised column, whether it is categorical.
  void processColumns(const KoltCommonObjects::InternalTable* data, std::size_t firstColumn,
                      const qtk::vector<char>& categorical, KoltCommonObjects::InternalTable* continuousResult,
                      KoltCommonObjects::InternalTable* categoricalResult);

  // The per-column work (run by the column's job): the column's result rows,
  // appended to `result` with saveResult. The texts and the count maps are
  // held by the call's allocator, as are the jobs.
  void processContColumn(const KoltCommonObjects::ColumnBase* column, std::uint64_t rows, const qtk::string& name,
                         KoltCommonObjects::InternalTable* result);
  void processCategColumn(const KoltCommonObjects::ColumnBase* column, std::uint64_t rows, const qtk::string& name,
                          KoltCommonObjects::InternalTable* result);

  // The 14 statistics of n >= 1 non-NULL values (reorders them partially);
  // true when all values are equal.
  static bool continuousStatistics(double* values, std::size_t n, double significance, double trimmed,
                                   qtk::allocator& alloc, double (&out)[kContinuousRows]);
  // Median of count >= 1 values (reorders them partially).
  static bool calcMedian(double* first, std::size_t count, double& out);

  // Appends one row to the continuous (variable, statistic, value) or the
  // categorical (variable, category, statistic, value) result at the table's
  // next free row, under the table's lock.
  void saveResult(KoltCommonObjects::InternalTable* table, std::string_view variable, std::string_view statName,
                  double value);
  void saveResult(KoltCommonObjects::InternalTable* table, std::string_view variable, std::string_view category,
                  std::string_view statName, double value);

private:
  // Working arrays of one column's length, reused by the jobs one after
  // another (fresh memory of that size is slow to touch).
  double* takeBuffer(std::size_t length);
  void giveBuffer(double* buffer);

  qtk::allocator& m_alloc;
  std::mutex m_bufferLock;
  std::size_t m_bufferLength = 0;
  std::vector<std::unique_ptr<statio::StatWorkBuffer>> m_allBuffers;
  std::vector<double*> m_freeBuffers;
  double m_significance;
  double m_trimmed;
  // The next free row of each result table, each under its own lock.
  std::uint32_t m_continuousRow = 0;
  std::uint32_t m_categoricalRow = 0;
  Synchronization::ReadWriteLock m_continuousRowLock{"ContinouRowIdxLock"};
  Synchronization::ReadWriteLock m_categoricalRowLock{"CategoryRowIdxLock"};
};

class KIBDataSummaryPop {
public:
  KIBDataSummaryPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                    KoltCommonObjects::InternalTable* continuousResult,
                    KoltCommonObjects::InternalTable* categoricalResult)
      : m_data(data), m_params(params), m_continuous(continuousResult), m_categorical(categoricalResult) {}
  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_continuous;
  KoltCommonObjects::InternalTable* m_categorical;
};

}  // namespace ZFN_KIB
