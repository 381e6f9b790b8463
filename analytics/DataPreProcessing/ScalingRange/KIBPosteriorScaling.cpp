/*
 * Applies a stored scaling model to a new table. execute() checks the tables, loadModel() turns
 * the model's JSON text into one parameter entry per feature column, and parallel jobs then scale
 * the columns. Column 0 is the id and is copied unchanged; feature entry e belongs to column e + 1
 * in both data and result. The jobs only read the driver's parameters and claim columns through a
 * shared atomic counter, so no two jobs write the same column. The parameters must be loaded and
 * matched to the column count before a job starts.
 */
#include "DataPreProcessing/ScalingRange/KIBPosteriorScaling.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>

#include <json/json.h>
#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/Parallel.h>

#include "DataPreProcessing/ScalingRange/ColumnScaler.h"
#include "services/KIBTableTypeVerifier.h"
#include "Utilities/Kits/ModelTextCells.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "services/kibRunItems.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

[[noreturn]] void posteriorError(const std::string& text) {
  KIB_TRACE(TRACE_KIB_POSTERIORSCALING, 1) << text;
  KIB_RAISE(ERR_KIB_POSTERIOR_SCALING_ERROR, "ERROR", text);
}

// Shared by the jobs of one execute() call. end is fixed before the jobs are made, and next is the
// first column not yet claimed.
struct Dispenser {
  std::uint64_t end = 0;
  std::atomic<std::uint64_t> next{0};
};

class PosteriorScaleColumnJob : public KoltUtils::Parallel::JobBase {
public:
  PosteriorScaleColumnJob(const KIBPosteriorScalingDriverPop* drv, qtk::allocator& a, int handler, Dispenser* d)
      : m_drv(drv), m_alloc(a), m_handler(handler), m_d(d) {}
  int run() override {
    for (;;) {
      // The atomic increment gives each column to exactly one job. The counter runs past end, once
      // for each job that finds nothing left.
      const std::uint64_t e = m_d->next.fetch_add(1);
      if (e >= m_d->end) return finished;
      scaleOne(static_cast<std::size_t>(e));
    }
  }
  void getMethod(std::ostream& os) const override { os << "ZFN_KIB::PosteriorScaleColumnJob"; }
  void getDetails(std::ostream& os) const override { os << "ZFN_KIB::PosteriorScaleColumnJob"; }

private:
  void scaleOne(std::size_t e) {
    const KIBPosteriorScalingDriverPop& d = *m_drv;
    // The model arrays start at the first feature, the tables at the id column, hence the offset
    // of one.
    const ColumnBase* src = d.m_data->getColumn(e + 1);
    ColumnBase* dst = d.m_result->getColumn(e + 1);
    // execute() has limited the parameter to 0 or 1, the two values of the enum.
    const auto handler = static_cast<ColumnScalerBase::DivisionByZeroHandler>(m_handler);
    bool ignored = false;
    const int code = getScalingType(d.m_scalingMethod, d.m_zscoreMethod);
    if (code == 0) {
      MinMaxColumnScaler sc(m_alloc, src);
      // Only the values come from the data. initialize() is not called, as it would replace the
      // model's bounds with those of the new table.
      sc.readDataFromColumn(src);
      sc.m_min = d.m_minValues[e];
      sc.m_max = d.m_maxValues[e];
      sc.m_newMin = d.m_newMin;
      sc.m_newMax = d.m_newMax;
      sc.scale(dst, handler, ignored);
    } else if (code == 4) {
      DecimalColumnScaler sc(m_alloc, src);
      sc.readDataFromColumn(src);
      sc.m_power = d.m_powers[e];
      sc.scale(dst, handler, ignored);
    } else {
      // With centre and spread given by the model, the three classes compute the same thing here;
      // the choice decides only the scaler name in a zero-divisor error.
      std::unique_ptr<ZscoreColumnScaler> sc;
      if (code == 1)
        sc = std::make_unique<MeanSDColumnScaler>(m_alloc, src);
      else if (code == 2)
        sc = std::make_unique<MeanMADColumnScaler>(m_alloc, src);
      else
        sc = std::make_unique<MedianMADColumnScaler>(m_alloc, src);
      sc->readDataFromColumn(src);
      sc->m_center = d.m_centers[e];
      sc->m_spread = d.m_spreads[e];
      sc->scale(dst, handler, ignored);
    }
  }

  const KIBPosteriorScalingDriverPop* m_drv;
  qtk::allocator& m_alloc;
  int m_handler;
  Dispenser* m_d;
};

std::vector<double> doubles(const Json::Value& a) {
  std::vector<double> out;
  // A missing or non-array entry becomes an empty list, which later shows up as a feature count
  // that does not match the table.
  if (!a.isArray()) return out;
  for (Json::ArrayIndex i = 0; i < a.size(); ++i) {
    if (!a[i].isNumeric()) posteriorError("parse json failed");
    out.push_back(a[i].asDouble());
  }
  return out;
}

}  // namespace

int KIBPosteriorScalingDriverPop::getThreadNumber(const InternalTable* params) {
  KibParameters<int> ip(params);
  KibParameters<double> dp(params);
  // THREAD_RATIO wins when present, and THREAD_NUMBER is then not read.
  if (dp.checkItem("THREAD_RATIO")) {
    dp.registerParameter("THREAD_RATIO", 0.0);
    const double r = dp["THREAD_RATIO"];
    // Rounds up: 16 cores at 0.3 give 4.8 and so 5 threads. A ratio of 0 or outside the range
    // gives one thread.
    if (r > 0.0 && r <= 1.0) return std::max(1, static_cast<int>(std::ceil(getSysNumsCore() * r)));
    return 1;
  }
  // Any count from 1: one job each (execute).
  ip.registerParameter("THREAD_NUMBER", 1, new btChecker<int>(1, true));
  return ip["THREAD_NUMBER"];
}

void KIBPosteriorScalingDriverPop::loadModel() {
  KIB_TRACE(TRACE_KIB_POSTERIORSCALING, 3) << "SCALING: Load basic scaling information.";
  Json::Value root;
  const ModelTextCells cells = ModelTextCells::inIndexOrder(*m_model, 0, 1);
  // The cells are parsed as one JSON document, so a single cell need not be valid JSON by itself.
  if (!ModelTextWriter::parseJson(cells.text(), root) || !root.isObject()) posteriorError("parse json failed");
  const Json::Value& c = root["Control"];
  const Json::Value& sm = root["ScalingModel"];
  // An absent entry counts as 0, so a model without SCALING_METHOD is read as min-max; a value
  // that is not a whole number is refused.
  auto intOf = [](const Json::Value& v) {
    if (v.isNull()) return 0;
    if (!v.isIntegral()) posteriorError("parse json failed");
    return v.asInt();
  };
  m_scalingMethod = intOf(c["SCALING_METHOD"]);
  // This is only the default: execute() lets the caller's parameter of the same name override it.
  // A model without the entry raises on a zero divisor.
  m_handler = c.isMember("DIVISION_BY_ZERO_HANDLER") ? intOf(c["DIVISION_BY_ZERO_HANDLER"]) : 1;
  KIB_TRACE(TRACE_KIB_POSTERIORSCALING, 3) << "The scaling method is " << m_scalingMethod;
  // Stays 0 when the scaling or z-score method matches no branch below, and execute() then refuses
  // the model because the data has at least one feature column.
  m_features = 0;
  auto fill2 = [&](const char* k1, const char* k2, std::vector<double>& a, std::vector<double>& b) {
    a = doubles(sm[k1]);
    b = doubles(sm[k2]);
    // Both arrays hold one entry per feature column.
    if (b.size() != a.size()) posteriorError("parse json failed");
    m_features = static_cast<unsigned>(a.size());
  };
  if (m_scalingMethod == 0) {
    m_newMin = c["NEW_MIN"].isNumeric() ? c["NEW_MIN"].asDouble() : 0.0;
    m_newMax = c["NEW_MAX"].isNumeric() ? c["NEW_MAX"].asDouble() : 0.0;
    fill2("MinValue", "MaxValue", m_minValues, m_maxValues);
  } else if (m_scalingMethod == 1) {
    m_zscoreMethod = intOf(c["Z-SCORE_METHOD"]);
    KIB_TRACE(TRACE_KIB_POSTERIORSCALING, 3) << "The z-score method is " << m_zscoreMethod;
    if (m_zscoreMethod == 0) fill2("Mean", "SD", m_centers, m_spreads);
    if (m_zscoreMethod == 1) fill2("Mean", "AAD", m_centers, m_spreads);
    if (m_zscoreMethod == 2) fill2("Median", "MAD", m_centers, m_spreads);
  } else if (m_scalingMethod == 2) {
    const Json::Value& a = sm["DecimalFactor"];
    // This list is filled by appending, so entries of an earlier load have to go first; the other
    // lists are assigned whole.
    m_powers.clear();
    if (a.isArray())
      for (Json::ArrayIndex i = 0; i < a.size(); ++i) m_powers.push_back(intOf(a[i]));
    m_features = static_cast<unsigned>(m_powers.size());
  }
  // A centre, spread or bound that is not finite scales every value of its
  // column to NaN or to one value alike: refused, naming the model cell.
  cells.refuseNonFiniteNumbers(root, {"ScalingModel", "NEW_MIN", "NEW_MAX"});
  KIB_TRACE(TRACE_KIB_POSTERIORSCALING, 3) << "POSTERIOR_SCALING: load model finished";
}

void KIBPosteriorScalingDriverPop::execute() {
  KIBSubAllocator sub("PosteriorScalingAllocator");
  KIB_TRACE(TRACE_KIB_POSTERIORSCALING, 3) << "POSTERIOR_SCALING: execute() begin";
  TableVerifier v("IS");
  v.verify(m_model);
  impl_kib::checkNullsOfTable(m_model);
  // An id column followed by at least one feature column; data and result are held to the same
  // pattern.
  v.setRegExp("[IS][Id]+");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[IS][Id]+");
  v.verify(m_result);
  impl_kib::checkNullsOfTable(m_data);
  // Treats all fixed types as one decimal type, so id columns that differ only in their fixed form
  // still match.
  auto norm = [](int c) { return KoltTypes::isFixedCode(c) ? KoltTypes::TYPE_DECIMAL : c; };
  if (norm(m_data->getColumn(0)->getValueType()) != norm(m_result->getColumn(0)->getValueType()))
    KIB_RAISE(ERR_KIB_COMM_COL_TYPE_NOT_MATCH, "COL1", m_data->getColumn(0)->getName(), "COL2",
              m_result->getColumn(0)->getName());
  const std::string dataName(m_data->getName().data(), m_data->getName().size());
  const std::string resultName(m_result->getName().data(), m_result->getName().size());
  // scaleOne() uses the same column index in both tables, so a narrower result would be indexed
  // past its end.
  if (m_data->getColumnCount() != m_result->getColumnCount())
    posteriorError("table " + dataName + " and table " + resultName + " should have same number of columns.");
  KIB_TRACE(TRACE_KIB_POSTERIORSCALING, 3) << "POSTERIOR_SCALING: verify tables finished";
  loadModel();
  const std::size_t F = m_data->getColumnCount() - 1;
  // The jobs index the model arrays by data column without a check of their own, so this has to
  // hold before they are made.
  if (F != m_features)
    posteriorError("column number of table " + dataName + " is inconsistant with the scale model, nCol: " +
                   std::to_string(m_data->getColumnCount()) + ", expected: " + std::to_string(m_features + 1));
  KibParameters<int> ip(m_params);
  ip.registerParameter("DIVISION_BY_ZERO_HANDLER", m_handler, new rangeChecker<int>(0, 1, true, true));
  const int handler = ip["DIVISION_BY_ZERO_HANDLER"];
  const int threads = getThreadNumber(m_params);

  const std::uint32_t n = m_data->getColumn(0)->size();
  ColumnBase* idOut = m_result->getColumn(0);
  // Only the id column is sized here; each job sizes its own result column when it writes.
  idOut->resize(n);
  if (n && !m_data->getColumn(0)->writeTo(0, n, *idOut, 0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);

  // The jobs keep pointers to d and a reference to the allocator in sub. Both are declared before
  // ctx and so outlive it; keep that order.
  Dispenser d;
  d.end = F;
  // One job per thread, also where they outnumber the columns or the
  // workers (the surplus ones find the dispenser empty and end at once); a
  // THREAD_NUMBER that only its parameter bounds is asked for before the
  // first job is made.
  m_jobs = std::max(1, threads);
  // Must come before the loop, so that a job count too large to hold is refused before anything is
  // allocated for it.
  kibRequireJobs(sub.get(), static_cast<std::uint64_t>(m_jobs),
                 "THREAD_NUMBER " + std::to_string(m_jobs) + " (the jobs)");
  KoltUtils::Parallel::Context ctx(3);
  for (int j = 0; j < m_jobs; ++j) {
    // many jobs take a while to make: the cancel flag is polled as they are
    if (j % 4096 == 4095) kibPollCancel();
    auto* job = new PosteriorScaleColumnJob(this, sub.get(), handler, &d);
    KOLT_PARALLEL_PUSH(ctx, job);
    // Gives up this function's hold on the job once it has been pushed; do not use the pointer
    // after this line.
    job->release();
  }
  // The feature columns of the result are filled by this call, so nothing before it may rely on
  // them.
  ctx.runThrows(4);
  KIB_TRACE(TRACE_KIB_POSTERIORSCALING, 3) << "POSTERIOR_SCALING: scale finished";
  KIB_TRACE(TRACE_KIB_POSTERIORSCALING, 3) << "POSTERIOR_SCALING: execute() end";
}

}  // namespace ZFN_KIB
