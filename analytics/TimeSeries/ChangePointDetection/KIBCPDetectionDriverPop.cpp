/*
 * Runs one detection from input tables to output tables. execute() checks the tables, reads the
 * configuration, sorts the data by ID, copies the sampled rows into one flat vector, lets a
 * detector solve it, and translates the resulting positions back into IDs. The row map built
 * during sampling links both ends: it picks the samples and later finds the ID of a change point.
 * The configuration is completed step by step and must be final before the detector is made,
 * because the detector keeps its own copy of it.
 */
#include "TimeSeries/ChangePointDetection/KIBCPDetectionDriverPop.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/containers.h>
#include <qtk/smartptr_handle.h>

#include "Utilities/StatisticTables/StatTableIO.h"
#include "TimeSeries/ChangePointDetection/AdpPelt.h"
#include "TimeSeries/ChangePointDetection/Opt.h"
#include "TimeSeries/ChangePointDetection/Pelt.h"
#include "TimeSeries/ChangePointDetection/PrunedDP.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB::cpd {

namespace cp_driver_impl {

// The code of a name read through a discrete checker (so always listed).
template <class Code>
Code codeOf(const std::vector<std::string>& names, const qtk::string& name) {
  // A name that is not in the list would fall through to code 0, so callers must pass names
  // already checked against the same list.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == std::string_view(name)) return static_cast<Code>(i);
  return static_cast<Code>(0);
}

qtk::string readName(KibParameters<qtk::string>& sp, const char* parameter, const char* defaultName,
                     const std::vector<std::string>& names) {
  std::vector<qtk::string> allowed(names.begin(), names.end());
  sp.registerParameter(parameter, qtk::string(defaultName), new discreteChecker<qtk::string>(allowed));
  return sp[parameter];
}

std::string numberText(double v) {
  std::string s;
  convert(v, s);
  return s;
}

// Decimal codes count as one kind even when they differ; other types must match exactly.
bool sameKind(int a, int b) {
  if (KoltTypes::isDecimalCode(a) && KoltTypes::isDecimalCode(b)) return true;
  return a == b;
}

// The detector copies the configuration, but the span in it still points to the caller's samples,
// which must outlive the detector.
std::unique_ptr<DetectionBase> makeDetector(const DetectionConfig& config, qtk::allocator& allocator) {
  switch (config.solver) {
    case Solver::Opt:
      return std::make_unique<Opt>(config, allocator);
    case Solver::Pelt:
      return std::make_unique<Pelt>(config, allocator);
    case Solver::AdpPelt:
      return std::make_unique<AdpPelt>(config, allocator);
    case Solver::PrunedDP:
      return std::make_unique<PrunedDP>(config, allocator);
  }
  KIB_TRACE(TRACE_KIB_CPDETECTION, 1) << "CPDetection: no solver specified";
  KIB_RAISE(ERR_KIB_COMM_NULL_POINTER, "PARA", "Solver");
}

}  // namespace cp_driver_impl

// With "[0.01, 100]" the inner text is "0.01, 100"; the first strtod stops after 4 characters, the
// comma is skipped, and the second strtod passes over the blank and reads 100.
void KIBCPDetectionDriverPop::parseRangedPenalties(const std::string& text, double& low, double& high) {
  auto fail = [&](const char* why) {
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", text, "PARA", "RANGED_PENALITIES", "APPEND", why);
  };
  // Shorter text has no room for two brackets, and size() - 2 below would wrap around.
  if (text.size() < 2) fail("");
  const std::string inner = text.substr(1, text.size() - 2);
  const char* begin = inner.c_str();
  char* end = nullptr;
  low = std::strtod(begin, &end);
  if (end == begin) fail("");
  const std::size_t p = static_cast<std::size_t>(end - begin);
  // The first number used up the whole text, as in "[5]"; going on would start the second read
  // beyond the terminating zero.
  if (p + 1 > inner.size()) fail("");
  const char* second = begin + p + 1;
  high = std::strtod(second, &end);
  if (end == second) fail("");
  if (low > high) fail("The lower end of the range is above its upper end.");
}

void KIBCPDetectionDriverPop::readConfig(const InternalTable* params, DetectionConfig& config) {
  KibParameters<qtk::string> sp(params);
  using cp_driver_impl::codeOf;
  using cp_driver_impl::readName;
  config.solver = codeOf<Solver>(solverNames(), readName(sp, "SOLVER", "Pelt", solverNames()));
  config.penalty = codeOf<Penalty>(penaltyNames(), readName(sp, "PENALTY", "AIC", penaltyNames()));
  config.cost = codeOf<Cost>(costNames(), readName(sp, "COSTFUNCTION", "Normal_MSE", costNames()));
  KibParameters<double> dp(params);
  KibParameters<int> ip(params);
  const Solver s = config.solver;
  // PENALTY is read a second time, now as a double: the same parameter name carries both the
  // method's name and the custom value.
  if (config.penalty == Penalty::Custom) {
    dp.registerParameter("PENALTY", 2.0, new btChecker<double>(0.0, true));
    config.customPenalty = dp["PENALTY"];
  }
  if (s == Solver::Pelt || s == Solver::AdpPelt) {
    dp.registerParameter("PENALISATION_FACTOR", 0.02, new btChecker<double>(0.0, true));
    config.penalisationFactor = dp["PENALISATION_FACTOR"];
  }
  if (s != Solver::PrunedDP) {
    ip.registerParameter("MIN_SIZE", 2, new btChecker<int>(1, true));
    ip.registerParameter("MIN_SEP", 1, new btChecker<int>(1, true));
    config.minSize = static_cast<std::uint64_t>(ip["MIN_SIZE"]);
    config.minSep = static_cast<std::uint64_t>(ip["MIN_SEP"]);
  } else {
    // 0 stands for "not given"; execute() replaces it once the sample count is known.
    ip.registerParameter("MaxK", 0, new btChecker<int>(0, true));
    config.maxK = static_cast<std::uint64_t>(ip["MaxK"]);
  }
  if (config.cost == Cost::Gamma || config.cost == Cost::NegBinomial) {
    dp.registerParameter("DISPERSION", 1.0, new btChecker<double>(0.0, false));
    config.dispersion = dp["DISPERSION"];
  }
  if (s == Solver::AdpPelt) {
    sp.registerParameter("RANGED_PENALITIES", qtk::string("[0.01, 100]"));
    const qtk::string& ranged = sp["RANGED_PENALITIES"];
    parseRangedPenalties(std::string(ranged.data(), ranged.size()), config.penaltyLow, config.penaltyHigh);
    ip.registerParameter("MAX_ITERATION", 40, new btChecker<int>(0, false));
    config.maxIteration = static_cast<std::uint64_t>(ip["MAX_ITERATION"]);
    // AdpPelt works with its penalty range, so the named penalty is overwritten. A run given as
    // mBIC therefore passes refuseUnsupported and is reported as Custom.
    config.penalty = Penalty::Custom;
  }
}

void KIBCPDetectionDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_CPDETECTION, 3) << "KIBCPDetection::execute() begin";
  // Declared first so that it is destroyed last: the samples, the row map and the detector all use
  // its memory.
  KIBSubAllocator sub("KIBCPDAllocator");
  TableVerifier verifier("[IdSF8_19_0][IdF8_19_0]+");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("[IdSF8_19_0]");
  verifier.verify(m_cpList);
  const std::uint64_t rows = m_data->getColumn(0)->size64();
  const std::string tab = statio::tableLabel(m_data);
  if (rows == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", tab);
  if (rows < 5) KIB_RAISE(ERR_KIB_INSUFFICIENT_DATA, "TAB", tab);
  impl_kib::checkNullsOfTable(m_data, tab);
  // one NaN or infinite point makes every segment's cost NaN, and the search
  // would then cut the series everywhere: such a point is refused
  for (std::size_t c = 1; c < m_data->getColumnCount(); ++c) refuseNonFiniteCells(*m_data, c);
  verifier.setRegExp("SS");
  verifier.verify(m_stats);

  DetectionConfig config;
  readConfig(m_params, config);
  // sampling: rows minSize, minSize + minSep, ... (from row 0 when the
  // table is not longer than minSize)
  if (rows <= config.minSize) config.minSize = 0;
  // minSize is below rows here, so the subtraction cannot wrap. For 10 rows, minSize 2 and minSep
  // 3 it gives 7 / 3 + 1 = 3 samples, the rows 2, 5 and 8.
  const std::uint64_t n = (rows - 1 - config.minSize) / config.minSep + 1;
  if (config.solver == Solver::PrunedDP) {
    // The default grows with the square root of the sample count: 50 samples give 7.
    if (config.maxK == 0) config.maxK = static_cast<std::uint64_t>(std::floor(std::sqrt(static_cast<double>(n))));
    // every row of the programme must fit the series
    if (config.maxK > n)
      KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", std::to_string(config.maxK), "PARA", "MaxK", "APPEND",
                "MaxK must not exceed the number of sampled rows (" + std::to_string(n) + ").");
  }
  refuseUnsupported(config.solver, config.cost, config.penalty);
  // the sorted copy of DATA, then a row map, the samples of every series and
  // one column read at a time, each at most a row's
  const long double perRow = 8.0L * static_cast<long double>(m_data->getColumnCount() + 1);
  // With an ID and two series perRow is 8 * 4 = 32 bytes: two samples, one map entry and one value
  // of the column being read.
  kibRequireTableCopy(sub, *m_data, "the sorted copy of the series and its samples", 1.0L, perRow);
  qtk::smartptr_handle<InternalTable> sorted;
  sorted.adopt(m_data->sort(0, true));
  if (!sorted) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  const std::uint64_t seriesCount = sorted->getColumnCount() - 1;
  // the samples and the row map live in the call's allocator
  qtk::vector<double> samples(seriesCount * n, 0.0, sub.get());
  qtk::vector<std::uint64_t> rowOf(n, 0, sub.get());
  // These are row numbers of the sorted copy, not of DATA, so IDs must later be taken from the
  // sorted table too.
  for (std::uint64_t k = 0; k < n; ++k) rowOf[k] = config.minSize + k * config.minSep;
  // Column 0 holds the ID, hence s + 1. With n = 3, sample 2 of series 1 lands at index 5.
  for (std::uint64_t s = 0; s < seriesCount; ++s) {
    const auto column = statio::readColumn(sorted.get(), s + 1, sub.get());
    for (std::uint64_t k = 0; k < n; ++k) samples[s * n + k] = column[rowOf[k]];
  }
  config.sampleCount = n;
  // Only a view is stored, so samples must not be resized or released while the detector is in
  // use.
  config.samples = samples;

  std::unique_ptr<DetectionBase> detector = cp_driver_impl::makeDetector(config, sub.get());
  detector->solve(config.cost, config.penalty);
  const DetectionSummary& summary = detector->getSummary();

  // CPLIST gets its rows before its column type is compared with the IDs'
  statio::sizeColumns(m_cpList, summary.changePoints.size());
  if (!cp_driver_impl::sameKind(m_cpList->getColumn(0)->getValueType(), sorted->getColumn(0)->getValueType()))
    KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", tab);
  for (std::size_t i = 0; i < summary.changePoints.size(); ++i) {
    // A position c starts a new segment, so c - 1 is the last sample before it: with sampled rows
    // 2, 5 and 8, c = 2 yields the ID in row 5. Position 0 has no sample before it, and c - 1
    // would wrap.
    const std::uint64_t c = summary.changePoints[i];
    if (c == 0) continue;
    sorted->getColumn(0)->writeTo(rowOf[c - 1], 1, *m_cpList->getColumn(0), i);
  }

  std::vector<std::pair<std::string, std::string>> stats{{"solver", to_string(config.solver)},
                                                         {"cost function", to_string(config.cost)},
                                                         {"penalty type", to_string(config.penalty)},
                                                         {"total loss", cp_driver_impl::numberText(summary.totalLoss)}};
  if (config.solver == Solver::Pelt || config.solver == Solver::AdpPelt)
    stats.emplace_back("penalisation factor", cp_driver_impl::numberText(summary.penalisationFactor));
  if (config.solver == Solver::AdpPelt) {
    stats.emplace_back("iteration", std::to_string(summary.iterations));
    stats.emplace_back("optimal penalty", cp_driver_impl::numberText(summary.optimalPenalty));
  }
  if (config.solver == Solver::PrunedDP) stats.emplace_back("kMax", std::to_string(summary.kMax));
  // AdpPelt is left out because its Custom code was set by readConfig; its own figure is the
  // optimal penalty above.
  if (config.penalty == Penalty::Custom && config.solver != Solver::AdpPelt)
    stats.emplace_back("custom penalty", cp_driver_impl::numberText(config.customPenalty));
  statio::sizeColumns(m_stats, stats.size());
  for (std::size_t r = 0; r < stats.size(); ++r) {
    m_stats->getColumn(0)->set(r, stats[r].first);
    m_stats->getColumn(1)->set(r, stats[r].second);
  }
  KIB_TRACE(TRACE_KIB_CPDETECTION, 3) << "KIBCPDetection::execute() end";
}

}  // namespace ZFN_KIB::cpd
