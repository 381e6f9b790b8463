// Boosted-tree tuning and metrics: the RANGE_ values (candidates, forced
// bounds, refused patterns), grid numbering, the metrics against
// scikit-learn on fixed predictions, and GBDTTRAIN / GBDT_ANY with a
// cross-validated search.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "Classification/GBDT/DataStructure/DMatrix.h"
#include "Classification/GBDT/Driver/GBDTCrossValidation.h"
#include "Classification/GBDT/Metric/Metric.h"
#include "frame/KIBObj.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"

namespace gbdt_tuning_test {

using namespace kibtest;
using namespace ZFN_KIB::gbdt;

#include "GBDTXgboostFixtures.inc"

namespace {

// The candidates of one RANGE_ value, through grid points 0 ... n - 1.
std::vector<double> candidates(const std::string& name, const std::string& value) {
  // Only one range is added, so the first returned pair is its value. An empty result means that
  // the range was refused.
  CVTuner t;
  if (!t.addRange(name, value)) return {};
  std::vector<double> out;
  for (std::uint64_t p = 0; p < t.gridSize(); ++p) {
    GBDTBoostArgs b;
    GBDTCtrlArgs a;
    a.boostArgs = &b;
    // Two classes, because SCALE_POS_W is not set for other class counts.
    a.numClass = 2;
    const auto set = t.setGBDTCtrlArgs(p, true, a);
    // The value is taken from the returned text and not from b, which lets one helper serve
    // integer and floating-point parameters.
    out.push_back(std::stod(set.at(0).second));
  }
  return out;
}

double metric(const std::string& name, const double* y, const double* p, std::size_t n, std::size_t k = 1) {
  MetaInfo info;
  info.labels.assign(y, y + n);
  return createMetric(name)->eval(Doubles(p, p + n * k), info);
}

}  // namespace

// 24 rows: the label follows X.
TableHandle twentyFourRows() {
  Col x{"X", 100, {}}, z{"Z", 73, {}}, y{"Y", 83, {}};
  // 5 and 24 share no factor, so (i * 5) % 24 visits 0 to 23 once each in mixed order. X below 6
  // is "a" and the rest "b", 12 rows each; row 5 gives 25 % 24 = 1, X = 0.5 and "a".
  for (int i = 0; i < 24; ++i) {
    x.cells.push_back((i * 5) % 24 * 0.5);
    z.cells.push_back(i % 5);
    y.cells.push_back((i * 5) % 24 < 12 ? "a" : "b");
  }
  return makeTable("DATA", {x, z, y});
}

TEST(GBDTTuning, RangeValues) {
  // The three numbers are first bound, count and second bound: 10 to 30 in 3 values has step 10.
  // Ten different integers do not fit between 1 and 3, so that range runs on to 10. Reversed
  // bounds are swapped, and a learning rate above 1 is cut to 1.
  EXPECT_EQ(candidates("RANGE_ITER_NUM", "[10, 3, 30]"), (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(candidates("RANGE_ITER_NUM", "[1, 10, 3]"), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(candidates("RANGE_LEARNING_RATE", "[0.9, 3, 0.1]"), (std::vector<double>{0.1, 0.5, 0.9}));
  EXPECT_EQ(candidates("RANGE_LEARNING_RATE", "[0, 5, 2]"), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
  // In turn: a negative bound, no brackets, four numbers, an exponent, equal bounds, a count of 1,
  // a count of 0, and a blank before a comma.
  for (const char* refused : {"[-1, 3, 2]", "0.1, 3, 0.5", "[0.1, 3, 0.5, 1]", "[1e-3, 3, 0.5]", "[0.5, 3, 0.5]",
                              "[0.1, 1, 0.5]", "[0.1, 0, 0.5]", "[0.1 , 3, 0.5]"})
    EXPECT_TRUE(candidates("RANGE_LEARNING_RATE", refused).empty()) << refused;
  EXPECT_TRUE(candidates("RANGE_UNKNOWN", "[1, 2, 3]").empty());
}

TEST(GBDTTuning, GridNumbering) {
  CVTuner t;
  ASSERT_TRUE(t.addRange("RANGE_LEARNING_RATE", "[0.1, 2, 0.3]"));
  ASSERT_TRUE(t.addRange("RANGE_ITER_NUM", "[5, 3, 15]"));
  EXPECT_FALSE(t.addRange("RANGE_ITER_NUM", "[1, 2, 3]"));  // the first row of a name wins
  ASSERT_TRUE(t.addRange("RANGE_SCALE_POS_W", "[1, 2, 2]"));
  // 2 * 3 * 2 points. SCALE_POS_W counts here even though it is not applied below.
  EXPECT_EQ(t.gridSize(), 12u);
  GBDTBoostArgs b;
  GBDTCtrlArgs a;
  a.boostArgs = &b;
  a.numClass = 3;  // SCALE_POS_W is set for two classes only
  // The range added first varies fastest: 3 = 1 + 2 * 1 + 6 * 0, so the learning rate has index 1
  // (0.3) and the iteration number index 1 (10). The returned pairs do not follow the order of
  // adding.
  const auto set = t.setGBDTCtrlArgs(3, true, a);
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set[0], (std::pair<std::string, std::string>{"ITER_NUM", "10"}));
  EXPECT_EQ(set[1], (std::pair<std::string, std::string>{"LEARNING_RATE", "0.3"}));
  EXPECT_EQ(b.iterNum, 10);
  EXPECT_DOUBLE_EQ(b.learningRate, 0.3);
  EXPECT_DOUBLE_EQ(b.scalePosW, 1.0);
  // The last point is 11; a number past the end decodes to nothing.
  EXPECT_TRUE(t.decode(12).empty());
}

TEST(GBDTTuning, MetricsMatchScikitLearn) {
  const std::size_t n = sizeof kMetricY / sizeof kMetricY[0];
  EXPECT_NEAR(metric("AUC", kMetricY, kMetricP, n), kMetricAuc, 1e-12);
  EXPECT_NEAR(metric("NLL", kMetricY, kMetricP, n), kMetricLogLoss, 1e-12);
  EXPECT_NEAR(metric("RMSE", kMetricY, kMetricP, n), kMetricRmse, 1e-12);
  EXPECT_NEAR(metric("MAE", kMetricY, kMetricP, n), kMetricMae, 1e-12);
  EXPECT_NEAR(metric("ERROR_RATE", kMetricY, kMetricP, n), kMetricErrorRate, 1e-12);
  // 0.5 is the default threshold and is dropped from the name, while another threshold stays part
  // of it.
  EXPECT_EQ(createMetric("ERROR_RATE@0.5")->getName(), "ERROR_RATE");
  EXPECT_EQ(createMetric("ERROR_RATE@0.7")->getName(), "ERROR_RATE@0.7");
  const std::size_t m = sizeof kMetricMultiY / sizeof kMetricMultiY[0];
  EXPECT_NEAR(metric("Multi_AUC", kMetricMultiY, kMetricMultiP, m, 3), kMetricMultiAuc, 1e-12);
  EXPECT_NEAR(metric("Multi_NLL", kMetricMultiY, kMetricMultiP, m, 3), kMetricMultiLogLoss, 1e-12);
  EXPECT_NEAR(metric("Multi_ERROR_RATE", kMetricMultiY, kMetricMultiP, m, 3), kMetricMultiErrorRate, 1e-12);
  // A confidently wrong row costs -ln(1e-15), not 0.
  const double y[] = {1.0}, p[] = {0.0};
  // The probability is kept at 1e-15 or more before the logarithm, which limits the loss of one
  // row to about 34.54.
  EXPECT_NEAR(metric("NLL", y, p, 1), -std::log(1e-15), 1e-9);
  const double ym[] = {0.0}, pm[] = {0.0, 1.0};
  EXPECT_NEAR(metric("Multi_NLL", ym, pm, 1, 2), -std::log(1e-15), 1e-9);
  EXPECT_EQ(createMetric("LOGLOSS"), nullptr);
}

// The grid points go to min(points, threads) "CVParaIterJob" jobs of the
// parallel context, a lone one on one thread.
TEST(GBDTTuning, GridPointJobs) {
  // Fixes the core count so that the job numbers do not depend on the machine. The destructor
  // restores the environment even when a failed ASSERT leaves the test early.
  struct CoreHint {
    CoreHint() { zfnhost::test::setCoreHint(4); }
    ~CoreHint() { zfnhost::test::reloadEnvironment(); }
  } hint;
  CKIB kib;
  auto data = twentyFourRows();
  std::vector<std::string> chosen;
  for (const double ratio : {0.0, 1.0}) {
    SCOPED_TRACE(ratio);
    auto params = makeParams({{"FOLD_NUM", 3, {}, {}},
                              {"RANGE_ITER_NUM", {}, {}, "[1, 2, 3]"},
                              {"RANGE_MAX_TREE_DEPTH", {}, {}, "[0, 2, 1]"},
                              {"THREAD_RATIO", {}, ratio, {}}});
    auto cv = makeTable("CV", {{"NAME", 83, {}}, {"VALUE", 83, {}}});
    auto model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"KEY", 83, {}}, {"VALUE", 83, {}}});
    std::string msg;
    // The entry runs inside the capture, and its message is carried out by reference to be checked
    // afterwards.
    const auto jobs = zfntest::jobsOf([&] { msg = nonFatal([&] { kib.GBDTTRAIN(data, params, cv, model); }); });
    ASSERT_EQ(msg, "<none>");
    std::size_t points = 0;
    for (const auto& j : jobs) {
      if (j.method != "CVParaIterJob") continue;
      ++points;
      EXPECT_EQ(j.context, "KoltUtils::Parallel");
      EXPECT_EQ(j.details, "Do single iteration parallel");
    }
    // Three iteration numbers times two depths give 6 grid points, so a parallel run has 2 to 6
    // jobs.
    if (ratio == 0.0)
      EXPECT_EQ(points, 1u);
    else
      EXPECT_TRUE(points > 1 && points <= 6) << points;
    std::string values;
    for (std::uint64_t r = 0; r < cv->size64(); ++r) values += textAt(cv.get(), 1, r) + " ";
    chosen.push_back(values);
  }
  // The chosen parameters and their scores must not depend on how the points were spread over
  // jobs.
  EXPECT_EQ(chosen[0], chosen[1]);
}

TEST(GBDTTuning, SearchThroughTheTrainingEntries) {
  CKIB kib;
  auto data = twentyFourRows();
  auto params = makeParams({{"FOLD_NUM", 3, {}, {}},
                            {"RANGE_ITER_NUM", {}, {}, "[1, 2, 3]"},
                            {"RANGE_MAX_TREE_DEPTH", {}, {}, "[0, 2, 1]"},
                            {"CV_METRIC", {}, {}, "AUC"},
                            {"REF_METRIC", {}, {}, "NLL"},
                            {"REF_METRIC", {}, {}, "AUC"}});
  auto cv = makeTable("CV", {{"NAME", 83, {}}, {"VALUE", 83, {}}});
  auto model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"KEY", 83, {}}, {"VALUE", 83, {}}});
  ASSERT_EQ(nonFatal([&] { kib.GBDTTRAIN(data, params, cv, model); }), "<none>");
  // Two chosen parameters, mean and variance of the tuning metric, and the mean of NLL. AUC, named
  // again as a reference metric, adds no row.
  ASSERT_EQ(cv->size64(), 5u);
  EXPECT_EQ(textAt(cv.get(), 0, 0), "ITER_NUM");
  EXPECT_EQ(textAt(cv.get(), 0, 1), "MAX_TREE_DEPTH");
  EXPECT_EQ(textAt(cv.get(), 0, 2), "AUC_MEAN");
  EXPECT_EQ(textAt(cv.get(), 0, 3), "AUC_VAR");
  EXPECT_EQ(textAt(cv.get(), 0, 4), "NLL_MEAN");
  // Refusals: a tuning metric the task does not know, more folds than rows.
  auto badMetric = makeParams({{"FOLD_NUM", 3, {}, {}}, {"CV_METRIC", {}, {}, "ERROR_RATE@1"}});
  EXPECT_NE(nonFatal([&] { kib.GBDTTRAIN(data, badMetric, cv, model); }).find("Not supported cross validation metric"),
            std::string::npos);
  auto folds = makeParams({{"FOLD_NUM", 25, {}, {}}});
  // 25 folds for 24 rows would leave a fold empty; the message has to name the parameter.
  EXPECT_NE(nonFatal([&] { kib.GBDTTRAIN(data, folds, cv, model); }).find("FOLD_NUM"), std::string::npos);
}

}  // namespace gbdt_tuning_test
