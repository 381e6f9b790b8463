#include "DataPreProcessing/ScalingRange/KIBScalingRange.h"

#include <Diagnose/Profiler.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/Parallel.h>

#include "DataPreProcessing/Binning/KIBBinning.h"
#include "DataPreProcessing/ScalingRange/ColumnScaler.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/KIBTableTypeVerifier.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

constexpr std::uint64_t kBlockRows = ColumnScalerBase::kBlockRows;

// Runs body(unit, buffer) for units [0, count) on `jobs` host jobs that take
// the next unit from a shared counter; each job owns a buffer of kBlockRows
// doubles. The first failure is rethrown after all jobs have ended.
template <class F>
void runUnits(qtk::allocator& alloc, std::uint64_t count, std::uint64_t jobs, F&& body) {
  if (count == 0) return;
  KoltUtils::Parallel::SimpleBlockPartitioner<std::uint64_t> units(0, count, 1);
  runRanges(jobs, jobs, namedJob("ZFN_KIB::ScaleColumnJob"), [&](std::uint64_t, std::uint64_t, std::uint64_t) {
    qtk::vector<double> buffer{qtk::stl_allocator<double>(alloc)};
    buffer.resize(kBlockRows);
    std::uint64_t u = 0, end = 0;
    while (units.getNextBlock(u, end)) body(u, buffer.data());
  });
}

// The scaler of one feature column, its parameters still to be set.
std::unique_ptr<ColumnScalerBase> makeScaler(qtk::allocator& a, const ColumnBase* src, int code,
                                             const ScalingSettings& s) {
  if (code == 0) {
    auto sc = std::make_unique<MinMaxColumnScaler>(a, src);
    sc->m_newMin = s.newMin;
    sc->m_newMax = s.newMax;
    return sc;
  }
  if (code == 4) return std::make_unique<DecimalColumnScaler>(a, src);
  if (code == 1) return std::make_unique<MeanSDColumnScaler>(a, src);
  if (code == 2) return std::make_unique<MeanMADColumnScaler>(a, src);
  return std::make_unique<MedianMADColumnScaler>(a, src);
}

// Smallest and largest value of a block as std::minmax_element picks them
// (the first smallest, the last largest), and whether it holds a NaN.
struct BlockRange {
  double lo = 0.0, hi = 0.0;
  bool nan = false;
};

}  // namespace

KIBScalingRange::KIBScalingRange(const InternalTable* data, const InternalTable* params, InternalTable* result,
                                 InternalTable* model, InternalTable* statistics, InternalTable* placeholder)
    : m_pDataTab(data),
      m_params(params),
      m_result(result),
      m_model(model),
      m_statistics(statistics),
      m_placeholder(placeholder) {
  m_settings.saveModel = model != nullptr;
}

void KIBScalingRange::readParameters() {
  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  ip.registerParameter("SCALING_METHOD", new rangeChecker<int>(0, 2, true, true));
  m_settings.scalingMethod = ip["SCALING_METHOD"];
  constexpr double big = std::numeric_limits<double>::max();
  if (m_settings.scalingMethod == 0) {
    dp.registerParameter("NEW_MIN", new ltChecker<double>(big, false));
    dp.registerParameter("NEW_MAX", new btChecker<double>(-big, false));
    m_settings.newMin = dp["NEW_MIN"];
    m_settings.newMax = dp["NEW_MAX"];
    if (m_settings.newMax < m_settings.newMin)
      KIB_RAISE(ERR_KIB_SCALING_RANGE_ERROR, "ERROR", "Parameter: 'NEW_MAX' should be no less than 'NEW_MIN'.");
  }
  if (m_settings.scalingMethod == 1) {
    ip.registerParameter("Z-SCORE_METHOD", new rangeChecker<int>(0, 2, true, true));
    m_settings.zscoreMethod = ip["Z-SCORE_METHOD"];
  }
  ip.registerParameter("DIVISION_BY_ZERO_HANDLER", 1, new rangeChecker<int>(0, 1, true, true));
  m_settings.divisionByZeroHandler = ip["DIVISION_BY_ZERO_HANDLER"];
  m_settings.threads = 1;
  if (dp.checkItem("THREAD_RATIO")) {
    dp.registerParameter("THREAD_RATIO", 0.0);
    const double r = dp["THREAD_RATIO"];
    if (r >= 0.0 && r <= 1.0) m_settings.threads = std::max(1, static_cast<int>(getSysNumsCore() * r));
  } else {
    ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
    m_settings.threads = ip["THREAD_NUMBER"];
  }
}

void KIBScalingRange::buildModel(const std::vector<double>& first, const std::vector<double>& second) {
  const int code = getScalingType(m_settings.scalingMethod, m_settings.zscoreMethod);
  Json::Value root(Json::objectValue);
  Json::Value& c = root["Control"];
  c["SCALING_METHOD"] = m_settings.scalingMethod;
  c["DIVISION_BY_ZERO_HANDLER"] = m_settings.divisionByZeroHandler;
  if (code == 0) {
    c["NEW_MIN"] = m_settings.newMin;
    c["NEW_MAX"] = m_settings.newMax;
  }
  if (code >= 1 && code <= 3) c["Z-SCORE_METHOD"] = m_settings.zscoreMethod;
  static const char* const keys[5][2] = {
      {"MinValue", "MaxValue"}, {"Mean", "SD"}, {"Mean", "AAD"}, {"Median", "MAD"}, {"DecimalFactor", nullptr}};
  for (std::size_t e = 0; e < first.size(); ++e) {
    Json::Value& sm = root["ScalingModel"];
    if (code == 4) {
      sm[keys[4][0]].append(static_cast<int>(first[e]));
    } else {
      sm[keys[code][0]].append(first[e]);
      sm[keys[code][1]].append(second[e]);
    }
  }
  m_json = root;
}

void KIBScalingRange::execute() {
  Diagnose::ProfilerSection profile("Profiling ScalingRange function");
  KIBSubAllocator sub("KIBScalingRangeAllocator");
  KIB_TRACE(TRACE_KIB_SCALINGRANGE, 3) << "Information: KIBScalingRange::execute() begin";
  TableVerifier v("[IS][Id]+");
  v.verify(m_pDataTab);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[IS][Id]+");
  v.verify(m_result);
  if (m_settings.saveModel) {
    v.setRegExp("IS");
    v.verify(m_model);
  }
  const std::uint32_t n = m_pDataTab->getColumn(0)->size();
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_pDataTab->getName());
  impl_kib::checkNulls(m_pDataTab);
  if (m_pDataTab->getColumnCount() != m_result->getColumnCount())
    KIB_RAISE(ERR_KIB_COMM_TABLE_COL_SIZE, "COL_SIZE", static_cast<int>(m_pDataTab->getColumnCount()), "TAB",
              "m_pDataTab", "EXP_COL_SIZE", static_cast<int>(m_result->getColumnCount()));
  readParameters();
  KIB_TRACE(TRACE_KIB_SCALINGRANGE, 3) << "Information: KIBScalingRange: verify tables and get parameters finished";

  const std::size_t F = m_pDataTab->getColumnCount() - 1;
  std::vector<double> first(F, 0.0), second(F, 0.0);
  std::vector<int> ignored(F, 0);
  const int code = getScalingType(m_settings.scalingMethod, m_settings.zscoreMethod);
  const auto handler = static_cast<ColumnScalerBase::DivisionByZeroHandler>(m_settings.divisionByZeroHandler);
  qtk::allocator& alloc = sub.get();

  // Pass 1, in units on the jobs: the ID column copied and every result
  // column sized (one unit each), and the scaling parameters of every
  // column. Min-max, decimal and the mean-based z-scores gather per block
  // (extremes do not depend on the order of the blocks; the z-score sums are
  // combined in block order, as the whole-column scaler combines them); the
  // median-based z-score takes each whole column.
  std::vector<std::unique_ptr<ColumnScalerBase>> scalers(F);
  std::vector<std::uint64_t> rows(F);
  std::uint64_t blocks = 0;
  for (std::size_t e = 0; e < F; ++e) {
    const ColumnBase* src = m_pDataTab->getColumn(e + 1);
    scalers[e] = makeScaler(alloc, src, code, m_settings);
    rows[e] = src->size();
    blocks = std::max(blocks, (rows[e] + kBlockRows - 1) / kBlockRows);
  }
  const bool perBlock = code != 3;
  const bool zscore = code == 1 || code == 2;
  const std::uint64_t statUnits = perBlock ? F * blocks : F;
  std::vector<BlockRange> ranges(perBlock && !zscore ? F * blocks : 0);
  std::vector<ZscoreBlockSums> sums(zscore ? F * blocks : 0);
  // The z-score sums are taken about each column's first value.
  std::vector<double> shifts(zscore ? F : 0, 0.0);
  for (std::size_t e = 0; e < shifts.size(); ++e)
    if (rows[e] > 0) ColumnScalerBase::readRows(m_pDataTab->getColumn(e + 1), 0, 1, &shifts[e]);
  // As many jobs as threads, even for fewer units of work (the others find none).
  const std::uint64_t wanted = static_cast<std::uint64_t>(std::max(1, m_settings.threads));
  const std::uint64_t jobs1 = wanted;
  // Runs body(column, first row, row count, values) for every block of every column.
  const auto forBlocks = [&](std::uint64_t jobs, auto&& body) {
    runUnits(alloc, F * blocks, jobs, [&](std::uint64_t u, double* buf) {
      const std::size_t e = u / blocks;
      const std::uint64_t from = (u % blocks) * kBlockRows;
      if (from >= rows[e]) return;
      const std::uint64_t count = std::min(kBlockRows, rows[e] - from);
      ColumnScalerBase::readRows(m_pDataTab->getColumn(e + 1), from, count, buf);
      body(u, e, from, count, buf);
    });
  };
  runUnits(alloc, 1 + F + statUnits, jobs1, [&](std::uint64_t u, double* buf) {
    if (u == 0) {
      ColumnBase* idOut = m_result->getColumn(0);
      idOut->resize(n);
      if (!m_pDataTab->getColumn(0)->writeTo(0, n, *idOut, 0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
      return;
    }
    if (u <= F) {
      m_result->getColumn(u)->resize(rows[u - 1]);
      return;
    }
    u -= 1 + F;
    if (!perBlock) {
      auto& sc = static_cast<ZscoreColumnScaler&>(*scalers[u]);
      sc.readDataFromColumn(m_pDataTab->getColumn(u + 1));
      sc.initialize();
      sc.data().clear();
      sc.data().shrink_to_fit();
      return;
    }
    const std::size_t e = u / blocks;
    const std::uint64_t from = (u % blocks) * kBlockRows;
    if (from >= rows[e]) return;
    const std::uint64_t count = std::min(kBlockRows, rows[e] - from);
    ColumnScalerBase::readRows(m_pDataTab->getColumn(e + 1), from, count, buf);
    if (code == 1) {
      sums[u] = MeanSDColumnScaler::blockSums(buf, count, shifts[e]);
      return;
    }
    if (code == 2) {
      sums[u] = MeanMADColumnScaler::blockSums(buf, count, shifts[e]);
      return;
    }
    BlockRange& br = ranges[u];
    if (code == 0) {
      br.nan = MinMaxColumnScaler::blockRange(buf, count, br.lo, br.hi);
    } else {
      double a = 0.0;
      for (std::uint64_t i = 0; i < count; ++i) a = std::max(a, std::fabs(buf[i]));
      br.hi = a;
    }
  });

  // The z-score blocks combined in row order (the mean absolute deviation
  // takes a second block pass around the mean).
  if (code == 1)
    for (std::size_t e = 0; e < F; ++e)
      static_cast<MeanSDColumnScaler&>(*scalers[e])
          .combine(&sums[e * blocks], (rows[e] + kBlockRows - 1) / kBlockRows, shifts[e]);
  if (code == 2) {
    for (std::size_t e = 0; e < F; ++e)
      static_cast<MeanMADColumnScaler&>(*scalers[e])
          .combineMean(&sums[e * blocks], (rows[e] + kBlockRows - 1) / kBlockRows, shifts[e]);
    std::vector<double> absDev(F * blocks, 0.0);
    forBlocks(wanted, [&](std::uint64_t u, std::size_t e, std::uint64_t, std::uint64_t count, const double* buf) {
      absDev[u] = MeanMADColumnScaler::blockAbsDeviation(buf, count,
                                                         static_cast<const MeanMADColumnScaler&>(*scalers[e]).m_center);
    });
    for (std::size_t e = 0; e < F; ++e)
      static_cast<MeanMADColumnScaler&>(*scalers[e])
          .combineSpread(&absDev[e * blocks], (rows[e] + kBlockRows - 1) / kBlockRows, static_cast<double>(rows[e]));
  }

  // The blocks' extremes combined in row order.
  for (std::size_t e = 0; e < F && perBlock && !zscore; ++e) {
    const std::uint64_t nb = (rows[e] + kBlockRows - 1) / kBlockRows;
    if (nb == 0) continue;
    if (code == 4) {
      double a = 0.0;
      for (std::uint64_t b = 0; b < nb; ++b) a = std::max(a, ranges[e * blocks + b].hi);
      static_cast<DecimalColumnScaler&>(*scalers[e]).m_power = DecimalColumnScaler::powerFor(a);
      continue;
    }
    auto& sc = static_cast<MinMaxColumnScaler&>(*scalers[e]);
    bool nan = false;
    for (std::uint64_t b = 0; b < nb; ++b) nan |= ranges[e * blocks + b].nan;
    if (nan) {
      // With a NaN the comparisons are no order; take the whole column in one sweep.
      sc.readDataFromColumn(m_pDataTab->getColumn(e + 1));
      sc.initialize();
      sc.data().clear();
      sc.data().shrink_to_fit();
      continue;
    }
    sc.m_min = ranges[e * blocks].lo;
    sc.m_max = ranges[e * blocks].hi;
    for (std::uint64_t b = 1; b < nb; ++b) {
      const BlockRange& br = ranges[e * blocks + b];
      if (br.lo < sc.m_min) sc.m_min = br.lo;
      if (!(br.hi < sc.m_max)) sc.m_max = br.hi;
    }
  }

  // A zero divisor, in column order: the first one raises, or the column is kept unscaled.
  for (std::size_t e = 0; e < F; ++e) {
    ignored[e] = rows[e] > 0 && scalers[e]->ignoresColumn(handler) ? 1 : 0;
    if (code == 0) {
      const auto& sc = static_cast<const MinMaxColumnScaler&>(*scalers[e]);
      first[e] = sc.m_min;
      second[e] = sc.m_max;
    } else if (code == 4) {
      first[e] = static_cast<const DecimalColumnScaler&>(*scalers[e]).m_power;
    } else {
      const auto& sc = static_cast<const ZscoreColumnScaler&>(*scalers[e]);
      first[e] = sc.m_center;
      second[e] = sc.m_spread;
    }
  }

  // Pass 2: every block of every column read, scaled and written.
  m_jobs = static_cast<int>(wanted);
  forBlocks(static_cast<std::uint64_t>(m_jobs),
            [&](std::uint64_t, std::size_t e, std::uint64_t from, std::uint64_t count, double* buf) {
              if (!ignored[e]) scalers[e]->transform(buf, count);
              ColumnScalerBase::writeRows(m_result->getColumn(e + 1), from, count, buf);
            });
  KIB_TRACE(TRACE_KIB_SCALINGRANGE, 3) << "Information: KIBScalingRange: scale finished";

  buildModel(first, second);
  if (m_settings.saveModel) {
    writeModelPieces(m_model, ModelTextWriter::writeJson(m_json, true), 0);
    KIB_TRACE(TRACE_KIB_SCALINGRANGE, 3) << "Information: KIBScalingRange: write json model finished";
  }
  if (m_statistics && m_statistics->getColumnCount() >= 2) {
    const int code = getScalingType(m_settings.scalingMethod, m_settings.zscoreMethod);
    static const char* const names[5][2] = {{".MIN", ".MAX"},
                                            {".MEAN", ".STANDARD_DEVIATION"},
                                            {".MEAN", ".MEAN_ABSOLUTE_DEVIATION"},
                                            {".MEDIAN", ".MEDIAN_ABSOLUTE_DEVIATION"},
                                            {".K", nullptr}};
    ColumnBase* sn = m_statistics->getColumn(0);
    ColumnBase* sv = m_statistics->getColumn(1);
    std::uint64_t row = 0;
    for (std::size_t e = 0; e < F; ++e) {
      const std::string name(m_pDataTab->getColumn(e + 1)->getName().data(),
                             m_pDataTab->getColumn(e + 1)->getName().size());
      sn->set(row, name + names[code][0]);
      sv->set(row, first[e]);
      ++row;
      if (names[code][1]) {
        sn->set(row, name + names[code][1]);
        sv->set(row, second[e]);
        ++row;
      }
    }
    for (std::size_t e = 0; e < F; ++e) {
      if (!ignored[e]) continue;
      sn->set(row, std::string_view("IGNORED_COLUMN"));
      sv->set(row, m_pDataTab->getColumn(e + 1)->getName());
      ++row;
    }
    KIB_TRACE(TRACE_KIB_SCALINGRANGE, 3) << "Information: KIBScalingRange: write statistics table finished";
  }
  KIB_TRACE(TRACE_KIB_SCALINGRANGE, 3) << "Information: KIBScalingRange::execute() end";
}

}  // namespace ZFN_KIB
