/*
 * Runs a Cox fit from the input table to the result tables. execute() makes sure an ID column
 * stands in front, checks the column types, reads the parameters and then the data, and hands the
 * grouped rows to a CoxEstimation, whose results the write methods store. CoxData links the
 * stages: its groups and times feed the fit, while its kept columns and exclusion flags lead the
 * writers back to the columns and rows of the data table. Parameters come before data because
 * STATUS_COL decides where the covariates start.
 */
#include "Regression/GLM/Cox/KIBCoxEstimateDriverPop.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>
#include <qtk/containers.h>
#include <qtk/smartptr_handle.h>

#include "Regression/GLM/GLMSerialisation.h"
#include "Regression/GLM/GLMTables.h"
#include "services/kibCancel.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// The rows (or event times) read or written between two polls of the
// cancel: millions of rows take a good part of a second per pass.
constexpr std::uint64_t kCoxPollRows = 65536;

// Tries one bulk read of the whole column and falls back to reading cell by cell when getNative
// reports false. On the fallback path a cell whose get fails is flagged in nulls; the caller
// leaves out flagged rows, so their values are not used.
qtk::vector<double> coxColumnValues(const ColumnBase* col, std::uint64_t n, KoltUtils::BitVector& nulls,
                                    qtk::allocator& alloc) {
  qtk::vector<double> v(n, 0.0, alloc);
  nulls.resize(n);
  if (n > 0 && !col->getNative(0, n, v.data(), sizeof(double), nulls))
    for (std::uint64_t i = 0; i < n; ++i)
      if (!col->get(i, v[i])) nulls.set(i);
  return v;
}

}  // namespace

// The patterns describe the columns by position, so the ID column must already be in place. The
// data pattern asks for only one column after the time; whether a covariate remains beside a
// status column is checked in readInput, once STATUS_COL is known.
void KIBCoxEstimateDriverPop::checkTables(const Table* data) const {
  KIB_TRACE(TRACE_KIB_COX, 3) << "Begin check table type";
  TableVerifier v("[IdS][Id][Id]+");
  v.verify(data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("SS");
  v.verify(m_stats);
  v.setRegExp("Sddddddd");
  v.verify(m_coeff);
  v.setRegExp("SSd");
  v.verify(m_vcov);
  v.setRegExp("[Id]dd");
  v.verify(m_hazard);
  v.setRegExp("[IdS][Id][Id]");
  v.verify(m_fitted);
  if (data->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", glmTableName(data, "DataTab"));
  KIB_TRACE(TRACE_KIB_COX, 3) << "End check table type";
}

void KIBCoxEstimateDriverPop::readArgs(CoxFitArgs& args) const {
  KibParameters<qtk::string> sp(m_params);
  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  sp.registerParameter("TIE_METHOD", qtk::string("efron"),
                       new discreteChecker<qtk::string>(std::vector<qtk::string>{"breslow", "efron"}));
  args.tieMethod = std::string_view(sp["TIE_METHOD"]) == "breslow" ? cox::COX_TIE_BRESLOW : cox::COX_TIE_EFRON;
  ip.registerParameter("CONFIDENCE_INTERVAL", 1, new rangeChecker<int>(0, 1, true, true));
  // The significance level is registered and read only when intervals are wanted; otherwise args
  // keeps the value it was constructed with.
  if (ip["CONFIDENCE_INTERVAL"] == 1) {
    dp.registerParameter("SIGNIFICANCE_LEVEL", 0.05, new rangeChecker<double>(0.0, 1.0, false, false));
    args.significanceLevel = dp["SIGNIFICANCE_LEVEL"];
  }
  // Registers a 0/1 parameter and reads it at once, so the default has to be given with each name.
  auto flag = [&](const char* name, int def) {
    ip.registerParameter(name, def, new rangeChecker<int>(0, 1, true, true));
    return ip[name] == 1;
  };
  args.hasStatus = flag("STATUS_COL", 1);
  args.outputStatistics = flag("OUTPUT_STATISTICS", 1);
  args.calculateHazard = flag("CALCULATE_HAZARD", 1);
  args.outputFitted = flag("OUTPUT_FITTED", 0);
  ip.registerParameter("MAX_ITERATION", 100, new btChecker<int>(1, true));
  args.maxIteration = static_cast<std::uint64_t>(ip["MAX_ITERATION"]);
  dp.registerParameter("CONVERGENCE_CRITERION", 1e-8, new btChecker<double>(0.0, false));
  args.tolerance = dp["CONVERGENCE_CRITERION"];
}

// Reads the columns, drops unusable rows and covariates, centres what is left and lays it out as
// time/status groups. It also sets numRows and numCovariates in args, which count the used rows
// and kept covariates, not those of the table.
void KIBCoxEstimateDriverPop::readInput(const Table* data, CoxFitArgs& args, CoxData& out,
                                        qtk::allocator& alloc) const {
  // Column 0 is the ID, column 1 the time, column 2 the status if there is one. With ID, time,
  // status and two covariates, m is 5, s is 1 and first is 3; at least s + 3 = 4 columns are
  // needed.
  const std::size_t s = args.hasStatus ? 1 : 0, m = data->getColumnCount(), first = s + 2;
  const std::string name = glmTableName(data, "DataTab");
  if (m < s + 3) {
    KIB_TRACE(TRACE_KIB_COX, 1) << "Insufficient data given, at least one covariate should be present";
    KIB_RAISE(ERR_KIB_COX_NO_COVARIATE, "TAB", name);
  }
  const std::uint64_t rows = data->size64();
  {
    // the most the read and the fit hold at once: per row the columns as
    // doubles, its flag and place in the order, its time, its covariates
    // and status in the groups with the group's start, its linear
    // predictor and risk and its two concordance ranks; and the p x p
    // matrices of the solver and the tests
    const long double r = static_cast<long double>(rows), c = static_cast<long double>(m - first), k = std::min(c, r);
    // For 1000 rows and m = 5 with a status, k is 2 and a row takes 32 + 5 + 8 + 24 + 8 + 16 + 16
    // = 109 bytes; with 80 * 4 for the matrices that makes 109320. The sum is in long double, so
    // large tables do not wrap an integer product.
    kibRequireMemory(alloc, r * (8.0L * (m - 1) + 5.0L + 8.0L + 8.0L * (k + 1) + 8.0L + 16.0L + 16.0L) + 80.0L * k * k,
                     "the Cox fit of " + std::to_string(rows) + " rows");
  }
  // Time ascending, then status descending, which puts events before censored rows at equal times.
  // The grouping below compares neighbouring rows only and relies on this order.
  std::vector<KoltCommonObjects::SortKey> keys{{1, true}};
  if (s == 1) keys.push_back({2, false});
  const std::vector<std::uint32_t> order = data->sortedRows(keys);
  kibPollCancel();

  // columns 1 .. m-1 as doubles; rows with a NULL in any of them are left out
  qtk::vector<qtk::vector<double>> values(alloc);
  values.reserve(m);
  // An empty entry stands in for the ID column, so that values[c] belongs to table column c. A
  // NULL ID therefore does not exclude a row here.
  values.emplace_back(alloc);
  out.excluded.assign(rows, 0);
  for (std::size_t c = 1; c < m; ++c) {
    kibPollCancel();
    KoltUtils::BitVector nulls;
    values.push_back(coxColumnValues(data->getColumn(c), rows, nulls, alloc));
    for (std::uint64_t r = 0; r < rows; ++r)
      if (nulls.get(r)) out.excluded[r] = 1;
  }
  kibPollCancel();
  qtk::vector<std::uint32_t> used(alloc);
  used.reserve(rows);
  // Walking the sorted order instead of the row numbers keeps used sorted by time and status.
  for (std::uint32_t r : order)
    if (!out.excluded[r]) used.push_back(r);
  const std::uint64_t n = used.size();
  if (n == 0) {
    KIB_TRACE(TRACE_KIB_COX, 1) << "No valid data given";
    KIB_RAISE(ERR_KIB_GLM_INVALID_DATA, "TAB", name);
  }
  // A time or covariate of a used row that is not finite would make a
  // covariate look constant (and be dropped) or end the fit in a failed
  // distribution function: refused naming its row of the data table. (A
  // status is read as an integer and meets the status check.)
  for (std::size_t c = 1; c < m; ++c) {
    kibPollCancel();
    // The second condition skips column 2 when it holds the status.
    for (std::uint64_t r = 0; r < rows && (c != 2 || s == 0); ++r)
      if (!out.excluded[r] && !std::isfinite(values[c][r])) raiseNonFiniteCell(*data, c, r, values[c][r]);
  }
  // covariates that vary over the rows used
  qtk::vector<std::size_t>& varying = out.keptColumns;
  varying.reserve(m - first);
  for (std::size_t c = first; c < m; ++c) {
    kibPollCancel();
    // Every row is compared with the first used row, so a covariate is kept as soon as one value
    // lies more than 1e-8 from it. A constant column would be all zeros after centring and carry
    // no information for the fit.
    const double ref = values[c][used[0]];
    bool differs = false;
    for (std::uint32_t r : used)
      if (std::fabs(values[c][r] - ref) > 1e-8) {
        differs = true;
        break;
      }
    if (differs) {
      varying.push_back(c);
    } else {
      const qtk::string& cn = data->getColumn(c)->getName();
      KIB_TRACE(TRACE_KIB_COX, 2) << "covariate " << std::string_view(cn) << " is unique, discard.";
    }
  }
  // At most n - 1 covariates stay, the leading ones in column order. With 5 used rows and 7
  // varying covariates, 4 stay and 3 are dropped. A single used row cannot show any variation, so
  // varying is then empty and this branch is not taken.
  if (varying.size() >= n) {
    KIB_TRACE(TRACE_KIB_COX, 2) << "Too many covariates given, disgarding last " << varying.size() - (n - 1)
                                << " ones.";
    varying.resize(n - 1);
  }
  const std::size_t p = varying.size();
  if (p == 0) {
    KIB_TRACE(TRACE_KIB_COX, 1) << "Insufficient data given, at least one valid covariate should be present.";
    KIB_RAISE(ERR_KIB_COX_NO_COVARIATE, "TAB", name);
  }
  args.numRows = n;
  args.numCovariates = p;
  // The means run over the used rows only; the groups below store each covariate minus its mean.
  out.centers.assign(p, 0.0);
  for (std::size_t j = 0; j < p; ++j) {
    kibPollCancel();
    for (std::uint32_t r : used) out.centers[j] += values[varying[j]][r];
    out.centers[j] /= static_cast<double>(n);
  }

  // groups of rows sharing (within 1e-8, chained) a time and a status,
  // sized for n groups
  out.times.clear();
  out.times.reserve(n);
  // In the worst case each row forms its own group and adds one status to its p values, hence n *
  // (p + 1) elements.
  out.groups.reserve(n, n * (p + 1));
  bool anyEvent = false;
  double prevTime = 0.0;
  int prevStatus = -1;
  for (std::size_t k = 0; k < used.size(); ++k) {
    if (k % kCoxPollRows == 0) kibPollCancel();
    const std::uint32_t r = used[k];
    // Each row is compared with the one before it, not with the start of its group: times 1,
    // 1.000000006 and 1.000000012 with equal status form one group although the ends are 1.2e-8
    // apart. The group is listed under its first row's time.
    const double time = values[1][r];
    int status = 1;
    if (s == 1) {
      std::int32_t v = 0;
      data->getColumn(2)->get(r, v);
      status = v;
    }
    if (status != 0 && status != 1) KIB_RAISE(ERR_KIB_COX_INVALID_STATUS);
    if (k == 0 || !(std::fabs(time - prevTime) < 1e-8) || status != prevStatus) {
      // A group is closed only when the next one begins, with the status of the rows already
      // pushed. The last group has no successor and is closed after the loop.
      if (k > 0) out.groups.close(static_cast<double>(prevStatus));
      out.times.push_back(time);
    }
    for (std::size_t j = 0; j < p; ++j) out.groups.push(values[varying[j]][r] - out.centers[j]);
    anyEvent = anyEvent || status == 1;
    prevTime = time;
    prevStatus = status;
  }
  out.groups.close(static_cast<double>(prevStatus));
  // Data with only censored rows are refused with the same error as a bad status value, since the
  // partial likelihood has no term without an event.
  if (!anyEvent) KIB_RAISE(ERR_KIB_COX_INVALID_STATUS);
}

// Writes one key/value row per statistic. Two-part entries such as the log likelihoods or a test
// with its p-value share one string, separated by a semicolon.
void KIBCoxEstimateDriverPop::writeStatistics(const CoxEstimation& est) const {
  const auto num = [](double v) { return GLMSerialisation::number(v); };
  const auto pair = [&](double a, double b) { return num(a) + ";" + num(b); };
  const std::pair<const char*, std::string> rows[] = {
      {"method", est.method},
      {"n", std::to_string(est.n)},
      {"nevent", std::to_string(est.nevent)},
      {"ntime", std::to_string(est.ntime)},
      {"p", std::to_string(est.p)},
      {"iter", std::to_string(est.iter)},
      {"converged", GLMSerialisation::flag(est.converged)},
      {"concordance", num(est.concordance)},
      {"rsquare", pair(est.rsquare[0], est.rsquare[1])},
      {"log-lik", pair(est.loglik[0], est.loglik[1])},
      {"aic", pair(est.aic[0], est.aic[1])},
      {"likelihood-ratio-test;p-value", pair(est.testStatistics[0], est.testPValues[0])},
      {"wald-test;p-value", pair(est.testStatistics[1], est.testPValues[1])},
      {"score-test;p-value", pair(est.testStatistics[2], est.testPValues[2])},
  };
  // The rows go after those the table already holds, unlike the coefficients, which are written
  // from row 0.
  const std::uint64_t base = m_stats->size64();
  std::uint64_t k = 0;
  for (const auto& [key, value] : rows) {
    m_stats->getColumn(0)->set(base + k, std::string_view(key));
    m_stats->getColumn(1)->set(base + k, std::string_view(value));
    ++k;
  }
}

// Relies on keptColumns, the means and the coefficients sharing one order, so that index k means
// the same covariate in all of them.
void KIBCoxEstimateDriverPop::writeModel(const Table* data, const CoxEstimation& est, const CoxData& in) const {
  const std::size_t p = est.p;
  const auto& beta = est.solver->getbeta();
  const auto& se = est.solver->getse();
  const auto& vcm = est.solver->getVCM();
  qtk::vector<std::string> names{qtk::stl_allocator<std::string>(in.times.get_allocator())};
  names.reserve(p);
  for (std::size_t c : in.keptColumns) {
    const qtk::string& n = data->getColumn(c)->getName();
    names.emplace_back(n.data(), n.size());
  }
  for (std::size_t c = 0; c < m_coeff->getColumnCount(); ++c) m_coeff->getColumn(c)->resize(p);
  for (std::size_t k = 0; k < p; ++k) {
    m_coeff->getColumn(0)->set(k, std::string_view(names[k]));
    m_coeff->getColumn(1)->set(k, est.means[k]);
    m_coeff->getColumn(2)->set(k, beta[k]);
    m_coeff->getColumn(3)->set(k, se[k]);
    // An empty result vector means that part was not produced; its columns keep their p rows but
    // get no values.
    if (!est.zValues.empty()) {
      m_coeff->getColumn(4)->set(k, est.zValues[k]);
      m_coeff->getColumn(5)->set(k, est.pValues[k]);
    }
    if (!est.bounds.empty()) {
      m_coeff->getColumn(6)->set(k, est.bounds[k]);
      m_coeff->getColumn(7)->set(k, est.bounds[p + k]);
    }
  }
  std::uint64_t row = 0;
  // Walks the packed triangle column by column: (0,0), (0,1), (1,1), (0,2) and so on. For i = 1, j
  // = 2 the index is 3 + 1 = 4, which is also the output row. The p(p + 1)/2 rows are the number
  // the prediction driver expects.
  for (std::size_t j = 0; j < p; ++j)
    for (std::size_t i = 0; i <= j; ++i, ++row) {
      m_vcov->getColumn(0)->set(row, std::string_view(names[i]));
      m_vcov->getColumn(1)->set(row, std::string_view(names[j]));
      m_vcov->getColumn(2)->set(row, vcm[j * (j + 1) / 2 + i]);
    }
  if (est.hazard.empty()) return;
  std::uint64_t h = 0;
  for (std::size_t g = 0; g < in.times.size(); ++g) {
    if (g % kCoxPollRows == 0) kibPollCancel();
    // An event group and a censored group at the same time give one row, taken from the first of
    // them, the event group. Group times 2, 2, 3 give the rows 2 and 3, so h counts rows written
    // and can fall behind g.
    if (g > 0 && !(std::fabs(in.times[g] - in.times[g - 1]) >= 1e-8)) continue;
    glmSetNumber(m_hazard->getColumn(0), h, in.times[g]);
    m_hazard->getColumn(1)->set(h, est.hazard[g]);
    m_hazard->getColumn(2)->set(h, est.survival[g]);
    ++h;
  }
}

// Output row r belongs to data row r. Excluded rows keep their ID but get no fitted values, so the
// two tables stay aligned.
void KIBCoxEstimateDriverPop::writeFitted(const Table* data, const CoxEstimation& est, const CoxData& in) const {
  const std::uint64_t rows = data->size64();
  glmCopyIds(data->getColumn(0), m_fitted->getColumn(0), rows);
  m_fitted->getColumn(1)->resize(rows);
  m_fitted->getColumn(2)->resize(rows);
  const auto& beta = est.solver->getbeta();
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (r % kCoxPollRows == 0) kibPollCancel();
    if (in.excluded[r]) continue;
    double lp = 0.0;
    for (std::size_t k = 0; k < in.keptColumns.size(); ++k) {
      double v = 0.0;
      // The table holds the raw covariates, so the mean is subtracted again before the coefficient
      // is applied.
      data->getColumn(in.keptColumns[k])->get(r, v);
      lp += (v - est.means[k]) * beta[k];
    }
    glmSetNumber(m_fitted->getColumn(1), r, lp);
    glmSetNumber(m_fitted->getColumn(2), r, std::exp(lp));
  }
}

void KIBCoxEstimateDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_COX, 3) << "Information: KIBCoxEstimate::execute() begin";
  // Declared first and so destroyed last: the data and the fit object allocated from it are gone
  // by then.
  KIBSubAllocator sub("KIBCoxEstimateAllocator");
  // the ID column (HAS_ID 0) goes into a table of our own over the caller's
  // columns: the caller's table stays as it is
  qtk::smartptr_handle<InternalTable> work;
  work.adopt(InternalTable::create(std::string_view(m_data->getName()), m_data->getColumns()));
  InternalTable* data = work.get();
  // This has to precede checkTables and readInput, which count columns from an ID at position 0.
  const bool ownId = impl_kib::addID(data, m_params, "_kib_aux_int_id") == 1;
  checkTables(data);

  CoxFitArgs args;
  CoxData in(sub.get());
  KIB_TRACE(TRACE_KIB_COX, 3) << "Begin read data ...";
  readArgs(args);
  readInput(data, args, in, sub.get());
  KIB_TRACE(TRACE_KIB_COX, 3) << "End read data.";
  // The fit gets pointers into in, which is declared before est and therefore outlives it.
  args.times = &in.times;
  args.groups = &in.groups;
  args.centers = &in.centers;

  // Settled before the fit, so a mismatched ID type ends the call before any estimation work. NULL
  // IDs only switch the fitted output off; the model is still estimated.
  if (ownId && args.outputFitted) {
    if (data->getColumn(0)->hasNulls()) {
      args.outputFitted = false;
      KIB_TRACE(TRACE_KIB_COX, 2) << "Null value in ID column of input data table, no fitted given";
    } else if (!glmSameIdType(data->getColumn(0), m_fitted->getColumn(0))) {
      KIB_RAISE(ERR_KIB_GLM_COLUMN_TYPE_MISMATCH);
    }
  }
  if (!ownId) args.outputFitted = false;

  // the fit object with its solver and results, in the call's allocator
  const qtk::smart_ptr<CoxEstimation> est = qtk::smart_ptr<CoxEstimation>::make(sub.get(), args, sub.get());
  est->estimate();
  kibPollCancel();
  est->summary();
  kibPollCancel();
  writeStatistics(*est);
  writeModel(data, *est, in);
  kibPollCancel();
  if (args.outputFitted) writeFitted(data, *est, in);
  KIB_TRACE(TRACE_KIB_COX, 3) << "Information: KIBCoxEstimateDriverPop::execute() end";
}

}  // namespace ZFN_KIB
