// Column scalers: min-max, z-score (mean/SD, mean/mean absolute deviation,
// median/median absolute deviation) and decimal scaling of one numeric
// column. A scaler reads its column, gets its parameters (from the data, or
// from a stored model) and writes the scaled values into an output column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <qtk/allocator.h>
#include <qtk/containers.h>

namespace KoltCommonObjects {
class ColumnBase;
}

namespace ZFN_KIB {

class ColumnScalerBase {
public:
  // 0: a zero divisor leaves the column unscaled (reported ignored); 1: raise.
  enum DivisionByZeroHandler : int { IGNORE_COLUMN = 0, RAISE_ERROR = 1 };

  // Rows per block of the z-score sums: they are taken per block of this
  // size and combined in block order.
  static constexpr std::uint64_t kBlockRows = std::uint64_t(1) << 15;

  ColumnScalerBase(qtk::allocator& a, const KoltCommonObjects::ColumnBase* source)
      : m_source(source), m_data(qtk::stl_allocator<double>(a)) {}
  virtual ~ColumnScalerBase() = 0;
  // Checks the divisor, transforms the held values and writes them to `out`
  // (unscaled when the column is ignored).
  void scale(KoltCommonObjects::ColumnBase* out, DivisionByZeroHandler handler, bool& ignored);
  // True when the divisor is zero and the column stays unscaled; raises
  // ERR_KIB_SCALING_RANGE_ERROR instead under RAISE_ERROR.
  virtual bool ignoresColumn(DivisionByZeroHandler handler) const = 0;
  // Scales values in place with the parameters held (the divisor checked).
  virtual void transform(double* values, std::size_t count) const = 0;

  void readDataFromColumn(const KoltCommonObjects::ColumnBase* column);
  void writeDataToColumn(KoltCommonObjects::ColumnBase* column) const;
  // Rows [first, first + count) of a numeric column without NULLs as doubles
  // (as ColumnBase::get reads them); raises on a NULL.
  static void readRows(const KoltCommonObjects::ColumnBase* column, std::uint64_t first, std::uint64_t count,
                       double* out);
  // Writes `count` doubles to the existing rows [first, first + count): one
  // bulk copy into a double column, else cell by cell as ColumnBase::set
  // converts.
  static void writeRows(KoltCommonObjects::ColumnBase* column, std::uint64_t first, std::uint64_t count,
                        const double* values);
  qtk::vector<double>& data() noexcept { return m_data; }
  const qtk::vector<double>& data() const noexcept { return m_data; }
  std::string sourceName() const;

protected:
  const KoltCommonObjects::ColumnBase* m_source;
  qtk::vector<double> m_data;
};

class MinMaxColumnScaler : public ColumnScalerBase {
public:
  using ColumnScalerBase::ColumnScalerBase;
  void initialize();
  bool ignoresColumn(DivisionByZeroHandler handler) const override;
  void transform(double* values, std::size_t count) const override;
  // Smallest and largest of x[0, count) (count > 0) as std::minmax_element
  // picks them (the first smallest, the last largest, which tells -0.0 from
  // +0.0); true when a NaN is among the values (lo and hi then mean nothing).
  static bool blockRange(const double* x, std::size_t count, double& lo, double& hi);
  double m_min = 0.0, m_max = 0.0, m_newMin = 0.0, m_newMax = 1.0;
};

class ZscoreColumnScaler : public ColumnScalerBase {
public:
  using ColumnScalerBase::ColumnScalerBase;
  bool ignoresColumn(DivisionByZeroHandler handler) const override;
  void transform(double* values, std::size_t count) const override;
  virtual std::string getScalerName() const = 0;
  // Center and spread from the data.
  virtual void initialize() = 0;
  double m_center = 0.0, m_spread = 0.0;
};

// Sums of one block of rows (at most kBlockRows values) taken about a shift
// (the column's first value): its count, the sum of x - shift and, for the
// standard deviation, the squared deviations from the block's mean. The shift
// keeps the sums small, and a constant column sums to exactly 0 (its spread is
// then exactly 0, never rounding noise).
struct ZscoreBlockSums {
  double count = 0.0, sum = 0.0, second = 0.0;
};

class MeanSDColumnScaler : public ZscoreColumnScaler {
public:
  using ZscoreColumnScaler::ZscoreColumnScaler;
  std::string getScalerName() const override { return "'Mean-Standard deviation'"; }
  void initialize() override;
  // Count, sum and squared deviations from the block's own mean.
  static ZscoreBlockSums blockSums(const double* x, std::size_t count, double shift);
  // Mean and sample deviation from the sums of consecutive blocks, in block order.
  void combine(const ZscoreBlockSums* blocks, std::size_t count, double shift);
};

class MeanMADColumnScaler : public ZscoreColumnScaler {
public:
  using ZscoreColumnScaler::ZscoreColumnScaler;
  std::string getScalerName() const override { return "'Mean-Mean absolute deviation'"; }
  void initialize() override;
  // Count and sum of a block (second left 0).
  static ZscoreBlockSums blockSums(const double* x, std::size_t count, double shift);
  // Sum of |x - centre| over a block.
  static double blockAbsDeviation(const double* x, std::size_t count, double centre);
  // The mean from the blocks' sums, in block order.
  void combineMean(const ZscoreBlockSums* blocks, std::size_t count, double shift);
  // The mean absolute deviation from the blocks' absolute deviations, in block order.
  void combineSpread(const double* absDeviations, std::size_t count, double rows);
};

class MedianMADColumnScaler : public ZscoreColumnScaler {
public:
  using ZscoreColumnScaler::ZscoreColumnScaler;
  std::string getScalerName() const override { return "'Median-Median absolute deviation'"; }
  void initialize() override;
  // The median; leaves the values reordered.
  static double findMedian(qtk::vector<double>& values);
};

class DecimalColumnScaler : public ColumnScalerBase {
public:
  using ColumnScalerBase::ColumnScalerBase;
  void initialize();
  bool ignoresColumn(DivisionByZeroHandler) const override { return false; }
  void transform(double* values, std::size_t count) const override;
  // The power of ten for the largest absolute value.
  static int powerFor(double maxAbs);
  int m_power = 0;
};

// 0 min-max, 1 mean/SD, 2 mean/MAD, 3 median/MAD, 4 decimal.
int getScalingType(int scalingMethod, int zscoreMethod);

}  // namespace ZFN_KIB
