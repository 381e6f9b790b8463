/*
 * Searches a grid of booster parameters by k-fold cross validation and sets the best point in the
 * caller's arguments. runCrossValidation lets a CVTuner read the ranges from the parameter table,
 * has evaluateGridPoint score the grid points in parallel jobs, and picks the winner by the mean
 * of the first metric. A grid point is a single number: decode splits it into one step index per
 * range, and setGBDTCtrlArgs turns these into parameter values. All ranges must be added before a
 * point is decoded, since each accepted one enlarges the grid.
 */
#include "Classification/GBDT/Driver/GBDTCrossValidation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <regex>
#include <sstream>

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/GBDT/Booster/Learner.h"
#include "Classification/GBDT/DataStructure/DMatrix.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibParameters.h"
#include "Utilities/Kits/StringKit.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace gbdt {

namespace {

// The searched parameters in the order a grid point applies them.
struct GbdtRangeParam {
  const char* rangeName;
  const char* resultName;
  bool integer;
  double low, high;  // forced bounds (NaN: none)
};
constexpr double kGbdtNoBound = std::numeric_limits<double>::quiet_NaN();
// A new entry that is not an integer also needs one in gbdtField, whose result setGBDTCtrlArgs
// dereferences. A new integer entry needs its own case there, because any integer name other than
// RANGE_ITER_NUM sets the tree depth.
const GbdtRangeParam kGbdtRangeParams[] = {
    {"RANGE_ITER_NUM", "ITER_NUM", true, 1, kGbdtNoBound},
    {"RANGE_MAX_TREE_DEPTH", "MAX_TREE_DEPTH", true, 0, kGbdtNoBound},
    {"RANGE_LEARNING_RATE", "LEARNING_RATE", false, 0, 1},
    {"RANGE_LAMBDA", "LAMBDA", false, 0, 1},
    {"RANGE_ALPHA", "ALPHA", false, 0, 1},
    {"RANGE_MIN_SPLIT_LOSS", "MIN_SPLIT_LOSS", false, 0, kGbdtNoBound},
    {"RANGE_MIN_LEAF_SAMPLE_WEIGHT", "MIN_LEAF_SAMPLE_WEIGHT", false, 0, kGbdtNoBound},
    {"RANGE_MAX_W_IN_SPLIT", "MAX_W_IN_SPLIT", false, 0, kGbdtNoBound},
    {"RANGE_ROW_SAMPLE_RATE", "ROW_SAMPLE_RATE", false, 1e-6, 1},
    {"RANGE_COL_SAMPLE_RATE_SPLIT", "COL_SAMPLE_RATE_SPLIT", false, 1e-6, 1},
    {"RANGE_COL_SAMPLE_RATE_TREE", "COL_SAMPLE_RATE_TREE", false, 1e-6, 1},
    {"RANGE_SCALE_POS_W", "SCALE_POS_W", false, 1e-6, kGbdtNoBound},
    {"RANGE_BASE_SCORE", "BASE_SCORE", false, kGbdtNoBound, kGbdtNoBound},
};

const GbdtRangeParam* gbdtRangeParam(const std::string& name) {
  for (const auto& p : kGbdtRangeParams)
    if (name == p.rangeName) return &p;
  return nullptr;
}

// Gives null for the two integer parameters, which setGBDTCtrlArgs writes itself.
double* gbdtField(GBDTBoostArgs& b, const std::string& name) {
  static const std::map<std::string, double GBDTBoostArgs::*> fields = {
      {"RANGE_LEARNING_RATE", &GBDTBoostArgs::learningRate},
      {"RANGE_LAMBDA", &GBDTBoostArgs::lambda},
      {"RANGE_ALPHA", &GBDTBoostArgs::alpha},
      {"RANGE_MIN_SPLIT_LOSS", &GBDTBoostArgs::minSplitLoss},
      {"RANGE_MIN_LEAF_SAMPLE_WEIGHT", &GBDTBoostArgs::minLeafSampleWeight},
      {"RANGE_MAX_W_IN_SPLIT", &GBDTBoostArgs::maxWInSplit},
      {"RANGE_ROW_SAMPLE_RATE", &GBDTBoostArgs::rowSampleRate},
      {"RANGE_COL_SAMPLE_RATE_SPLIT", &GBDTBoostArgs::colSampleRateSplit},
      {"RANGE_COL_SAMPLE_RATE_TREE", &GBDTBoostArgs::colSampleRateTree},
      {"RANGE_SCALE_POS_W", &GBDTBoostArgs::scalePosW},
      {"RANGE_BASE_SCORE", &GBDTBoostArgs::baseScore},
  };
  auto it = fields.find(name);
  return it == fields.end() ? nullptr : &(b.*(it->second));
}

// The default stream precision is six significant digits: 0.1234567 becomes 0.123457.
std::string gbdtSixDigits(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

}  // namespace

// Clamps value into the bounds of the named parameter and returns false if that changed it: 3 for
// RANGE_LAMBDA becomes 1. A name that is not in the table passes as it is.
bool CVTuner::check(const std::string& name, double& value) {
  const GbdtRangeParam* p = gbdtRangeParam(name);
  if (!p) return true;
  const double before = value;
  if (!std::isnan(p->low) && value < p->low) value = p->low;
  if (!std::isnan(p->high) && value > p->high) value = p->high;
  return value == before;
}

bool CVTuner::addRange(const std::string& name, const std::string& value) {
  // The form is [low, count, high], with unsigned decimals and no exponent; blanks may stand only
  // after a comma.
  static const std::regex pattern(R"(^\[(\d+\.\d+|\d+),\s*\d+,\s*(\d+\.\d+|\d+)\]$)");
  const GbdtRangeParam* p = gbdtRangeParam(name);
  // A name is taken only once a range for it has been accepted, so the first valid row wins, even
  // after a malformed one.
  if (!p || m_index.count(name) || !std::regex_match(value, pattern)) return false;
  const auto pieces = impl_kib::splitStr<true, false>(std::string_view(value).substr(1, value.size() - 2), ",");
  if (pieces.size() != 3) return false;
  double low = 0, high = 0;
  std::uint64_t count = 0;
  std::istringstream(std::string(pieces[0])) >> low;
  std::istringstream(std::string(pieces[1])) >> count;
  std::istringstream(std::string(pieces[2])) >> high;
  if (count < 2) return false;
  if (p->integer) {
    // Whole bounds here and a whole step below keep the grid values whole, so the integer cast in
    // setGBDTCtrlArgs cuts nothing off.
    low = std::ceil(low);
    high = std::floor(high);
  }
  if (low > high) std::swap(low, high);
  check(name, low);
  check(name, high);
  // Clamping can collapse a range: RANGE_LAMBDA with [2, 5, 3] ends as 1 to 1 and is refused.
  if (high - low < 1e-6) return false;
  // count values have count - 1 gaps between them: [0.1, 5, 0.5] gives a step of 0.1. For the
  // integer range [1, 3, 10] the step 4.5 is floored to 4, and the values are 1, 5 and 9.
  double step = (high - low) / static_cast<double>(count - 1);
  if (p->integer) {
    step = std::floor(step);
    if (!(step > 0)) step = 1;
  }
  // The stride is the grid size before this range joins, so it must be stored ahead of the
  // multiplication. Starting from 1, counts of 3 and 4 give strides 1 and 3 and a grid of 12.
  m_strides.push_back(m_gridSize);
  m_gridSize *= count;
  m_index[name] = m_ranges.size();
  m_ranges.push_back({low, step, count});
  return true;
}

void CVTuner::readRanges(const KoltCommonObjects::InternalTable* params) {
  if (!params || params->getColumnCount() < 4) return;
  // the tuning scans the rows for its names itself: traced as the parameter reader traces a lookup
  for (const auto& p : kGbdtRangeParams) ZFN_KIB::kibTraceParameterLookup(p.rangeName, 3, params);
  const KoltCommonObjects::ColumnBase* names = params->getColumn(0);
  const KoltCommonObjects::ColumnBase* texts = params->getColumn(3);
  for (std::uint64_t r = 0; r < params->size64(); ++r) {
    std::string name, value;
    if (!names->isValid(r) || !texts->isValid(r) || !names->get(r, name) || !texts->get(r, value)) continue;
    // The result is ignored on purpose of the scan: rows of other parameters also come through
    // here and are simply passed over.
    addRange(name, value);
  }
}

std::vector<std::uint64_t> CVTuner::decode(std::uint64_t point) const {
  if (point >= m_gridSize || m_ranges.empty()) return {};
  std::vector<std::uint64_t> idx(m_ranges.size());
  // Goes from the largest stride down and leaves the rest to the first range. With strides 1 and
  // 3, point 7 gives idx[1] = 2 and idx[0] = 1.
  for (std::size_t i = m_ranges.size(); i-- > 1;) {
    idx[i] = point / m_strides[i];
    point %= m_strides[i];
  }
  idx[0] = point;
  return idx;
}

// Writes through args.boostArgs, so callers working on different points at once each need their
// own GBDTBoostArgs. The reported texts follow the order of kGbdtRangeParams, not that of the
// parameter rows. For a point outside the grid nothing is changed.
NamedTexts CVTuner::setGBDTCtrlArgs(std::uint64_t point, bool report, GBDTCtrlArgs& args) const {
  NamedTexts out;
  const std::vector<std::uint64_t> idx = decode(point);
  if (idx.empty() || !args.boostArgs) return out;
  GBDTBoostArgs& b = *args.boostArgs;
  for (const auto& p : kGbdtRangeParams) {
    auto it = m_index.find(p.rangeName);
    if (it == m_index.end()) continue;
    const Range& r = m_ranges[it->second];
    const double v = static_cast<double>(idx[it->second]) * r.step + r.low;
    const std::string name = p.rangeName;
    // Applies to two classes only; otherwise the value is neither set nor reported.
    if (name == "RANGE_SCALE_POS_W" && args.numClass != 2) continue;
    std::string text;
    if (p.integer) {
      const auto iv = static_cast<std::int32_t>(v);
      (name == "RANGE_ITER_NUM" ? b.iterNum : b.maxTreeDepth) = iv;
      text = std::to_string(iv);
    } else {
      *gbdtField(b, name) = v;
      text = gbdtSixDigits(v);
    }
    if (report) out.emplace_back(p.resultName, text);
  }
  return out;
}

NamedValues evaluateGridPoint(const CVData& data, const CVTuner& tuner, std::uint64_t point, const GBDTCtrlArgs& args,
                              qtk::allocator& allocator) {
  // Copying args copies just the pointer boostArgs. The separate copy of what it points to keeps
  // this point's values away from the jobs running beside it.
  GBDTBoostArgs boost = *args.boostArgs;
  GBDTCtrlArgs local = args;
  local.boostArgs = &boost;
  tuner.setGBDTCtrlArgs(point, false, local);
  const std::size_t n = data.labels->size();
  const std::uint32_t k = args.learnArgs->foldNum;
  std::vector<double> sums;
  double squares = 0;
  NamedValues last;
  const qtk::stl_allocator<double> doubles(allocator);
  for (std::uint32_t f = 0; f < k; ++f) {
    Columns trainCols(data.columns->size(), Doubles(doubles), qtk::stl_allocator<Doubles>(allocator));
    Columns testCols(data.columns->size(), Doubles(doubles), qtk::stl_allocator<Doubles>(allocator));
    Doubles trainY(doubles), testY(doubles);
    for (std::size_t r = 0; r < n; ++r) {
      // Row r is test data in fold r % k and training data in the others: with k = 3, fold 1 tests
      // rows 1, 4, 7 and so on. The split thus depends on the row order alone and is the same for
      // every grid point.
      const bool test = r % k == f;
      (test ? testY : trainY).push_back((*data.labels)[r]);
      for (std::size_t c = 0; c < data.columns->size(); ++c)
        (test ? testCols : trainCols)[c].push_back((*data.columns)[c][r]);
    }
    DMatrix train(std::move(trainCols), std::move(trainY), local.numThreads);
    GBDTCtrlArgs foldArgs = local;
    LearnerImpl learner(&train, allocator);
    learner.configure(foldArgs);
    learner.initModel();
    for (std::int32_t i = 0; i < boost.iterNum; ++i) learner.singleUpdate(train);
    DMatrix testStore(std::move(testCols), std::move(testY));
    testStore.init(false);
    learner.evalModel(testStore, last);
    // The number of metrics is known only after the first evaluation.
    if (f == 0) sums.assign(last.size(), 0.0);
    for (std::size_t i = 0; i < last.size(); ++i) sums[i] += last[i].second;
    if (!last.empty()) squares += last[0].second * last[0].second;
  }
  NamedValues out;
  for (std::size_t i = 0; i < last.size(); ++i) {
    const double mean = sums[i] / k;
    out.emplace_back(last[i].first + "_MEAN", mean);
    // Variance over the folds as mean of squares minus square of the mean, for the first metric
    // only. Fold values 0.2 and 0.4 give 0.1 - 0.09 = 0.01.
    if (i == 0) out.emplace_back(last[i].first + "_VAR", squares / k - mean * mean);
  }
  return out;
}

void runCrossValidation(const CVData& data, const KoltCommonObjects::InternalTable* params, GBDTCtrlArgs& args,
                        KoltCommonObjects::InternalTable* cvTable, KoltCommonObjects::InternalTable* statistics,
                        qtk::allocator& allocator) {
  CVTuner tuner;
  tuner.readRanges(params);
  // Without an accepted range, args and both output tables stay untouched.
  if (tuner.gridSize() <= 1) return;
  qtk::vector<NamedValues> results(tuner.gridSize(), qtk::stl_allocator<NamedValues>(allocator));
  // Grid points run in host jobs; each writes only its own result, and the
  // choice below visits them in grid order.
  const std::uint64_t jobs =
      std::min<std::uint64_t>(results.size(), static_cast<std::uint64_t>(std::max(1, args.numThreads)));
  runClaimedItems(
      results.size(), jobs,
      RangeJobTexts{"CVParaIterJob", fixedDetails("Do single iteration parallel"), nullptr, &allocator},
      [&](std::uint64_t p, std::uint64_t) { results[p] = evaluateGridPoint(data, tuner, p, args, allocator); });
  // An AUC is maximised, any other first metric minimised. The name is read from point 0 and holds
  // for the whole grid.
  const bool higher = !results[0].empty() && results[0][0].first == "AUC_MEAN";
  std::uint64_t best = 0;
  for (std::uint64_t p = 1; p < results.size(); ++p) {
    if (results[p].empty() || results[best].empty()) continue;
    const double s = results[p][0].second, b = results[best][0].second;
    // The strict comparison keeps the lowest point number on a tie, so the choice does not depend
    // on the order in which jobs finish.
    if (higher ? s > b : s < b) best = p;
  }
  // Must come before the test of cvTable, since the chosen values have to reach args even if there
  // is no table to fill.
  const NamedTexts chosen = tuner.setGBDTCtrlArgs(best, true, args);
  NamedTexts stats;
  for (const auto& [name, v] : results[best]) stats.emplace_back(name, gbdtSixDigits(v));
  if (!cvTable) return;
  auto grow = [](KoltCommonObjects::InternalTable* t, std::uint64_t n) {
    t->resize(n);
    for (std::size_t c = 0; c < t->getColumnCount(); ++c) t->getColumn(c)->resize(n);
  };
  if (statistics) {
    grow(cvTable, chosen.size());
    for (std::size_t r = 0; r < chosen.size(); ++r) {
      cvTable->getColumn(0)->set(r, chosen[r].first);
      const bool integer = chosen[r].first == "ITER_NUM" || chosen[r].first == "MAX_TREE_DEPTH";
      // Nulls first, then one value by type: column 1 for the integer parameters, column 2 for the
      // others. The numbers are read back from the report texts, so a double has six significant
      // digits here while args holds the full value.
      for (std::size_t c = 1; c < cvTable->getColumnCount(); ++c) cvTable->getColumn(c)->setNull(r);
      if (integer)
        cvTable->getColumn(1)->set(r, static_cast<std::int32_t>(std::stol(chosen[r].second)));
      else
        cvTable->getColumn(2)->set(r, std::stod(chosen[r].second));
    }
    grow(statistics, stats.size());
    for (std::size_t r = 0; r < stats.size(); ++r) {
      statistics->getColumn(0)->set(r, stats[r].first);
      statistics->getColumn(1)->set(r, stats[r].second);
    }
  } else {
    // Without a statistics table both lists go into cvTable as text, parameters first, then the
    // metrics.
    NamedTexts rows = chosen;
    rows.insert(rows.end(), stats.begin(), stats.end());
    grow(cvTable, rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      cvTable->getColumn(0)->set(r, rows[r].first);
      cvTable->getColumn(1)->set(r, rows[r].second);
    }
  }
}

}  // namespace gbdt
}  // namespace ZFN_KIB
