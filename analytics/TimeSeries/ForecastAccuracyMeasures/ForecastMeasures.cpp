/*
 * Computes forecast accuracy measures and reports the ones asked for by name. computeMeasures cuts
 * the pairs into blocks, blockSums gathers the raw sums of each, and the merged sums are turned
 * into all nine measures at the end. GetMeasuresResults selects from these by the names in the
 * parameter table, and writeRequestedMeasures puts the selection into a statistics table. Both
 * variants of MPE and MAPE are summed in the same pass, so ignoreZero matters only when the final
 * values are formed.
 */
#include "TimeSeries/ForecastAccuracyMeasures/ForecastMeasures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

constexpr double kMeasureEps = 1e-7;
constexpr std::uint64_t kMeasureBlock = 1 << 16;

// The near-zero rule of MPE, MAPE and SMAPE (and of the MASE and WMAPE
// ratios): a denominator below 1e-7 gives 0 or 1 by the numerator's size.
inline double nearZeroTerm(double denominator, double numerator, double ratio) {
  if (std::fabs(denominator) < kMeasureEps) {
    const double m = std::fabs(numerator);
    // Both comparisons are strict, so a numerator of exactly 1e-7 goes on to the ratio below.
    if (m < kMeasureEps) return 0.0;
    if (m > kMeasureEps) return 1.0;
  }
  return std::isfinite(ratio) ? ratio : 1.0;
}

// Sums of one block of pairs.
struct MeasureSums {
  // The Kept sums leave out pairs whose actual value is near zero and serve the ignoreZero
  // variant. They have counts of their own because their means divide by the pairs kept, not by n.
  double mpe = 0, mpeKept = 0, squares = 0, absolute = 0, error = 0, changes = 0, actualSum = 0, smape = 0, mape = 0,
         mapeKept = 0;
  std::uint64_t mpeKeptCount = 0, mapeKeptCount = 0;

  void add(const MeasureSums& o) {
    mpe += o.mpe;
    mpeKept += o.mpeKept;
    squares += o.squares;
    absolute += o.absolute;
    error += o.error;
    changes += o.changes;
    actualSum += o.actualSum;
    smape += o.smape;
    mape += o.mape;
    mapeKept += o.mapeKept;
    mpeKeptCount += o.mpeKeptCount;
    mapeKeptCount += o.mapeKeptCount;
  }
};

MeasureSums blockSums(const double* a, const double* f, std::uint64_t begin, std::uint64_t end) {
  MeasureSums s;
  for (std::uint64_t i = begin; i < end; ++i) {
    const double ai = a[i], fi = f[i], d = ai - fi, ad = std::fabs(d);
    const double ratio = d / ai;
    // For an actual value near zero the forecast decides the term: actual 0 with forecast 5 adds
    // 1, actual 0 with forecast 0 adds 0.
    s.mpe += nearZeroTerm(ai, fi, ratio);
    s.mape += nearZeroTerm(ai, fi, std::fabs(ratio));
    if (std::fabs(ai) >= kMeasureEps) {
      s.mpeKept += ratio;
      ++s.mpeKeptCount;
      // MAPE also drops a ratio that is not finite, for example after an overflow, while MPE keeps
      // it; hence the two separate counts.
      if (std::isfinite(ratio)) {
        s.mapeKept += std::fabs(ratio);
        ++s.mapeKeptCount;
      }
    }
    s.squares += d * d;
    s.absolute += ad;
    s.error += d;
    s.actualSum += ai;
    // The denominator is the mean of the pair: actual 100 and forecast 50 add 50 / 75, about
    // 0.667.
    const double mid = (ai + fi) * 0.5;
    s.smape += nearZeroTerm(mid, ad, ad / mid);
    // At the start of a later block this reads the last value of the block before, so no change is
    // lost at a boundary. Only the very first pair has no predecessor.
    if (i > 0) s.changes += std::fabs(ai - a[i - 1]);
  }
  return s;
}

}  // namespace

std::array<double, kMeasureCount> computeMeasures(const double* a, const double* f, std::uint64_t n, bool ignoreZero,
                                                  std::uint32_t /*threads*/) {
  // On the calling thread, block by block; the blocks are added in order.
  const std::uint64_t blocks = (n + kMeasureBlock - 1) / kMeasureBlock;
  std::vector<MeasureSums> parts(blocks);
  for (std::uint64_t b = 0; b < blocks; ++b)
    parts[b] = blockSums(a, f, b * kMeasureBlock, std::min(n, (b + 1) * kMeasureBlock));
  MeasureSums s;
  for (const MeasureSums& p : parts) s.add(p);
  // The plain means need n of at least 1, since 0 / 0 would make them NaN; ET, MASE and WMAPE test
  // n themselves.
  const double dn = static_cast<double>(n);
  std::array<double, kMeasureCount> v{};
  auto at = [&](MeasureMethods m) -> double& { return v[static_cast<std::size_t>(m)]; };
  if (ignoreZero) {
    at(MeasureMethods::MPE) = s.mpeKeptCount ? s.mpeKept / static_cast<double>(s.mpeKeptCount) : 0.0;
    at(MeasureMethods::MAPE) = s.mapeKeptCount ? s.mapeKept / static_cast<double>(s.mapeKeptCount) : 0.0;
  } else {
    at(MeasureMethods::MPE) = s.mpe / dn;
    at(MeasureMethods::MAPE) = s.mape / dn;
  }
  at(MeasureMethods::MSE) = s.squares / dn;
  at(MeasureMethods::RMSE) = std::sqrt(s.squares / dn);
  at(MeasureMethods::ET) = n ? s.error : 0.0;
  at(MeasureMethods::MAD) = s.absolute / dn;
  // The mean absolute error over the mean absolute change of the actual values, where n pairs have
  // n - 1 changes. Actuals 1, 3, 5 against 2, 3, 4 give 2 * 2 / (4 * 3), about 0.333. A constant
  // series or a single pair has no change and falls under the near-zero rule.
  at(MeasureMethods::MASE) = n ? nearZeroTerm(s.changes, s.absolute, s.absolute * (dn - 1.0) / (s.changes * dn)) : 0.0;
  at(MeasureMethods::WMAPE) = n ? nearZeroTerm(s.actualSum, s.absolute, s.absolute / s.actualSum) : 0.0;
  at(MeasureMethods::SMAPE) = s.smape / dn;
  return v;
}

// Adds the same terms as MAPE in computeMeasures but in one running sum, so beyond one block the
// last digits can differ.
double mapeMeasure(const double* a, const double* f, std::uint64_t n) {
  double sum = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) sum += nearZeroTerm(a[i], f[i], std::fabs((a[i] - f[i]) / a[i]));
  return sum / static_cast<double>(n);
}

// Stores the pointers and copies no data: the parameter table and both arrays must stay alive
// until the measures have been read.
GetMeasuresResults::GetMeasuresResults(const KoltCommonObjects::InternalTable* params, const double* actual,
                                       const double* forecast, std::uint32_t n, qtk::allocator& allocator)
    : m_params(params),
      m_actual(actual),
      m_forecast(forecast),
      m_n(n),
      m_selected(qtk::stl_allocator<std::pair<const std::string, MeasureMethods>>(allocator)),
      m_dictionary(qtk::stl_allocator<std::pair<const std::string, MeasureMethods>>(allocator)) {
  // The position in the name list becomes the enumeration value, so the list and the enumeration
  // must be kept in the same order.
  for (std::size_t i = 0; i < MeasuresName.size(); ++i)
    m_dictionary.emplace(std::string(MeasuresName[i]), static_cast<MeasureMethods>(i));
}

void GetMeasuresResults::getArguments() {
  KibParameters<qtk::basic_string<char>> sp(m_params);
  sp.registerParameter("MEASURE_NAME");
  for (const auto& value : sp.getParameterVec("MEASURE_NAME")) {
    std::string upper(value.data(), value.size());
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto it = m_dictionary.find(upper);
    if (it == m_dictionary.end())
      KIB_RAISE(ERR_KIB_ACCURACYMEASURES_INVALID_MEASURENAME, "PARAM", std::string_view(value.data(), value.size()));
    // emplace keeps an entry that is already there, so mape and MAPE together select one measure.
    m_selected.emplace(upper, it->second);
  }
}

void GetMeasuresResults::getMeasureValues(std::map<std::string, double>& result, bool ignoreZero) {
  getArguments();
  const auto values = computeMeasures(m_actual, m_forecast, m_n, ignoreZero, m_threads);
  // Entries already in result under other names are kept; the map's ordering yields the names in
  // ascending order.
  for (const auto& [name, method] : m_selected) result[name] = values[static_cast<std::size_t>(method)];
}

std::size_t writeRequestedMeasures(const KoltCommonObjects::InternalTable* params, const double* actual,
                                   const double* forecast, std::uint32_t n, qtk::allocator& allocator,
                                   KoltCommonObjects::InternalTable* stats, std::size_t firstRow,
                                   MeasuresCalculator built) {
  std::optional<GetMeasuresResults> measures;
  if (built == MeasuresCalculator::kBuiltFirst) measures.emplace(params, actual, forecast, n, allocator);
  KibParameters<qtk::basic_string<char>> sp(params);
  sp.registerParameter("MEASURE_NAME", qtk::basic_string<char>(""), nullptr);
  // Returning here leaves the statistics table as it was, and IGNORE_ZERO is neither read nor
  // range-checked.
  if (sp["MEASURE_NAME"].empty()) return 0;
  KibParameters<int> ip(params);
  ip.registerParameter("IGNORE_ZERO", 0, new rangeChecker<int>(0, 1, true, true));
  const bool ignoreZero = ip["IGNORE_ZERO"] != 0;
  if (!measures) measures.emplace(params, actual, forecast, n, allocator);
  std::map<std::string, double> values;
  measures->getMeasureValues(values, ignoreZero);
  KoltCommonObjects::ColumnBase* names = stats->getColumn(0);
  KoltCommonObjects::ColumnBase* numbers = stats->getColumn(1);
  // Both columns must reach the final length before the loop sets rows by index; rows before
  // firstRow are not written here.
  names->resize(firstRow + values.size());
  numbers->resize(firstRow + values.size());
  std::size_t row = firstRow;
  for (const auto& [name, value] : values) {
    names->set(row, std::string_view(name));
    numbers->set(row, value);
    ++row;
  }
  return values.size();
}

}  // namespace ZFN_KIB
