// The k-fold parameter search of the second boosted-tree engine.
#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/GBT/Booster/GBTLearner.h"
#include "Classification/GBT/DataStructure/GBTData.h"
#include "Classification/GBT/Driver/KIBGBTTrainDriverPop.h"
#include "Classification/GBT/Metric/GBTMetric.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "Utilities/Matrix/ParallelRanges.h"

namespace ZFN_KIB {
namespace gbt {

using KoltCommonObjects::InternalTable;

namespace {

// The searchable parameters in the fixed order of the written lists.
const char* const kSearchable[] = {"ITER_NUM",
                                   "NODE_SIZE",
                                   "MAX_DEPTH",
                                   "ETA",
                                   "LAMBDA",
                                   "ALPHA",
                                   "GAMMA",
                                   "MIN_CHILD_HESSIAN",
                                   "NODE_WEIGHT_CONSTRAINT",
                                   "ROW_SAMPLE_RATE",
                                   "COL_SAMPLE_RATE_BYSPLIT",
                                   "COL_SAMPLE_RATE_BYTREE",
                                   "BASE_SCORE"};

// NODE_SIZE is absent, so its bounds and step stay fractional and setGBTCVArgs truncates each
// candidate's value instead.
bool isIntegerRange(const std::string& n) { return n == "ITER_NUM" || n == "MAX_DEPTH"; }

// The stream's default precision keeps six significant digits: 0.123456789 becomes "0.123457".
std::string streamText(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

// A name outside kSearchable changes nothing. The three integer fields drop any fraction, and the
// cast relies on v not being negative, which the clamped bounds of CVTuner give.
void setValue(const std::string& name, double v, GBTCVArgs& a) {
  if (name == "ITER_NUM")
    a.iterNum = static_cast<std::uint32_t>(std::trunc(v));
  else if (name == "NODE_SIZE")
    a.nodeSize = static_cast<std::uint32_t>(std::trunc(v));
  else if (name == "MAX_DEPTH")
    a.maxDepth = static_cast<std::uint32_t>(std::trunc(v));
  else if (name == "ETA")
    a.eta = v;
  else if (name == "LAMBDA")
    a.lambda = v;
  else if (name == "ALPHA")
    a.alpha = v;
  else if (name == "GAMMA")
    a.gamma = v;
  else if (name == "MIN_CHILD_HESSIAN")
    a.minChildHessian = v;
  else if (name == "NODE_WEIGHT_CONSTRAINT")
    a.nodeWeightConstraint = v;
  else if (name == "ROW_SAMPLE_RATE")
    a.rowSampleRate = v;
  else if (name == "COL_SAMPLE_RATE_BYSPLIT")
    a.colSampleRateBySplit = v;
  else if (name == "COL_SAMPLE_RATE_BYTREE")
    a.colSampleRateByTree = v;
  else if (name == "BASE_SCORE")
    a.baseScore = v;
}

}  // namespace

// Clamps the bound in place to what the parameter may hold and tells whether it was already
// inside. An ETA of 0 becomes 0.001 and one of 1.5 becomes 1. BASE_SCORE passes unchanged, and
// every other name not listed above it is kept from going below 0.
bool CVTuner::check(const std::string& name, double& bound) {
  const double old = bound;
  if (name == "ITER_NUM" || name == "NODE_SIZE") {
    if (bound < 1) bound = 1;
  } else if (name == "MAX_DEPTH") {
    if (bound < 0) bound = 0;
  } else if (name == "ETA" || name == "ROW_SAMPLE_RATE" || name == "COL_SAMPLE_RATE_BYSPLIT" ||
             name == "COL_SAMPLE_RATE_BYTREE") {
    if (bound <= 0) bound = 0.001;
    if (bound > 1) bound = 1;
  } else if (name != "BASE_SCORE") {
    if (bound < 0) bound = 0;
  }
  return bound == old;
}

// Turns the RANGE_ rows into the digits of a mixed-radix number. A range's stride is the product
// of the counts accepted before it, so every candidate number below m_n stands for one
// combination. With m_n at 1, counts of 3 and 4 get strides 1 and 3 and make 12 candidates. A row
// that does not fit is passed over without an error; only a grid that is too large raises one.
CVTuner::CVTuner(const InternalTable* params) {
  static const std::regex kPattern(R"(^\[(\d+\.\d+|\d+),\s*(\d+\.\d+|\d+),\s*\d+\]$)");
  // The name is read from column 0 and the text from column 3, so a narrower table counts as
  // having no rows and no search.
  const std::uint64_t rows = params->getColumnCount() < 4 ? 0 : params->getColumn(0)->size64();
  for (std::uint64_t r = 0; r < rows; ++r) {
    std::string pname, text;
    if (!params->getColumn(0)->get(r, pname) || !params->getColumn(3)->isValid(r) ||
        !params->getColumn(3)->get(r, text))
      continue;
    if (pname.rfind("RANGE_", 0) != 0) continue;
    const std::string name = pname.substr(6);
    if (std::find(std::begin(kSearchable), std::end(kSearchable), name) == std::end(kSearchable)) continue;
    // The pattern takes neither a sign nor an exponent: "[0.1, 0.5, 5]" is read, while "[-1, 1,
    // 3]" is skipped.
    if (!std::regex_match(text, kPattern)) continue;
    std::string body = text.substr(1, text.size() - 2);
    std::replace(body.begin(), body.end(), ',', ' ');
    std::istringstream in(body);
    double start = 0, end = 0;
    long long count = 0;
    // A count of 1 would make the step's divisor zero. A count too long for the integer fails the
    // extraction and is skipped here as well.
    if (!(in >> start >> end >> count) || count < 2 || count > 0x7FFFFFFF) continue;
    // Bounds written low to high are rounded inwards: 2.5 and 6.7 become 3 and 6.
    if (isIntegerRange(name)) {
      start = std::ceil(start);
      end = std::floor(end);
    }
    if (start > end) std::swap(start, end);
    check(name, start);
    check(name, end);
    // Clamping can fold a range into one point: ETA from 2 to 3 ends as 1 and 1, which leaves
    // nothing to search.
    if (end - start < 1e-8) continue;
    // Both ends count as points, hence count - 1: from 0.1 to 0.5 with 5 points the step is 0.1.
    double step = (end - start) / static_cast<double>(count - 1);
    if (isIntegerRange(name)) {
      // A whole step keeps the candidates whole, at the price of the end point: 3 to 6 with 3
      // points has step 1.5, floored to 1, and tries 3, 4 and 5.
      step = std::floor(step);
      if (!(step > 0)) step = 1;
    }
    // The first accepted row of a name wins. A row skipped above does not block a later one.
    if (std::any_of(m_ranges.begin(), m_ranges.end(), [&](const Range& g) { return g.name == name; })) continue;
    // Candidate numbers are handed to evaluate as 32-bit values, so the whole grid must fit in
    // them. The product itself cannot overflow, since m_n stays within 32 bits and count within
    // 31.
    if (m_n * static_cast<std::uint64_t>(count) > 0xFFFFFFFFull)
      KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", text, "PARA", pname, "APPEND",
                "The search grid holds too many points for the data.");
    m_ranges.push_back({name, start, step, static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(m_n)});
    m_n *= static_cast<std::uint64_t>(count);
  }
}

// Decodes candidate c into one value per range and writes it into args; parameters without a range
// keep what they had. With counts 3 and 4 and strides 1 and 3, candidate 7 takes point 7 % 3 = 1
// of the first range and point (7 / 3) % 4 = 2 of the second.
std::vector<std::pair<std::string, std::string>> CVTuner::setGBTCVArgs(std::uint64_t c, GBTCVArgs& args,
                                                                       bool withNames) const {
  std::vector<std::pair<std::string, std::string>> out;
  if (m_n < 2) return out;
  // Walking the fixed list first makes the order of the output independent of the order of rows in
  // the parameter table.
  for (const char* name : kSearchable) {
    for (const Range& g : m_ranges) {
      if (g.name != name) continue;
      const std::uint64_t i = (c / g.stride) % g.count;
      double v = g.start + static_cast<double>(i) * g.step;
      const bool integer = g.name == "ITER_NUM" || g.name == "NODE_SIZE" || g.name == "MAX_DEPTH";
      if (integer) v = std::trunc(v);
      setValue(g.name, v, args);
      if (withNames) out.emplace_back(g.name, integer ? std::to_string(static_cast<long long>(v)) : streamText(v));
    }
  }
  return out;
}

// Scores every candidate on the same K folds, then leaves the winner's parameters in args.cv for
// the caller's final training. Both output tables may be null. The models trained here are
// discarded.
void crossValidate(const Data& data, const Indices& indices, const InternalTable* params, GBTCtrlArgs& args,
                   InternalTable* stats, InternalTable* cvTable) {
  const CVTuner tuner(params);
  const std::uint64_t N = tuner.candidates();
  const std::uint32_t K = args.train->foldNum;
  const std::uint32_t T = args.threads;
  std::vector<std::vector<std::pair<std::string, double>>> results(N);
  std::vector<double> keys(N, 0.0);
  const std::size_t n = indices.rows.size();
  const std::uint64_t jobs = std::min<std::uint64_t>(N, T);
  // Splits the threads among the candidates, rounded to nearest: 8 threads give 3 each for 3
  // candidates, and 0 for 20, which boostingStateBytesPerRow counts as one sorter.
  const auto foldThreads = static_cast<std::uint32_t>(std::lround(static_cast<double>(T) / static_cast<double>(N)));
  if (data.allocator != nullptr && K > 1) {
    // A fold's training and test rows, the marks of its rows, the boosting
    // state of its training rows and its test rows' predictions, for each
    // candidate evaluated at once: asked for before the first fold is made.
    const std::uint64_t testRows = (n + K - 1) / K, trainRows = n - n / K;
    const long double perFold =
        static_cast<long double>(trainRows) * boostingStateBytesPerRow(data.features(), args.nclass, foldThreads) +
        9.0L * static_cast<long double>(n) + static_cast<long double>(data.storedRows()) +
        8.0L * static_cast<long double>(testRows);
    kibRequireMemory(*data.allocator, perFold * static_cast<long double>(jobs),
                     "FOLD_NUM " + std::to_string(K) + " (the boosting states of " + std::to_string(jobs) +
                         " folds at a time, " + std::to_string(trainRows) + " training rows of " +
                         std::to_string(data.features()) + " features each)");
  }
  // Runs concurrently for different c. The argument structs are copied and the pointers in ctrl
  // redirected, because a copy of args alone would still share train and cv between jobs. Results
  // go only into slot c of results and keys, so no lock is needed.
  auto evaluate = [&](std::uint32_t c) {
    GBTTrainArgs train = *args.train;
    GBTCVArgs cv = *args.cv;
    GBTCtrlArgs ctrl = args;
    train.calculateImportance = false;
    ctrl.train = &train;
    ctrl.cv = &cv;
    tuner.setGBTCVArgs(c, cv, false);
    ctrl.threads = foldThreads;
    std::vector<double> sums(train.metrics.size(), 0.0);
    double squares = 0;
    std::vector<std::string> names;
    for (std::uint32_t f = 0; f < K; ++f) {
      qtk::allocator& node = data.allocator ? *data.allocator : qtk::allocator::adaptor_allocator();
      RowList trainRows(qtk::stl_allocator<std::uint32_t>{node}), testRows(qtk::stl_allocator<std::uint32_t>{node});
      // Rows are dealt out by position, without shuffling: with 10 rows and K = 3, fold 0 tests
      // positions 0, 3, 6 and 9. Each candidate therefore meets identical folds and the scores can
      // be compared.
      for (std::size_t p = 0; p < n; ++p) (p % K == f ? testRows : trainRows).push_back(indices.rows[p]);
      const Indices fold = subsetIndices(indices, trainRows, data.storedRows());
      Learner learner(ctrl, node);
      learner.init(data, &fold);
      for (std::uint32_t r = 0; r < cv.iterNum; ++r) learner.update(data, fold.rows, r);
      Values preds{qtk::stl_allocator<double>(node)};
      learner.predict(data, testRows, 0, preds, false);
      const auto& metrics = learner.metrics();
      names.clear();
      for (std::size_t m = 0; m < metrics.size(); ++m) {
        const double value = metrics[m]->eval(data, testRows, preds);
        sums[m] += value;
        // Squares are summed for the first metric alone, the only one whose variance is reported.
        if (m == 0) squares += value * value;
        names.emplace_back(metrics[m]->getName());
      }
    }
    auto& res = results[c];
    const double k = static_cast<double>(K);
    for (std::size_t m = 0; m < names.size(); ++m) {
      const double mean = sums[m] / k;
      res.emplace_back(names[m] + "_MEAN", mean);
      // Mean of the squares minus the square of the mean, dividing by K: fold values 0.2 and 0.4
      // give 0.1 - 0.09 = 0.01.
      if (m == 0) res.emplace_back(names[0] + "_VAR", squares / k - mean * mean);
    }
    keys[c] = res.empty() ? 0.0 : res[0].second;
  };
  if (jobs < 2) {
    for (std::uint32_t c = 0; c < N; ++c) evaluate(c);
  } else {
    runClaimedItems(N, jobs, RangeJobTexts{"CVParaJob", fixedDetails("Parallel CV")},
                    [&](std::uint64_t c, std::uint64_t) { evaluate(static_cast<std::uint32_t>(c)); });
  }
  // AUC is better when larger; the other metrics are treated as errors to minimise. The strict
  // comparison below keeps the lowest candidate number on a tie.
  const bool larger = !results.empty() && !results[0].empty() && results[0][0].first == "AUC_MEAN";
  std::uint64_t best = 0;
  for (std::uint64_t c = 1; c < N; ++c)
    if (larger ? keys[c] > keys[best] : keys[c] < keys[best]) best = c;
  // Without a search the list is empty, args.cv stays as read and cvTable gets no rows.
  const auto chosen = tuner.setGBTCVArgs(best, *args.cv, true);
  if (cvTable) {
    cvTable->resize(chosen.size());
    for (std::size_t c = 0; c < 4; ++c) cvTable->getColumn(c)->resize(chosen.size());
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      const auto& [name, text] = chosen[i];
      cvTable->getColumn(0)->set(i, std::string_view(name));
      // NODE_SIZE goes to the floating-point column although its value is whole.
      if (name == "ITER_NUM" || name == "MAX_DEPTH") {
        cvTable->getColumn(1)->set(i, static_cast<std::int32_t>(std::stol(text)));
        cvTable->getColumn(2)->setNull(i);
      } else {
        cvTable->getColumn(1)->setNull(i);
        // Parsed back from the text, so the table shows the six-digit value while training uses
        // the full one.
        cvTable->getColumn(2)->set(i, std::stod(text));
      }
      cvTable->getColumn(3)->setNull(i);
    }
  }
  if (stats) {
    // Holds the first metric's mean, its variance, then one mean for each further metric.
    const auto& res = results[best];
    stats->resize(res.size());
    for (std::size_t c = 0; c < 2; ++c) stats->getColumn(c)->resize(res.size());
    for (std::size_t i = 0; i < res.size(); ++i) {
      stats->getColumn(0)->set(i, std::string_view(res[i].first));
      stats->getColumn(1)->set(i, std::string_view(streamText(res[i].second)));
    }
  }
}

}  // namespace gbt
}  // namespace ZFN_KIB
