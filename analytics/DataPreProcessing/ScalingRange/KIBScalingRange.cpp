/*
 * Fits one scaler per feature column and writes the scaled values, the fitted parameters and the
 * names of ignored columns. execute() first checks the tables, then has readParameters() fill
 * m_settings, on which the choice of scaler depends. The jobs share the arrays `first`, `second`
 * and `ignored`, and a job writes only the slot of the column it has claimed, so these writes need
 * no lock. Once the jobs have ended, the calling thread hands the arrays to buildModel() and
 * writes the optional model and statistics tables from them.
 */
#include "DataPreProcessing/ScalingRange/KIBScalingRange.h"

#include <Diagnose/Profiler.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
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

// The scaler of one feature column, its parameters still to be set.
std::unique_ptr<ColumnScalerBase> makeScaler(qtk::allocator& a, const ColumnBase* src, int code,
                                             const ScalingSettings& s) {
  // The code joins the scaling method and the z-score variant: 0 is min-max, 1 to 3 are the
  // z-score variants and 4 is decimal. The last return takes whatever is left, which is code 3
  // here. execute() casts the scaler back to its type by the same codes, so a new code has to be
  // added in both places.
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

}  // namespace

KIBScalingRange::KIBScalingRange(const InternalTable* data, const InternalTable* params, InternalTable* result,
                                 InternalTable* model, InternalTable* statistics, InternalTable* placeholder)
    : m_pDataTab(data),
      m_params(params),
      m_result(result),
      m_model(model),
      m_statistics(statistics),
      m_placeholder(placeholder) {
  // Only the writing of the model table hangs on this flag; the JSON model itself is built either
  // way.
  m_settings.saveModel = model != nullptr;
}

// Reads only what the chosen method needs; settings that are not read keep the values they had in
// m_settings.
void KIBScalingRange::readParameters() {
  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  ip.registerParameter("SCALING_METHOD", new rangeChecker<int>(0, 2, true, true));
  m_settings.scalingMethod = ip["SCALING_METHOD"];
  constexpr double big = std::numeric_limits<double>::max();
  if (m_settings.scalingMethod == 0) {
    // finite ends: an infinite new minimum or maximum makes every scaled
    // value NaN or infinite
    dp.registerParameter("NEW_MIN", new rangeChecker<double>(-big, big, true, false));
    dp.registerParameter("NEW_MAX", new rangeChecker<double>(-big, big, false, true));
    m_settings.newMin = dp["NEW_MIN"];
    m_settings.newMax = dp["NEW_MAX"];
    // Equal ends pass this check; only a maximum below the minimum is refused.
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
    // The product is cut down to a whole number: 8 cores at 0.3 give 2.4 and so 2 threads, while a
    // ratio of 0 gives 1. A ratio outside 0 to 1 leaves the single thread set above.
    if (r >= 0.0 && r <= 1.0) m_settings.threads = std::max(1, static_cast<int>(getSysNumsCore() * r));
  } else {
    // THREAD_NUMBER counts only when THREAD_RATIO is not given.
    ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
    m_settings.threads = ip["THREAD_NUMBER"];
  }
}

// Slot e of both spans belongs to feature e, and what the pair means follows from the scaling
// code. The tree is built in a local value and assigned to m_json at the end, so m_json never
// holds a half-built model.
void KIBScalingRange::buildModel(std::span<const double> first, std::span<const double> second) {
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
    // Looked up inside the loop, so the key appears only if there is at least one feature. The
    // arrays below run in feature order, which makes entry e of both name the same column.
    Json::Value& sm = root["ScalingModel"];
    if (code == 4) {
      // The decimal power was stored in a double slot like the other parameters; the cast makes it
      // an integer again in the JSON text.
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
  impl_kib::checkNullsOfTable(m_pDataTab);
  // Feature e is written to result column e + 1, so a result table of another width has to be
  // refused before the jobs start.
  if (m_pDataTab->getColumnCount() != m_result->getColumnCount())
    KIB_RAISE(ERR_KIB_COMM_TABLE_COL_SIZE, "COL_SIZE", static_cast<int>(m_pDataTab->getColumnCount()), "TAB",
              "m_pDataTab", "EXP_COL_SIZE", static_cast<int>(m_result->getColumnCount()));
  readParameters();
  KIB_TRACE(TRACE_KIB_SCALINGRANGE, 3) << "Information: KIBScalingRange: verify tables and get parameters finished";

  // Column 0 is the ID, hence F features, with feature e at table column e + 1.
  const std::size_t F = m_pDataTab->getColumnCount() - 1;
  // An infinite value has no decimal power (dividing it by ten never brings
  // it to 1) and makes every min-max value of its column NaN: refused, naming
  // its row and column. A NaN cell stays where it is; the z-score variants
  // meet an infinity in their spread.
  if (m_settings.scalingMethod == 0 || m_settings.scalingMethod == 2)
    for (std::size_t e = 0; e < F; ++e) refuseNonFiniteCells(*m_pDataTab, e + 1, NonFinite::Infinite);
  qtk::allocator& alloc = sub.get();
  // the per-column parameters and flags, and the jobs, in the call's allocator
  qtk::vector<double> first(F, 0.0, alloc), second(F, 0.0, alloc);
  // An int per flag gives neighbouring columns separate memory objects, so that two jobs may set
  // their flags at the same time.
  qtk::vector<int> ignored(F, 0, alloc);
  const int code = getScalingType(m_settings.scalingMethod, m_settings.zscoreMethod);
  const auto handler = static_cast<ColumnScalerBase::DivisionByZeroHandler>(m_settings.divisionByZeroHandler);

  // The ID column, on this thread.
  ColumnBase* idOut = m_result->getColumn(0);
  idOut->resize(n);
  if (!m_pDataTab->getColumn(0)->writeTo(0, n, *idOut, 0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);

  // As many jobs as threads, even for fewer columns (the others find none);
  // each job takes the next feature column from a shared counter and scales
  // it whole, holding only that column.
  // A failing column ends the run: columns claimed after it are dropped and,
  // as claims go in column order, the failure raised is that of the first
  // failing column whatever the thread count.
  m_jobs = std::max(1, m_settings.threads);
  std::atomic<bool> failed{false};
  std::mutex failMutex;
  // Starts at F, above each real column index, so the first failure is recorded whatever its
  // column. This value and the stored exception are touched under failMutex while jobs run.
  std::size_t failedAt = F;
  std::exception_ptr failure;
  RangeJobTexts texts = namedJob("ZFN_KIB::ScaleColumnJob");
  texts.jobAllocator = &alloc;
  // The lambda works on locals of this call by reference, and the code after it reads them without
  // a lock, so it relies on the jobs having ended when this returns.
  runClaimedItems(F, static_cast<std::uint64_t>(m_jobs), texts, [&](std::uint64_t item, std::uint64_t) {
    if (failed.load()) return;
    const auto e = static_cast<std::size_t>(item);
    try {
      const ColumnBase* src = m_pDataTab->getColumn(e + 1);
      std::unique_ptr<ColumnScalerBase> sc = makeScaler(alloc, src, code, m_settings);
      sc->readDataFromColumn(src);
      // The cast is valid because makeScaler() chose the type from the same code.
      if (code == 0) {
        auto& mm = static_cast<MinMaxColumnScaler&>(*sc);
        mm.initialize();
        first[e] = mm.m_min;
        second[e] = mm.m_max;
      } else if (code == 4) {
        auto& dc = static_cast<DecimalColumnScaler&>(*sc);
        dc.initialize();
        // Decimal scaling has one parameter; second[e] stays 0 and is not written out for this
        // code.
        first[e] = dc.m_power;
      } else {
        auto& zs = static_cast<ZscoreColumnScaler&>(*sc);
        zs.initialize();
        first[e] = zs.m_center;
        second[e] = zs.m_spread;
      }
      ColumnBase* out = m_result->getColumn(e + 1);
      if (sc->data().empty()) {
        out->resize(0);
        // Leaves only this column's item; the job goes on with the next claim.
        return;
      }
      bool ign = false;
      sc->scale(out, handler, ign);
      ignored[e] = ign ? 1 : 0;
    } catch (...) {
      const std::lock_guard<std::mutex> lock(failMutex);
      // Column 5 may fail while column 2 is still being scaled. If column 2 then fails as well, 2
      // < 5 replaces the stored exception, so the lower column is reported.
      if (e < failedAt) {
        failedAt = e;
        failure = std::current_exception();
      }
      failed.store(true);
    }
  });
  // Thrown before the model is built: after a failure m_json keeps its former content and neither
  // the model nor the statistics table is written, though result columns may already be filled.
  if (failure) std::rethrow_exception(failure);
  KIB_TRACE(TRACE_KIB_SCALINGRANGE, 3) << "Information: KIBScalingRange: scale finished";

  // Needed without a model table too, since modelJson() hands out m_json.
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
    // Runs on through both loops below. With 3 features and min-max scaling the parameters take
    // rows 0 to 5 and the first ignored column goes to row 6.
    std::uint64_t row = 0;
    for (std::size_t e = 0; e < F; ++e) {
      const std::string name(m_pDataTab->getColumn(e + 1)->getName().data(),
                             m_pDataTab->getColumn(e + 1)->getName().size());
      sn->set(row, name + names[code][0]);
      sv->set(row, first[e]);
      ++row;
      // Null for decimal scaling, which therefore writes one row per feature instead of two.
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
