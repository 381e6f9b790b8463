/*
 * Scales one numeric column held in memory as doubles. The values are read into m_data, the
 * parameters are set from that data by initialize() or directly by the caller, and scale() then
 * checks the divisor, transforms m_data in place and writes it out. Since m_data is overwritten, a
 * second scale() needs a fresh read. transform() does not check its divisor, so ignoresColumn()
 * has to come first. The mean-based scalers sum in blocks about one common shift, which lets the
 * blocks be summed separately and combined in order.
 */
#include "DataPreProcessing/ScalingRange/ColumnScaler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltTypes/KoltTypes.h>
#include <KoltUtils/BitVector.h>

#include "Utilities/Kits/InterleavedSum.h"
#include "Utilities/StatisticKernels/LaneExtremes.h"
#include "Utilities/StatisticKernels/OrderSelection.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;

namespace {
// An absolute bound below which a divisor counts as zero, whatever the size of the data: a range
// of 1e-17 is zero, a range of 1e-12 is not.
constexpr double kEps = 2.220446049250313e-16;
// Starts with the quote that closes the column name opened by the text in front of it.
const char* const kTail =
    "' will cause division by zero. Please try another scaling method or set 'DIVISION_BY_ZERO_HANDLER' = 0 to "
    "ignore columns that will cause division by zero (these columns will not be scaled).";
}  // namespace

ColumnScalerBase::~ColumnScalerBase() = default;

std::string ColumnScalerBase::sourceName() const {
  return m_source ? std::string(m_source->getName().data(), m_source->getName().size()) : std::string();
}

void ColumnScalerBase::readRows(const ColumnBase* column, std::uint64_t first, std::uint64_t count, double* out) {
  if (count == 0) return;
  KoltUtils::BitVector nulls;
  // One bulk read (a copy for double columns, the cell conversion of get() for the others).
  if (!column->getNative(first, first + count, out, sizeof(double), nulls) || nulls.any())
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "ColumnScalerBase: encounter NULL when reading data from column.");
}

void ColumnScalerBase::writeRows(ColumnBase* column, std::uint64_t first, std::uint64_t count, const double* values) {
  if (count == 0) return;
  // A bulk write that is refused falls through to the cell loop, which writes the whole range
  // again.
  const int code = column->getValueType();
  if ((KoltTypes::isDoubleCode(code) || code == KoltTypes::TYPE_DECIMAL) &&
      column->setNative(first, first + count, values, sizeof(double)))
    return;
  // Other kinds convert (and may refuse) cell by cell, as set() does.
  for (std::uint64_t i = 0; i < count; ++i) column->set(first + i, values[i]);
}

void ColumnScalerBase::readDataFromColumn(const ColumnBase* column) {
  // A null column reads as an empty one.
  const std::uint32_t n = column ? column->size() : 0;
  m_data.resize(n);
  if (n == 0) return;
  readRows(column, 0, n, m_data.data());
}

void ColumnScalerBase::writeDataToColumn(ColumnBase* column) const {
  column->resize(m_data.size());
  writeRows(column, 0, m_data.size(), m_data.data());
}

void ColumnScalerBase::scale(ColumnBase* out, DivisionByZeroHandler handler, bool& ignored) {
  // Under RAISE_ERROR this throws before the output is touched. An ignored column is still
  // written, with its original values.
  ignored = ignoresColumn(handler);
  if (!ignored) transform(m_data.data(), m_data.size());
  writeDataToColumn(out);
}

void MinMaxColumnScaler::initialize() {
  if (m_data.empty()) return;
  // blockRange returns true only for data with a NaN, so the usual case ends here with both
  // extremes set.
  if (!blockRange(m_data.data(), m_data.size(), m_min, m_max)) return;
  // With a NaN the comparisons are no order: std::minmax_element's picks.
  const auto [lo, hi] = std::minmax_element(m_data.begin(), m_data.end());
  m_min = *lo;
  m_max = *hi;
}

bool MinMaxColumnScaler::blockRange(const double* x, std::size_t count, double& lo, double& hi) {
  if (laneExtremes(x, count, lo, hi)) return true;
  // The test matches either sign of zero, so the second scan is paid for only when an extreme is
  // zero.
  if (lo == 0.0 || hi == 0.0) {
    // A zero extreme may be -0.0 or +0.0: which one comes first (or last) decides.
    const auto [a, b] = std::minmax_element(x, x + count);
    lo = *a;
    hi = *b;
  }
  return false;
}

bool MinMaxColumnScaler::ignoresColumn(DivisionByZeroHandler handler) const {
  // A NaN range fails this comparison too and is handled as a zero divisor.
  if (std::fabs(m_max - m_min) >= kEps) return false;
  if (handler == RAISE_ERROR)
    KIB_RAISE(ERR_KIB_SCALING_RANGE_ERROR, "ERROR",
              "Using SCALING_METHOD 'Min-max' on column '" + sourceName() + kTail);
  return true;
}

void MinMaxColumnScaler::transform(double* values, std::size_t count) const {
  // With min 10, max 20 and a new range of 0 to 1, r is 0.1 and 15 becomes 0.5. Nothing is
  // clamped: under stored bounds, 25 becomes 1.5.
  const double r = (m_newMax - m_newMin) / (m_max - m_min);
  const double lo = m_min, nlo = m_newMin;
  for (std::size_t i = 0; i < count; ++i) values[i] = (values[i] - lo) * r + nlo;
}

bool ZscoreColumnScaler::ignoresColumn(DivisionByZeroHandler handler) const {
  // A spread that is not a number (one row under the sample deviation) counts as zero.
  if (m_spread >= kEps) return false;
  if (handler == RAISE_ERROR)
    KIB_RAISE(ERR_KIB_SCALING_RANGE_ERROR, "ERROR",
              "Using SCALING_METHOD " + getScalerName() + " on column '" + sourceName() + kTail);
  return true;
}

void ZscoreColumnScaler::transform(double* values, std::size_t count) const {
  const double c = m_center, s = m_spread;
  for (std::size_t i = 0; i < count; ++i) values[i] = (values[i] - c) / s;
}

namespace {

// Runs body(first, count) over the blocks of kBlockRows values of v.
template <class F>
void zscoreBlocks(const qtk::vector<double>& v, F&& body) {
  // 70000 values give blocks of 32768, 32768 and 4464; an empty vector gives none.
  for (std::size_t first = 0; first < v.size(); first += ColumnScalerBase::kBlockRows)
    body(v.data() + first, std::min<std::size_t>(ColumnScalerBase::kBlockRows, v.size() - first));
}

// The shift of the sums: the first value.
double zscoreShift(const qtk::vector<double>& v) { return v.empty() ? 0.0 : v[0]; }

}  // namespace

ZscoreBlockSums MeanSDColumnScaler::blockSums(const double* x, std::size_t count, double shift) {
  ZscoreBlockSums b;
  b.count = static_cast<double>(count);
  // An empty block returns zeros, as its mean would be 0 / 0.
  if (count == 0) return b;
  b.sum = interleavedSum4(x, count, [shift](double v) { return v - shift; });
  const double mean = b.sum / b.count;
  // The mean is that of the shifted values, so the shift is taken off each value first. This needs
  // a second pass because the mean is known only after the first.
  b.second = interleavedSum4(x, count, [shift, mean](double v) {
    const double d = (v - shift) - mean;
    return d * d;
  });
  return b;
}

// For blocks {1, 3} and {5, 7} with shift 1, the sums are 2 and 10 and the shifted mean is 3. Each
// block has 2 within it and 2 * 2 * 2 = 8 from its mean, so sq is 20, the centre 4 and the spread
// sqrt(20 / 3).
void MeanSDColumnScaler::combine(const ZscoreBlockSums* blocks, std::size_t count, double shift) {
  double n = 0.0, sum = 0.0;
  for (std::size_t b = 0; b < count; ++b) {
    n += blocks[b].count;
    sum += blocks[b].sum;
  }
  const double mean = sum / n;
  // Squared deviations from the mean: within each block plus the block's
  // mean against the whole mean.
  double sq = 0.0;
  for (std::size_t b = 0; b < count; ++b) {
    // Skips a block whose mean would be 0 / 0.
    if (blocks[b].count == 0.0) continue;
    const double d = blocks[b].sum / blocks[b].count - mean;
    sq += blocks[b].second + blocks[b].count * d * d;
  }
  m_center = shift + mean;
  m_spread = std::sqrt(sq / (n - 1));
}

void MeanSDColumnScaler::initialize() {
  const double shift = zscoreShift(m_data);
  std::vector<ZscoreBlockSums> blocks;
  // Every block must use the same shift, because combine() adds it back once for the whole column.
  zscoreBlocks(m_data, [&](const double* x, std::size_t n) { blocks.push_back(blockSums(x, n, shift)); });
  combine(blocks.data(), blocks.size(), shift);
}

ZscoreBlockSums MeanMADColumnScaler::blockSums(const double* x, std::size_t count, double shift) {
  ZscoreBlockSums b;
  b.count = static_cast<double>(count);
  b.sum = interleavedSum4(x, count, [shift](double v) { return v - shift; });
  return b;
}

double MeanMADColumnScaler::blockAbsDeviation(const double* x, std::size_t count, double centre) {
  return interleavedSum4(x, count, [centre](double v) { return std::fabs(v - centre); });
}

void MeanMADColumnScaler::combineMean(const ZscoreBlockSums* blocks, std::size_t count, double shift) {
  double n = 0.0, sum = 0.0;
  for (std::size_t b = 0; b < count; ++b) {
    n += blocks[b].count;
    sum += blocks[b].sum;
  }
  m_center = shift + sum / n;
}

void MeanMADColumnScaler::combineSpread(const double* absDeviations, std::size_t count, double rows) {
  double ab = 0.0;
  for (std::size_t b = 0; b < count; ++b) ab += absDeviations[b];
  // Divides by the row count, not by one less, so a single row has a spread of 0 here rather than
  // NaN.
  m_spread = ab / rows;
}

void MeanMADColumnScaler::initialize() {
  const double shift = zscoreShift(m_data);
  std::vector<ZscoreBlockSums> blocks;
  zscoreBlocks(m_data, [&](const double* x, std::size_t n) { blocks.push_back(blockSums(x, n, shift)); });
  combineMean(blocks.data(), blocks.size(), shift);
  std::vector<double> ab;
  // The deviations need the final centre, so this pass can start only after combineMean(). For 1,
  // 2, 6 the centre is 3, the deviations add up to 6 and the spread is 2.
  zscoreBlocks(m_data, [&](const double* x, std::size_t n) { ab.push_back(blockAbsDeviation(x, n, m_center)); });
  combineSpread(ab.data(), ab.size(), static_cast<double>(m_data.size()));
}

double MedianMADColumnScaler::findMedian(qtk::vector<double>& v) {
  const std::size_t n = v.size();
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  if (n == 1) return v[0];
  const std::size_t h = n / 2;
  // a NaN ranks after every number (the scaling keeps it where it stands)
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h), v.end(), STAT::lessNanLast);
  if (n % 2 == 1) return v[h];
  // nth_element leaves nothing larger than v[h] before position h, so the largest of that part is
  // the other middle value. For 4, 1, 3, 2, v[h] is 3, below is 2 and the median 2.5.
  const double below = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h), STAT::lessNanLast);
  return (v[h] + below) * 0.5;
}

void MedianMADColumnScaler::initialize() {
  // findMedian reorders its input, while m_data must keep row order for writing back. The copy is
  // refilled from m_data before its second use.
  qtk::vector<double> copy(m_data);
  m_center = findMedian(copy);
  for (std::size_t i = 0; i < m_data.size(); ++i) copy[i] = std::fabs(m_data[i] - m_center);
  m_spread = findMedian(copy);
}

int DecimalColumnScaler::powerFor(double a) {
  int j = 0;
  // 250 takes three divisions and later scales to 0.25; 100 takes two and scales to 1; a maximum
  // of 1 or less gives power 0.
  while (a > 1) {
    a /= 10;
    ++j;
  }
  return j;
}

void DecimalColumnScaler::initialize() {
  double a = 0.0;
  // The argument order matters: std::max keeps its first argument when the second is NaN, so NaN
  // values do not affect the maximum.
  for (double x : m_data) a = std::max(a, std::fabs(x));
  m_power = powerFor(a);
}

void DecimalColumnScaler::transform(double* values, std::size_t count) const {
  const double f = std::pow(10.0, -m_power);
  for (std::size_t i = 0; i < count; ++i) values[i] *= f;
}

// Values not listed fall back: an unknown z-score method gives mean/SD and an unknown scaling
// method gives min-max.
int getScalingType(int scalingMethod, int zscoreMethod) {
  if (scalingMethod == 1) {
    if (zscoreMethod == 1) return 2;
    if (zscoreMethod == 2) return 3;
    return 1;
  }
  if (scalingMethod == 2) return 4;
  return 0;
}

}  // namespace ZFN_KIB
