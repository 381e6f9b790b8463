/*
 * Runs one distribution fit from input tables to output tables. execute() checks the four tables,
 * reads the parameters into members, copies the data columns into a DistrFit and hands that to
 * mle() or medianRanking(). Its two maps are then written out row by row. m_type must be set
 * before getStartPos() is called, because the type decides which parameter names are looked up.
 * The vectors, sets and maps of the fit share one sub-allocator that is declared ahead of them and
 * so outlives them.
 */
#include "Statistics/DistributionFitting/DistributionFitInterface.h"

#include <Diagnose/Profiler.h>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "Utilities/Kits/Constants.h"
#include "Utilities/StatisticKernels/DistributionCommon.h"
#include "Statistics/DistributionFitting/DistrFitting.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

// These strings are the keys of the start map too, so they must match what the estimators look up,
// for instance "SHAPE" and "SCALE". The default branch also makes this the check that a type can
// be fitted at all.
std::vector<const char*> fitStartNames(int type) {
  using namespace DistributionRandomType;
  switch (type) {
    case EXPONENTIAL:
      return {"RATE"};
    case GAMMA:
    case WEIBULL:
      return {"SHAPE", "SCALE"};
    case NORMAL:
      return {"MEAN", "SD"};
    case POISSON:
      return {"THETA"};
    case TRIANGULAR:
      return {"MIN", "MODE", "MAX"};
    case UNIFORM:
      return {"MIN", "MAX"};
    default:
      KIB_RAISE(ERR_KIB_DISTRIBUTION_UNKNOWN_NAME);
  }
}

}  // namespace

std::string KIBDistributionFitDriverPop::_toUpper(std::string text) { return toUpperLocale(std::move(text)); }

// Takes names from column 0 and doubles from column 2 of the "SIdS" parameter table. The list of
// names is never empty, so a count of 0 cannot be mistaken for a complete set.
bool KIBDistributionFitDriverPop::getStartPos(DistrFitMap& start) const {
  const std::vector<const char*> names = fitStartNames(m_type);
  const auto* nameColumn = m_params->getColumn(0);
  const auto* valueColumn = m_params->getColumn(2);
  std::size_t found = 0;
  for (const char* name : names) {
    for (std::uint64_t r = 0; r < m_params->size64(); ++r) {
      std::string text;
      if (!nameColumn->get(r, text) || text != name) continue;
      double v = 0.0;
      if (valueColumn->get(r, v)) {
        start[name] = v;
        ++found;
      }
      // The first row with a name decides: later duplicates are not looked at, even when this row
      // has no double value and so is not counted.
      break;
    }
  }
  if (found == names.size()) return true;
  if (found == 0) return false;
  // Reached only with a partial set, such as NORMAL with MEAN but no SD (1 of 2 found). A
  // distribution with one parameter has either none or all.
  KIB_RAISE(ERR_KIB_DISTRIBUTION_PARAMETER, "PARA", names[0], "PARA", names.size() > 1 ? names[1] : names[0]);
}

void KIBDistributionFitDriverPop::execute() {
  Diagnose::ProfilerSection profile("Profiling DistributionFit function.");
  using namespace DistributionRandomType;
  KIBSubAllocator sub("KIBDistributionFitAllocator");
  KIB_TRACE(TRACE_KIB_DISTRIBUTIONFIT, 3) << "Information: KIBDistributionFit::execute() begin";
  TableVerifier verifier("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("SS");
  verifier.verify(m_result);
  verifier.setRegExp("S[Id]");
  verifier.verify(m_statistics);
  verifier.setRegExp(m_kind == 1 ? "[Id]" : "[Id][Id]");
  verifier.verify(m_data);
  // Only the plain sample is checked for NULL; in censored data a NULL marks an open side.
  if (m_kind == 1) impl_kib::checkNulls(m_data);
  // Column 1 exists only for kind 2, so the kind is tested before that column is read.
  if (m_data->getColumn(0)->size64() < 2 || (m_kind == 2 && m_data->getColumn(1)->size64() < 2))
    KIB_RAISE(ERR_KIB_DISTRIBUTION_ROWSIZE);

  KibParameters<qtk::basic_string<char>> sp(m_params);
  sp.registerParameter(DISTRIBUTIONNAME);
  const auto& nameText = sp[DISTRIBUTIONNAME];
  m_type = DistributionInfo().getDistributionType(_toUpper(std::string(nameText.data(), nameText.size())));
  KibParameters<int> ip(m_params);
  // WEIBULL defaults to median ranking, censored or not (which takes exact failures and rows
  // open on one side only); every other distribution to maximum likelihood.
  const int optimalDefault = m_type == WEIBULL ? 1 : 0;
  ip.registerParameter(OPTIMAL_METHOD, optimalDefault, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter(GETMODE_METHOD, 0, new rangeChecker<int>(0, 1, true, true));
  // the search keeps its budget in 32-bit microseconds: at most 4294 s
  ip.registerParameter(OPTIMIZER_TIME_BUDGET, 5, new rangeChecker<int>(1, 4294, true, true));
  m_optimalMethod = ip[OPTIMAL_METHOD];
  m_modeMethod = ip[GETMODE_METHOD];
  // Widened before the product: 4294 s is 4294000000 microseconds, more than a 32-bit int can
  // hold.
  m_budget = static_cast<std::int64_t>(ip[OPTIMIZER_TIME_BUDGET]) * 1000000;

  DistrFit fit(sub.get());
  fit.rows = static_cast<std::uint32_t>(m_kind == 1
                                            ? m_data->getColumn(0)->size64()
                                            : std::max(m_data->getColumn(0)->size64(), m_data->getColumn(1)->size64()));
  m_rows = fit.rows;
  fit.left.assign(m_rows, 0.0);
  if (m_kind == 2) fit.right.assign(m_rows, 0.0);

  // Owns the sorted copy. `source` may point into it, so it has to stay alive until the copy loop
  // has ended.
  qtk::smartptr_handle<KoltCommonObjects::InternalTable> sorted;
  const KoltCommonObjects::InternalTable* source = m_data;
  // Median ranking works on ascending times, so its rows are copied from a sorted table. The NULL
  // row sets filled below then hold positions in the sorted order, matching `left` and `right`.
  if (m_optimalMethod == 1) {
    sorted.adopt(m_data->sort(0, true));
    if (sorted.get() == nullptr) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal table sort fail!!!");
    source = sorted.get();
  }
  for (std::uint32_t j = 0; j < m_rows; ++j) {
    if (m_kind == 1) {
      source->getColumn(0)->get(j, fit.left[j]);
      continue;
    }
    const bool hasLeft = source->getColumn(0)->get(j, fit.left[j]);
    const bool hasRight = source->getColumn(1)->get(j, fit.right[j]);
    if (!hasLeft) fit.nullLeft.insert(j);
    if (!hasRight) fit.nullRight.insert(j);
    // Median ranking passes such a row over; the likelihood would take ln 0 for it.
    if (!hasLeft && !hasRight && m_optimalMethod == 0)
      KIB_RAISE(ERR_KIB_INVALID_VALUE, "VAL", "NULL", "MSG",
                "row " + std::to_string(j + 1) + " of the data has neither a left nor a right bound");
    // Written as !(x > 0) so that NaN is refused along with 0 and negative bounds. Plain samples
    // never get here; the estimators check their values.
    if ((hasLeft && !(fit.left[j] > 0)) || (hasRight && !(fit.right[j] > 0)))
      KIB_RAISE(ERR_KIB_DISTRIBUTION_INVALID_INPUTDATA);
  }

  DistrFitMap start{DistrFitMap::allocator_type(sub.get())};
  // Runs for both methods, so a type that cannot be fitted fails here, before the median ranking
  // check below. `start` must outlive the fit, which keeps only a pointer to it.
  const bool haveStart = getStartPos(start);
  fit.optimalMethod = m_optimalMethod;
  fit.modeMethod = m_modeMethod;
  fit.type = static_cast<DistributionType>(m_type);
  fit.censored = m_kind == 2;
  fit.startValues = haveStart ? &start : nullptr;
  fit.budgetMicroseconds = static_cast<std::uint64_t>(m_budget);
  if (m_optimalMethod == 0) {
    fit.mle();
  } else {
    if (m_type != WEIBULL) KIB_RAISE(ERR_KIB_DISTRIBUTION_MEDIANRANKING);
    fit.medianRanking();
  }

  std::uint64_t row = 0;
  auto* names = m_result->getColumn(0);
  auto* values = m_result->getColumn(1);
  bool ok = names->set(row, std::string_view(DISTRIBUTIONNAME)) &&
            values->set(row, std::string_view(DistributionName[m_type]));
  // The map is ordered by name, so TRIANGULAR gives MAX, MIN and MODE in rows 1 to 3, after the
  // distribution name in row 0. Once a write fails, `ok` short-circuits the remaining ones and the
  // error is raised at the end.
  for (const auto& [name, value] : fit.result) {
    ++row;
    std::string text;
    convert(value, text);
    ok = ok && names->set(row, std::string_view(name)) && values->set(row, std::string_view(text));
  }
  row = 0;
  for (const auto& [name, value] : fit.statistics) {
    ok = ok && m_statistics->getColumn(0)->set(row, std::string_view(name)) &&
         m_statistics->getColumn(1)->set(row, value);
    ++row;
  }
  if (!ok) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Writing data failed. Check trace for details.");
  KIB_TRACE(TRACE_KIB_DISTRIBUTIONFIT, 3) << "Information: KIBDistributionFit::execute() end";
}

}  // namespace ZFN_KIB
