// Logistic regression on partitioned data: the procedure-call coordinator
// (LOGISTIC_REGRESSION_SCALEOUT over the PGD_INNER_* steps) and the
// distributed coordinator with its worker, through the loaded plug-in, the
// host's SQL stand-in and its partition runner; both must match the
// single-node fit of the union.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classification/LogisticRegression/ScaleOut/LogRHelper.h"
#include "Classification/LogisticRegression/ScaleOut/PGDState.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "EntryTestSupport.h"
#include "dispatch/KIBMethodFrame.h"
#include "frame/KIBObj.h"
#include "zfnhost/PluginLoader.h"
#include "zfnhost/SqlRegistry.h"
#include <ZFN/ZFNBase.h>

namespace log_r_scale_out_test {

using namespace kibtest;

namespace {

#include "LogRFixtures.inc"

zfnhost::Plugin& plugin() {
  static std::unique_ptr<zfnhost::Plugin> p = zfnhost::Plugin::load(ZFNKIB_LIBRARY_PATH);
  return *p;
}

// PARTITION_ID ("P0", "P1", ...: row i in partition i mod parts), X1..X3, Y.
TableHandle partitionedData(int parts) {
  Col pid{"PARTITION_ID", 83, {}}, a{"X1", 100, {}}, b{"X2", 100, {}}, c{"X3", 100, {}}, y{"Y", 73, {}};
  for (int i = 0; i < kContRows; ++i) {
    pid.cells.push_back(std::string("P") + std::to_string(i % parts));
    a.cells.push_back(kContX[3 * i]);
    b.cells.push_back(kContX[3 * i + 1]);
    c.cells.push_back(kContX[3 * i + 2]);
    y.cells.push_back(kContY[i]);
  }
  return makeTable("DATA", {pid, a, b, c, y});
}

// The elastic-net objective of coefficients on the scale of the data, with the
// penalty on the standardised scale (deviations with divisor n - 1).
double objectiveOf(const std::vector<double>& beta, double lambda, double alpha) {
  double loss = 0;
  for (int i = 0; i < kContRows; ++i) {
    const double z = beta[0] + beta[1] * kContX[3 * i] + beta[2] * kContX[3 * i + 1] + beta[3] * kContX[3 * i + 2];
    loss += std::max(z, 0.0) + std::log1p(std::exp(-std::abs(z))) - kContY[i] * z;
  }
  double l1 = 0, l2 = 0;
  for (int j = 0; j < 3; ++j) {
    double m = 0, s = 0;
    for (int i = 0; i < kContRows; ++i) m += kContX[3 * i + j] / kContRows;
    for (int i = 0; i < kContRows; ++i) s += (kContX[3 * i + j] - m) * (kContX[3 * i + j] - m);
    const double b = beta[j + 1] * std::sqrt(s / (kContRows - 1));
    l1 += std::abs(b);
    l2 += b * b;
  }
  return loss / kContRows + lambda * (alpha * l1 + (1 - alpha) / 2 * l2);
}

std::vector<double> singleNode(int method, double lambda, double alpha, double* obj = nullptr) {
  CKIB kib;
  Col a{"X1", 100, {}}, b{"X2", 100, {}}, c{"X3", 100, {}}, y{"Y", 73, {}};
  for (int i = 0; i < kContRows; ++i) {
    a.cells.push_back(kContX[3 * i]);
    b.cells.push_back(kContX[3 * i + 1]);
    c.cells.push_back(kContX[3 * i + 2]);
    y.cells.push_back(kContY[i]);
  }
  auto data = makeTable("DATA", {a, b, c, y});
  auto params = makeParams({{"METHOD", method, {}, {}},
                            {"ENET_LAMBDA", {}, lambda, {}},
                            {"ENET_ALPHA", {}, alpha, {}},
                            {"EXIT_THRESHOLD", {}, 1e-14, {}},
                            {"EPSILON", {}, 1e-10, {}},
                            {"MAX_ITERATION", 20000, {}, {}}});
  auto coef = makeTable("COEF", {{"N", 83, {}}, {"C", 100, {}}});
  auto st = makeTable("ST", {{"N", 83, {}}, {"V", 83, {}}});
  auto pm = makeTable("PM", {{"I", 73, {}}, {"T", 83, {}}});
  kib.LOGISTICREGRESSION__OVERLOAD_2_3(data, params, coef, st, pm);
  std::vector<double> out;
  for (int r = 0; r < 4; ++r) out.push_back(doubleAt(coef, 1, r));
  for (std::uint64_t r = 0; obj != nullptr && r < st->size64(); ++r)
    if (textAt(st.get(), 0, r) == "obj") *obj = std::stod(textAt(st.get(), 1, r));
  return out;
}

struct ScaleOutFixture : ::testing::Test {
  void SetUp() override { plugin(); }
  void TearDown() override {
    zfnhost::SqlRegistry::instance().clearTables();
    zfnhost::clearStates();
  }
  static void registerScaleOut(int parts, double lambda, double alpha) {
    auto& reg = zfnhost::SqlRegistry::instance();
    auto data = partitionedData(parts);
    reg.registerPartitioned("S", "DATA", data.get(), 0);
    Col pid{"PARTITION_ID", 83, {}};
    for (int k = 0; k < parts; ++k) pid.cells.push_back(std::string("P") + std::to_string(k));
    auto part = makeTable("PARTS", {pid});
    reg.registerPartitioned("S", "PARTS", part.get(), 0);
    auto params = makeParams({{"ENET_LAMBDA", {}, lambda, {}},
                              {"ENET_ALPHA", {}, alpha, {}},
                              {"MAX_ITERATION", 20000, {}, {}},
                              {"EPSILON", {}, 1e-10, {}}});
    reg.registerTable("S", "PARAMS", {params.get()});
  }
  // (message or "", RESULT, STATISTIC)
  static std::tuple<std::string, TableHandle, TableHandle> scaleOut(const std::vector<std::string>& names) {
    zfnhost::CallArgs args;
    for (const auto& n : names) args.addText(n);
    args.addTable(makeTable("RESULT", {{"VARIABLE_NAME", 83, {}}, {"VALUE", 100, {}}}).detach());
    args.addTable(makeTable("STATISTIC", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}}).detach());
    const auto outcome = plugin().call("LOGISTIC_REGRESSION_SCALEOUT", args);
    TableHandle r, s;
    args.table(6)->addReference();
    r.adopt(args.table(6));
    args.table(7)->addReference();
    s.adopt(args.table(7));
    return {outcome.ok() ? std::string() : outcome.message, r, s};
  }
  static std::tuple<std::string, TableHandle, TableHandle> distributed(const std::vector<ParamRow>& rows,
                                                                       const char* table = "DDATA") {
    zfnhost::CallArgs args;
    args.addTable(
        makeTable("INTAB1",
                  {{"K", 83, {"data_table", "clone_table"}}, {"S", 83, {"S", "S"}}, {"T", 83, {table, "CLONE"}}})
            .detach());
    args.addTable(makeParams(rows).detach());
    args.addTable(
        makeTable("MODEL",
                  {{"VARIABLE_NAME", 83, {}}, {"COEFFICIENT", 100, {}}, {"Z_SCORE", 100, {}}, {"P_VALUE", 100, {}}})
            .detach());
    args.addTable(makeTable("STATISTIC", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}}).detach());
    args.addTable(
        makeTable("SELPARAM",
                  {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}})
            .detach());
    const auto outcome = plugin().call("DISTRIBUTED_LOGISTIC_REGRESSION_ANY", args);
    TableHandle m, s;
    args.table(2)->addReference();
    m.adopt(args.table(2));
    args.table(3)->addReference();
    s.adopt(args.table(3));
    return {outcome.ok() ? std::string() : outcome.message, m, s};
  }
};

std::map<std::string, std::string> statsOf(const TableHandle& s) {
  std::map<std::string, std::string> m;
  for (std::uint64_t r = 0; r < s->size64(); ++r) m[textAt(s.get(), 0, r)] = textAt(s.get(), 1, r);
  return m;
}

// The RESULT of PGD_INNER_SUM_COUNT_ANY over a DATA table of one feature F.
TableHandle sumCountResult() {
  return makeTable("RESULT", {{"PARTITION_ID", 83, {}},
                              {"STATE_ID", 83, {}},
                              {"SUM_F", 100, {}},
                              {"COUNT", 73, {}},
                              {"LAMBDA", 100, {}},
                              {"ALPHA", 100, {}},
                              {"ITERATION", 73, {}},
                              {"EPSILON", 100, {}},
                              {"COL_NAME", 83, {}}});
}

}  // namespace

TEST_F(ScaleOutFixture, ProcedureCallsMatchTheSingleNodeFit) {
  const double lambda = 0.02, alpha = 0.5;
  const auto single = singleNode(6, lambda, alpha);
  const double target = objectiveOf(single, lambda, alpha);
  for (int parts : {1, 3, 8}) {
    SCOPED_TRACE(parts);
    registerScaleOut(parts, lambda, alpha);
    auto [msg, result, stat] = scaleOut({"S", "PARTS", "S", "DATA", "S", "PARAMS"});
    ASSERT_EQ(msg, "");
    ASSERT_EQ(result->size64(), 4u);
    EXPECT_EQ(textAt(result.get(), 0, 0), "__KIB_INTERCEPT__");
    EXPECT_EQ(textAt(result.get(), 0, 3), "X3");
    std::vector<double> beta;
    for (int r = 0; r < 4; ++r) beta.push_back(doubleAt(result, 1, r));
    EXPECT_NEAR(objectiveOf(beta, lambda, alpha), target, 1e-6 * target);
    ASSERT_EQ(stat->size64(), 1u);
    EXPECT_EQ(textAt(stat.get(), 0, 0), "iter");
    // the run removed its states and temporary tables
    EXPECT_EQ(zfnhost::stateCount(), 0u);
    EXPECT_EQ(zfnhost::SqlRegistry::instance().tableCount(), 3u);
  }
}

TEST_F(ScaleOutFixture, NamesAreCheckedBeforeAnyCall) {
  registerScaleOut(3, 0.02, 0.5);
  const std::vector<std::vector<std::string>> bad = {
      {"S", "PARTS", "S", "T\"; DROP TABLE S.DATA; --", "S", "PARAMS"},
      {"S", "PARTS", "S", "\"DATA\" \"X\"", "S", "PARAMS"},
      {"S", "", "S", "DATA", "S", "PARAMS"},
      {"S ", "PARTS", "S", "DATA", "S", "PARAMS"},
  };
  for (const auto& names : bad) {
    auto [msg, result, stat] = scaleOut(names);
    EXPECT_NE(msg.find("is not a valid identifier"), std::string::npos) << msg;
    EXPECT_EQ(zfnhost::stateCount(), 0u);
    EXPECT_EQ(result->size64(), 0u);
  }
  // a quoted name with a doubled quote is accepted and resolved
  auto data = partitionedData(3);
  zfnhost::SqlRegistry::instance().registerPartitioned("S", "MY\"DATA", data.get(), 0);
  auto [msg, result, stat] = scaleOut({"S", "PARTS", "S", "\"MY\"\"DATA\"", "S", "PARAMS"});
  EXPECT_EQ(msg, "");
  EXPECT_EQ(result->size64(), 4u);
}

TEST_F(ScaleOutFixture, AFailingRunLeavesNoStateNorTable) {
  registerScaleOut(3, 0.02, 0.5);
  // a parameter table with an invalid value fails in the first step
  auto bad = makeParams({{"ENET_ALPHA", {}, 2.0, {}}});
  zfnhost::SqlRegistry::instance().registerTable("S", "BADPARAMS", {bad.get()});
  auto [msg, result, stat] = scaleOut({"S", "PARTS", "S", "DATA", "S", "BADPARAMS"});
  EXPECT_NE(msg.find("ENET_ALPHA"), std::string::npos) << msg;
  EXPECT_EQ(zfnhost::stateCount(), 0u);
  // a partition table naming a partition the data do not have fails later
  auto parts = makeTable("PARTS", {{"PARTITION_ID", 83, {"P0", "P1", "P2", "P9"}}});
  zfnhost::SqlRegistry::instance().registerPartitioned("S", "PARTS9", parts.get(), 0);
  auto [msg2, r2, s2] = scaleOut({"S", "PARTS9", "S", "DATA", "S", "PARAMS"});
  EXPECT_NE(msg2.find("partition P9"), std::string::npos) << msg2;
  EXPECT_EQ(zfnhost::stateCount(), 0u);
  EXPECT_EQ(zfnhost::SqlRegistry::instance().tableCount(), 5u);
}

TEST_F(ScaleOutFixture, OneRowIsFittedWithoutStandardising) {
  auto& reg = zfnhost::SqlRegistry::instance();
  auto data = makeTable("DATA", {{"PARTITION_ID", 83, {"P0"}}, {"X1", 100, {2.0}}, {"Y", 73, {1}}});
  reg.registerPartitioned("S", "DATA1", data.get(), 0);
  auto part = makeTable("PARTS", {{"PARTITION_ID", 83, {"P0"}}});
  reg.registerPartitioned("S", "PARTS1", part.get(), 0);
  auto params = makeParams({{"ENET_LAMBDA", {}, 0.5, {}}, {"ENET_ALPHA", {}, 0.0, {}}, {"MAX_ITERATION", 5, {}, {}}});
  reg.registerTable("S", "PARAMS1", {params.get()});
  auto [msg, result, stat] = scaleOut({"S", "PARTS1", "S", "DATA1", "S", "PARAMS1"});
  ASSERT_EQ(msg, "");
  ASSERT_EQ(result->size64(), 2u);
  EXPECT_EQ(textAt(result.get(), 0, 1), "X1");
  for (int r = 0; r < 2; ++r) EXPECT_TRUE(std::isfinite(doubleAt(result, 1, r))) << r;
  // The first step from zero (gradient -y x / 2, L = 1) gives (0.5, 1.0); the
  // label 1 keeps both positive.
  EXPECT_GT(doubleAt(result, 1, 0), 0.0);
  EXPECT_GT(doubleAt(result, 1, 1), 0.0);
  EXPECT_EQ(statsOf(stat).count("iter"), 1u);
  EXPECT_EQ(zfnhost::stateCount(), 0u);
}

TEST_F(ScaleOutFixture, DistributedRunsMatchTheSingleNodeFit) {
  struct Case {
    int method, singleMethod;
    double lambda, alpha;
  };
  for (const Case& c : {Case{0, 3, 0.05, 0.0}, Case{1, 6, 0.02, 0.5}}) {
    double singleObj = 0;
    singleNode(c.singleMethod, c.lambda, c.alpha, &singleObj);
    for (int parts : {1, 3, 8}) {
      SCOPED_TRACE(std::to_string(c.method) + " over " + std::to_string(parts));
      auto data = partitionedData(parts);
      zfnhost::SqlRegistry::instance().registerPartitioned("S", "DDATA", data.get(), 0);
      auto [msg, model, stat] = distributed({{"METHOD", c.method, {}, {}},
                                             {"HAS_ID", 1, {}, {}},
                                             {"ENET_LAMBDA", {}, c.lambda, {}},
                                             {"ENET_ALPHA", {}, c.alpha, {}},
                                             {"MAX_ITERATION", 20000, {}, {}},
                                             {"EXIT_THRESHOLD", {}, 1e-14, {}},
                                             {"EPSILON", {}, 1e-10, {}}});
      ASSERT_EQ(msg, "");
      ASSERT_EQ(model->size64(), 4u);
      EXPECT_EQ(textAt(model.get(), 0, 1), "X1");
      const auto s = statsOf(stat);
      EXPECT_NEAR(std::stod(s.at("obj")), singleObj, 1e-6 * singleObj);
      EXPECT_EQ(s.at("method"), c.method == 0 ? "lbfgs" : "proximal gradient descent");
      EXPECT_EQ(zfnhost::stateCount(), 0u);
    }
  }
}

// Partitions of the label column alone: the workers load the intercept
// column only and the run fits the intercept, by hand ln(p / (1 - p)) for the
// share p = 3/10 of ones.
TEST_F(ScaleOutFixture, LabelColumnAloneFitsTheIntercept) {
  for (int parts : {1, 2}) {
    SCOPED_TRACE(parts);
    Col pid{"PARTITION_ID", 83, {}}, y{"Y", 73, {}};
    for (int r = 0; r < 10; ++r) {
      pid.cells.push_back(std::string("P") + std::to_string(r % parts));
      y.cells.push_back(r < 3 ? 1 : 0);
    }
    auto labels = makeTable("LABELS", {pid, y});
    zfnhost::SqlRegistry::instance().registerPartitioned("S", "LDATA", labels.get(), 0);
    auto [msg, model, stat] = distributed({{"METHOD", 0, {}, {}},
                                           {"HAS_ID", 1, {}, {}},
                                           {"MAX_ITERATION", 2000, {}, {}},
                                           {"EXIT_THRESHOLD", {}, 1e-14, {}},
                                           {"EPSILON", {}, 1e-12, {}}},
                                          "LDATA");
    ASSERT_EQ(msg, "");
    ASSERT_EQ(model->size64(), 1u);
    EXPECT_EQ(textAt(model.get(), 0, 0), "__KIB_INTERCEPT__");
    EXPECT_NEAR(doubleAt(model, 1, 0), std::log(0.3 / 0.7), 1e-6);
    EXPECT_EQ(zfnhost::stateCount(), 0u);
  }
}

TEST_F(ScaleOutFixture, DistributedFailuresAbortTheRun) {
  // fewer than two rows
  auto one = makeTable("D1", {{"X", 100, {1.0}}, {"Y", 73, {1}}});
  zfnhost::SqlRegistry::instance().registerTable("S", "ONE", {one.get()});
  auto [msg, model, stat] = distributed({{"METHOD", 0, {}, {}}}, "ONE");
  EXPECT_NE(msg.find("fewer than two rows"), std::string::npos) << msg;
  EXPECT_EQ(zfnhost::stateCount(), 0u);
  // a NULL feature in one partition
  auto data = partitionedData(3);
  data->getColumn(1)->setNull(4);
  zfnhost::SqlRegistry::instance().registerPartitioned("S", "NULLS", data.get(), 0);
  auto [msg2, m2, s2] = distributed({{"METHOD", 0, {}, {}}, {"HAS_ID", 1, {}, {}}}, "NULLS");
  EXPECT_NE(msg2.find("NULL"), std::string::npos) << msg2;
  EXPECT_EQ(zfnhost::stateCount(), 0u);
  // a missing data table, a missing configuration row
  auto [msg3, m3, s3] = distributed({{"METHOD", 0, {}, {}}}, "NOPE");
  EXPECT_NE(msg3.find("does not exist"), std::string::npos) << msg3;
}

// The label is read as a double: 0 becomes -1.0 and every other value is
// kept (2 stays 2.0, -1 is the negative class). By hand, the gradient at
// zero of labels 0, 2, -1 (y = -1, 2, -1) over F = 1, 2, 4: d = -y / 2 =
// (0.5, -1, 0.5), g = X'd = (0, 0.5 - 2 + 2) = (0, 0.5).
TEST_F(ScaleOutFixture, LabelsAreReadAsDoublesWithZeroTheNegativeClass) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto data =
      makeTable("DATA", {{"PARTITION_ID", 83, {"A", "A", "A"}}, {"F", 100, {1.0, 2.0, 4.0}}, {"Y", 73, {0, 2, -1}}});
  auto r = sumCountResult();
  kib.PGD_INNER_SUM_COUNT_ANY(data, makeParams({}), r);
  ASSERT_EQ(r->size64(), 1u);
  EXPECT_EQ(doubleAt(r, 3, 0), 3.0);
  const std::string stateId = textAt(r.get(), 1, 0);
  auto part = makeTable("PARTITION", {{"PARTITION_ID", 83, {"A"}}});
  auto mapping = makeTable("MAPPING", {{"P", 83, {"A"}}, {"S", 83, {stateId}}});
  auto zero = makeTable("C", {{"COEFF_0", 100, {0.0}}, {"COEFF_1", 100, {0.0}}});
  auto grad =
      makeTable("RESULT", {{"PARTITION_ID", 83, {}}, {"FVAL", 100, {}}, {"COEFF_0", 100, {}}, {"COEFF_1", 100, {}}});
  kib.PGD_INNER_FVAL_GRAD_ANY(part, mapping, zero, grad);
  EXPECT_NEAR(doubleAt(grad, 1, 0), 3 * std::log(2.0), 1e-15);
  EXPECT_DOUBLE_EQ(doubleAt(grad, 2, 0), 0.0);
  EXPECT_DOUBLE_EQ(doubleAt(grad, 3, 0), 0.5);
}

TEST_F(ScaleOutFixture, PartitionStepsDirectly) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto data =
      makeTable("DATA", {{"PARTITION_ID", 83, {"A", "A", "A"}}, {"F,1", 100, {1.0, 2.0, 4.0}}, {"Y", 73, {0, 1, 1}}});
  auto params = makeParams({{"ENET_LAMBDA", {}, 0.5, {}}});
  // NULLs and bad parameters are refused; the parameters are read only
  // after the data, and no refused call leaves a state
  auto r0 = sumCountResult();
  auto nul = makeTable("DATA", {{"PARTITION_ID", 83, {"A", "A"}}, {"F", 100, {1.0, Cell()}}, {"Y", 73, {0, 1}}});
  EXPECT_NE(nonFatal([&] { kib.PGD_INNER_SUM_COUNT_ANY(nul, params, r0); }).find("NULL"), std::string::npos);
  const auto badIterations = makeParams({{"MAX_ITERATION", 0, {}, {}}});
  EXPECT_NE(nonFatal([&] { kib.PGD_INNER_SUM_COUNT_ANY(data, badIterations, r0); }).find("MAX_ITERATION"),
            std::string::npos);
  const std::string both = nonFatal([&] { kib.PGD_INNER_SUM_COUNT_ANY(nul, badIterations, r0); });
  EXPECT_NE(both.find("NULL"), std::string::npos) << both;
  EXPECT_EQ(r0->size64(), 0u);
  EXPECT_EQ(zfnhost::stateCount(), 0u);

  auto r = sumCountResult();
  kib.PGD_INNER_SUM_COUNT_ANY(data, params, r);
  ASSERT_EQ(zfnhost::stateCount(), 1u);
  EXPECT_EQ(textAt(r.get(), 8, 0), "F\\,1");
  EXPECT_EQ(doubleAt(r, 2, 0), 7.0);
  const std::string stateId = textAt(r.get(), 1, 0);
  auto part = makeTable("PARTITION", {{"PARTITION_ID", 83, {"A"}}});
  auto mapping = makeTable("MAPPING", {{"P", 83, {"A"}}, {"S", 83, {stateId}}});
  // FVAL at zero is N ln 2
  auto zero = makeTable("C", {{"COEFF_0", 100, {0.0}}, {"COEFF_1", 100, {0.0}}});
  auto fv = makeTable("RESULT", {{"PARTITION_ID", 83, {}}, {"FVAL", 100, {}}});
  kib.PGD_INNER_FVAL_ANY(part, mapping, zero, fv);
  EXPECT_NEAR(doubleAt(fv, 1, 0), 3 * std::log(2.0), 1e-15);
  // gradients at zero, by hand: d = -y / 2 = (0.5, -0.5, -0.5), g = X'd =
  // (-0.5, 0.5 - 1 - 2); a result of the right width prints nothing, a
  // narrower one prints "incorrect size" and keeps the leading gradients, a
  // wider one fails on the gradient that does not exist
  auto gradOf = [&](std::size_t gradients) {
    std::vector<Col> cols{{"PARTITION_ID", 83, {}}, {"FVAL", 100, {}}};
    for (std::size_t j = 0; j < gradients; ++j) cols.push_back({"COEFF_" + std::to_string(j), 100, {}});
    return makeTable("RESULT", cols);
  };
  auto exact = gradOf(2);
  testing::internal::CaptureStdout();
  kib.PGD_INNER_FVAL_GRAD_ANY(part, mapping, zero, exact);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_DOUBLE_EQ(doubleAt(exact, 2, 0), -0.5);
  EXPECT_DOUBLE_EQ(doubleAt(exact, 3, 0), -2.5);
  auto narrow = gradOf(1);
  testing::internal::CaptureStdout();
  kib.PGD_INNER_FVAL_GRAD_ANY(part, mapping, zero, narrow);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "incorrect size\n");
  EXPECT_NEAR(doubleAt(narrow, 1, 0), 3 * std::log(2.0), 1e-15);
  EXPECT_DOUBLE_EQ(doubleAt(narrow, 2, 0), -0.5);
  auto wide = gradOf(3);
  testing::internal::CaptureStdout();
  const std::string wideError = nonFatal([&] { kib.PGD_INNER_FVAL_GRAD_ANY(part, mapping, zero, wide); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "incorrect size\n");
  EXPECT_NE(wideError.find("KIB error[73001087]:Eigen: assertion failed: "), std::string::npos) << wideError;
  // every STANDARDIZE call standardises, and traces the first mean, deviation
  // and stored values on the test topic
  auto mean = makeTable("M", {{"MEAN_0", 100, {1.0}}});
  auto sd = makeTable("D", {{"STD_0", 100, {2.0}}});
  auto st = makeTable("RESULT", {{"PARTITION_ID", 83, {}}, {"STATE_ID", 83, {}}});
  auto var = [&] {
    auto v = makeTable("RESULT", {{"PARTITION_ID", 83, {}}, {"VAR_0", 100, {}}});
    auto m0 = makeTable("M", {{"MEAN_0", 100, {0.0}}});
    kib.PGD_INNER_STD_ANY(part, mapping, m0, v);
    return doubleAt(v, 1, 0);
  };
  const std::string trace =
      zfntest::traceOf("KIB_TEST", 1, [&] { kib.PGD_INNER_STANDARDIZE_ANY(part, mapping, mean, sd, st); });
  // X = 1, 1, 1, then (1 - 1) / 2, (2 - 1) / 2, (4 - 1) / 2
  EXPECT_NE(trace.find("mean: 1 std: 2"), std::string::npos) << trace;
  EXPECT_NE(trace.find("x11: 1, 1 x22: 1, 0"), std::string::npos) << trace;
  EXPECT_DOUBLE_EQ(var(), 0.0 + 0.25 + 2.25);
  kib.PGD_INNER_STANDARDIZE_ANY(part, mapping, mean, sd, st);
  // (x - 1) / 2 again: -0.5, -0.25, 0.25
  EXPECT_DOUBLE_EQ(var(), 0.25 + 0.0625 + 0.0625);
  // a missing state names the partition; so does a mapping without it
  auto other = makeTable("MAPPING", {{"P", 83, {"B"}}, {"S", 83, {stateId}}});
  EXPECT_NE(nonFatal([&] { kib.PGD_INNER_FVAL_ANY(part, other, zero, fv); }).find("partition A"), std::string::npos);
  kib.PGD_INNER_DELETE_STATE_ANY(part, mapping, st);
  EXPECT_EQ(zfnhost::stateCount(), 0u);
  EXPECT_NE(nonFatal([&] { kib.PGD_INNER_FVAL_ANY(part, mapping, zero, fv); }).find("partition A"), std::string::npos);
  EXPECT_NE(nonFatal([&] { kib.PGD_INNER_DELETE_STATE_ANY(part, mapping, st); }).find("Deletion of state failed"),
            std::string::npos);
}

// Each partition step works in the sub-allocators the host's allocator
// report names: the state's and the step's own, each holding at least the
// bytes counted by hand for three rows, one feature and two coefficients.
TEST_F(ScaleOutFixture, PartitionStepsWorkInTheirNamedSubAllocators) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto data =
      makeTable("DATA", {{"PARTITION_ID", 83, {"A", "A", "A"}}, {"F", 100, {1.0, 2.0, 4.0}}, {"Y", 73, {0, 1, 1}}});
  auto r = sumCountResult();
  struct Step {
    const char* entry;
    std::function<void()> call;
    std::vector<std::pair<std::string, std::uint64_t>> allocators;  // name, least peak bytes
  };
  TableHandle part, mapping;
  auto zero = makeTable("C", {{"COEFF_0", 100, {0.0}}, {"COEFF_1", 100, {0.0}}});
  auto fv = makeTable("RESULT", {{"PARTITION_ID", 83, {}}, {"FVAL", 100, {}}});
  auto grad = makeTable("RESULT", {{"PARTITION_ID", 83, {}}, {"FVAL", 100, {}}, {"G0", 100, {}}, {"G1", 100, {}}});
  auto mean = makeTable("M", {{"MEAN_0", 100, {7.0 / 3}}});
  auto sd = makeTable("D", {{"STD_0", 100, {1.5}}});
  auto var = makeTable("RESULT", {{"PARTITION_ID", 83, {}}, {"VAR_0", 100, {}}});
  auto st = makeTable("RESULT", {{"PARTITION_ID", 83, {}}, {"STATE_ID", 83, {}}});
  const std::vector<Step> steps{
      {"PGD_INNER_SUM_COUNT_ANY",
       [&] { kib.PGD_INNER_SUM_COUNT_ANY(data, makeParams({}), r); },
       // the state object, then its design (3 x 2 doubles) and labels (3);
       // the step's labels (3), sum (1) and one feature name (a string)
       {{"PGD_Inner_Sum_Count", sizeof(ZFN_KIB::PGD_State) + 8 * (6 + 3)},
        {"KIB_Inner_Sum_Count_DriverPopAllocator", 8 * (3 + 1) + sizeof(std::string)}}},
      // the mean and the squared deviation
      {"PGD_INNER_STD_ANY",
       [&] { kib.PGD_INNER_STD_ANY(part, mapping, mean, var); },
       {{"PGD_INNER_SQR_SUMDRIVERPOP", 8 * 2}}},
      // the mean and the deviation
      {"PGD_INNER_STANDARDIZE_ANY",
       [&] { kib.PGD_INNER_STANDARDIZE_ANY(part, mapping, mean, sd, st); },
       {{"KIB_PGD_Inner_Step_SizeAllocator", 8 * 2}}},
      // two coefficients, three linear predictors and three row factors
      {"PGD_INNER_FVAL_ANY",
       [&] { kib.PGD_INNER_FVAL_ANY(part, mapping, zero, fv); },
       {{"PGD_INNER_FVAL_DRIVERPOP", 8 * (2 + 3 + 3)}}},
      // the same and two gradients
      {"PGD_INNER_FVAL_GRAD_ANY",
       [&] { kib.PGD_INNER_FVAL_GRAD_ANY(part, mapping, zero, grad); },
       {{"PGD_INNER_SQR_SUMDRIVERPOP", 8 * (2 + 3 + 3 + 2)}}},
  };
  for (const Step& step : steps) {
    const auto report = zfntest::allocatorReportOf(step.call);
    for (const auto& [name, least] : step.allocators) {
      EXPECT_TRUE(zfntest::holdsBytes(report, name)) << step.entry;
      EXPECT_GE(zfntest::peakBytesOf(report, name), least) << step.entry << ": " << name;
    }
    if (part.get() == nullptr) {
      ASSERT_EQ(r->size64(), 1u);
      part = makeTable("PARTITION", {{"PARTITION_ID", 83, {"A"}}});
      mapping = makeTable("MAPPING", {{"P", 83, {"A"}}, {"S", 83, {textAt(r.get(), 1, 0)}}});
    }
  }
  // the steps' results are there: FVAL at zero is N ln 2
  EXPECT_NEAR(doubleAt(fv, 1, 0), 3 * std::log(2.0), 1e-15);
  EXPECT_EQ(grad->size64(), 1u);
  kib.PGD_INNER_DELETE_STATE_ANY(part, mapping, st);
  EXPECT_EQ(zfnhost::stateCount(), 0u);
}

// The coordinator's means, deviations and working coefficient vectors are in
// its named allocator: three features give 2 x 3 + 7 x 4 doubles.
TEST_F(ScaleOutFixture, CoordinatorWorksInItsNamedAllocator) {
  registerScaleOut(3, 0.02, 0.5);
  std::string msg = "not run";
  const auto report = zfntest::allocatorReportOf([&] {
    msg = std::get<0>(scaleOut({"S", "PARTS", "S", "DATA", "S", "PARAMS"}));
  });
  ASSERT_EQ(msg, "");
  EXPECT_TRUE(zfntest::holdsBytes(report, "KIBLogisticRegressionOuterDriverPop_Allocator"));
  EXPECT_GE(zfntest::peakBytesOf(report, "KIBLogisticRegressionOuterDriverPop_Allocator"), 8u * (2 * 3 + 7 * 4));
  EXPECT_EQ(zfnhost::stateCount(), 0u);
}

// The distributed run keeps its record and its optimisers' work in its one
// "LogRScaleOut" node; each worker call works in its "LogRScaleout_Worker"
// node: one partition of 200 rows and three features (D = 4).
TEST_F(ScaleOutFixture, DistributedRunWorksInItsNamedAllocators) {
  for (const int method : {0, 1}) {
    SCOPED_TRACE(method);
    auto data = partitionedData(1);
    zfnhost::SqlRegistry::instance().registerPartitioned("S", "DDATA", data.get(), 0);
    std::string msg = "not run";
    const auto report = zfntest::allocatorReportOf([&] {
      msg = std::get<0>(distributed({{"METHOD", method, {}, {}}, {"HAS_ID", 1, {}, {}}, {"MAX_ITERATION", 5, {}, {}}}));
    });
    ASSERT_EQ(msg, "");
    EXPECT_EQ(std::count_if(report.begin(), report.end(), [](const auto& r) { return r.name == "LogRScaleOut"; }), 1);
    EXPECT_TRUE(zfntest::holdsBytes(report, "LogRScaleOut"));
    EXPECT_TRUE(zfntest::holdsBytes(report, "LogRScaleout_Worker"));
    if (method == 1) {
      // four means and deviations, seven coefficient vectors
      EXPECT_GE(zfntest::peakBytesOf(report, "LogRScaleOut"), 8u * (4 + 4 + 7 * 4));
      // "fval_grad": the coefficients, the rows' probabilities and residuals
      EXPECT_GE(zfntest::peakBytesOf(report, "LogRScaleout_Worker"), 8u * (4 + 2 * 200));
    }
    EXPECT_EQ(zfnhost::stateCount(), 0u);
  }
}

TEST(LogRExchange, MalformedTextsAreErrors) {
  using ZFN_KIB::LogR::Helper;
  for (const char* text : {"", "{", "[1, 2]", "{\"A\": }", "nonsense", "{\"SUM\": [[1, \"x\"]]}"}) {
    const std::string msg = nonFatal([&] {
      ZFN_KIB::kibRunGuarded([&] {
        Json::Value v;
        Helper::parseJsonModel(text, v);
        Helper::readVector(v, "SUM");
      });
    });
    EXPECT_NE(msg.find("parse model failed"), std::string::npos) << text << ": " << msg;
  }
  Json::Value v;
  Helper::parseJsonModel("{\"SUM\": [[1, 2.5]]}", v);
  EXPECT_EQ(Helper::readVector(v, "SUM"), (std::vector<double>{1.0, 2.5}));
  EXPECT_EQ(ZFN_KIB::ModelTextWriter::writeCompactJson(v), "{\"SUM\":[[1,2.5]]}");
  auto t = makeTable("T", {});
  Helper::createTable("SIxD", t.get());
  ASSERT_EQ(t->getColumnCount(), 3u);
  EXPECT_EQ(t->getColumn(1)->getName(), "IntCol_1");
  EXPECT_EQ(t->getColumn(2)->getName(), "DblCol_3");
}

}  // namespace log_r_scale_out_test
