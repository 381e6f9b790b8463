// GLM prediction from stored model tables against R predict.glm(se.fit =
// TRUE) on the link and response scales (1e-8), interval bounds from those
// errors (decreasing links give lower <= upper), prediction bounds of a
// response from the family's variance against its quantiles, the caller's tables left
// unchanged, and the model-table reading: names, categorical levels, and
// tables that do not describe a model refused with
// ERR_KIB_GLM_INCONSISTENT_TABLE.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GLMTestSupport.h"
#include "Regression/GLM/GLMSerialisation.h"

namespace glm_predict_test {

using namespace glmtest;
using kibtest::ParamRow;

namespace {

#include "GLMFixtures.inc"

// The table starts without rows. GLMESTIMATE fills it with key and value pairs such as "family",
// "link" and "solver", which the refusal tests look up in column 0 and spoil.
TableHandle modelOut() { return kibtest::makeTable("MODEL", {{"MODEL_KEY", 83, {}}, {"MODEL_VALUE", 83, {}}}); }

// The tests read this table by position: 0 is the ID, 1 the prediction, 2 its error, 3 and 4 the
// confidence bounds, 5 and 6 the prediction bounds. The ordinal tests pass 73 as predictCode
// because their prediction is a level of an integer response.
TableHandle predictionOut(int predictCode = 100) {
  return kibtest::makeTable("PREDICTION", {{"ID", 73, {}},
                                           {"Predict", predictCode, {}},
                                           {"Std_Err", 100, {}},
                                           {"CI_Lower", 100, {}},
                                           {"CI_Upper", 100, {}},
                                           {"PI_Lower", 100, {}},
                                           {"PI_Upper", 100, {}}});
}

// Everything a prediction needs from one fit. The model table is built by the member initialiser,
// so each new Model starts with its own empty one.
struct Model {
  GlmOutputs out{};
  TableHandle model = modelOut();
};

Model estimate(TableHandle data, const std::vector<ParamRow>& rows) {
  Model m;
  CKIB kib;
  TableHandle params = kibtest::makeParams(rows);
  kib.GLMESTIMATE(data, params, m.model, m.out.coeff, m.out.vcov, m.out.fitted);
  return m;
}

TableHandle predict(const Model& m, TableHandle data, const std::vector<ParamRow>& rows, int predictCode = 100) {
  CKIB kib;
  TableHandle params = kibtest::makeParams(rows);
  TableHandle out = predictionOut(predictCode);
  // m is const here, so local handles give GLMPREDICT arguments that are not const.
  TableHandle model = m.model, coeff = m.out.coeff, vcov = m.out.vcov;
  kib.GLMPREDICT(data, model, coeff, vcov, params, out);
  return out;
}

// A table of the covariate rows xnew (column-major) with IDs 100 ...
TableHandle newRows(const double* x, int n, int p) {
  std::vector<Col> cols;
  Col id{"ID", 73, {}};
  for (int i = 0; i < n; ++i) id.cells.push_back(100 + i);
  cols.push_back(id);
  // Column j starts at x + j * n, so with n = 5 and p = 2, X1 reads x[0] to x[4] and X2 reads x[5]
  // to x[9]. A caller whose matrix has more than n rows must repack it first.
  for (int j = 0; j < p; ++j) cols.push_back(doubles("X" + std::to_string(j + 1), x + j * n, n));
  return kibtest::makeTable("NEWDATA", cols);
}

}  // namespace

TEST(GlmPredict, AgreesWithPredictGlmOnBothScales) {
  for (const GlmPredictCase& c : kGlmPredictCases) {
    SCOPED_TRACE(c.name);
    TableHandle data = glmData({doubles("Y", c.y, c.n)}, c.x, c.n, 2);
    // The tight criterion keeps the error left by the iteration well below the 1e-8 allowed
    // against R, so a mismatch points at the prediction and not at an early stop of the fit.
    const Model m = estimate(
        data, {{"FAMILY", {}, {}, c.family}, {"LINK", {}, {}, c.link}, {"CONVERGENCE_CRITERION", {}, 1e-13, {}}});
    TableHandle rows = newRows(c.xnew, 5, 2);
    const TableHandle link = predict(m, rows, {{"TYPE", {}, {}, "link"}});
    const TableHandle response = predict(m, rows, {{"TYPE", {}, {}, "response"}});
    ASSERT_EQ(link->size64(), 5u);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      // Row i went in with ID 100 + i, so this checks that IDs are carried over and that the row
      // order is kept.
      EXPECT_EQ(kibtest::doubleAt(link, 0, i), 100 + i);
      EXPECT_TRUE(near(kibtest::doubleAt(link, 1, i), c.eta[i], 1e-8));
      EXPECT_TRUE(near(kibtest::doubleAt(link, 2, i), c.seEta[i], 1e-8));
      EXPECT_TRUE(near(kibtest::doubleAt(response, 1, i), c.mu[i], 1e-8));
      EXPECT_TRUE(near(kibtest::doubleAt(response, 2, i), c.seMu[i], 1e-8));
      EXPECT_TRUE(near(kibtest::doubleAt(response, 3, i), c.ciLower[i], 1e-8));
      EXPECT_TRUE(near(kibtest::doubleAt(response, 4, i), c.ciUpper[i], 1e-8));
      EXPECT_TRUE(near(kibtest::doubleAt(response, 5, i), c.piLower[i], 1e-8));
      EXPECT_TRUE(near(kibtest::doubleAt(response, 6, i), c.piUpper[i], 1e-8));
      // With a decreasing link the larger end on the link scale gives the smaller mean: under the
      // reciprocal, 2 and 4 become 0.5 and 0.25. Bounds mapped back without being put in order
      // would fail here.
      EXPECT_LE(kibtest::doubleAt(response, 3, i), kibtest::doubleAt(response, 4, i));
      EXPECT_LE(kibtest::doubleAt(response, 5, i), kibtest::doubleAt(response, 6, i));
    }
  }
}

// Prediction bounds of a response hold the family's own range: a Poisson
// mean near 40, a gamma mean near 10 (shape 20) and a binomial mean near 0.3,
// each predicted at a covariate of no effect, get mu -+ q sqrt(se_mu^2 +
// phi V(mu)) within the family's range (statsmodels, 1e-8), which lies within
// a tenth of the range's width of the 2.5 % and 97.5 % quantiles of that
// distribution (scipy.stats); the confidence bounds stay around the mean.
TEST(GlmPredict, PredictionBoundsFollowTheFamilysVariance) {
  for (const GlmRangeCase& c : kGlmRangeCases) {
    SCOPED_TRACE(c.name);
    TableHandle data = glmData({doubles("Y", c.y, kGlmRangeRows)}, range_x, kGlmRangeRows, 1);
    const Model m = estimate(
        data, {{"FAMILY", {}, {}, c.family}, {"LINK", {}, {}, c.link}, {"CONVERGENCE_CRITERION", {}, 1e-13, {}}});
    // A single row with X1 = 0 leaves the intercept alone in the linear predictor. The address of
    // one double serves newRows as a 1 x 1 matrix.
    const double zero = 0.0;
    const TableHandle out = predict(m, newRows(&zero, 1, 1), {{"TYPE", {}, {}, "response"}});
    ASSERT_EQ(out->size64(), 1u);
    EXPECT_TRUE(near(kibtest::doubleAt(out, 1, 0), c.mu, 1e-8));
    const double lower = kibtest::doubleAt(out, 5, 0), upper = kibtest::doubleAt(out, 6, 0);
    EXPECT_TRUE(near(lower, c.piLower, 1e-8));
    EXPECT_TRUE(near(upper, c.piUpper, 1e-8));
    // The tolerance scales with the spread of the distribution: quantiles of 28 and 53 would give
    // a width of 25, and each bound could then be 2.5 off.
    const double width = c.quantileUpper - c.quantileLower;
    EXPECT_NEAR(lower, c.quantileLower, 0.1 * width);
    EXPECT_NEAR(upper, c.quantileUpper, 0.1 * width);
    EXPECT_LT(kibtest::doubleAt(out, 3, 0), c.mu);
    EXPECT_GT(kibtest::doubleAt(out, 4, 0), c.mu);
    // The prediction interval must enclose the confidence interval, since the variance of a single
    // response is added to that of the mean.
    EXPECT_LE(lower, kibtest::doubleAt(out, 3, 0));
    EXPECT_GE(upper, kibtest::doubleAt(out, 4, 0));
  }
}

TEST(GlmPredict, CallerTablesStayUnchanged) {
  const GlmPredictCase& c = kGlmPredictCases[1];
  // a NULL in the data: HANDLE_MISSING removes the row from the fit only
  std::vector<Col> responses = {doubles("Y", c.y, c.n)};
  // A default Cell is the NULL; it replaces the fifth response before the table is built.
  responses[0].cells[4] = Cell();
  TableHandle data = glmData(responses, c.x, c.n, 2);
  const auto dataBefore = snapshot(data);
  const Model m = estimate(data, {{"FAMILY", {}, {}, c.family}, {"HAS_ID", 1, {}, {}}});
  EXPECT_EQ(snapshot(data), dataBefore);
  TableHandle rows = newRows(c.xnew, 5, 2);
  // Column 0 is the ID, so this clears X1 in the third of the five rows.
  rows->getColumn(1)->setNull(2);
  // Taken after the fit has filled the model tables and after the NULL is set, so a difference
  // found later can only come from the prediction.
  const auto before = std::vector<std::vector<std::string>>{snapshot(rows), snapshot(m.model), snapshot(m.out.coeff),
                                                            snapshot(m.out.vcov)};
  const TableHandle out = predict(m, rows, {{"HANDLE_MISSING", 1, {}, {}}});
  EXPECT_EQ(out->size64(), 4u);  // the row with the NULL is not predicted
  const auto after = std::vector<std::vector<std::string>>{snapshot(rows), snapshot(m.model), snapshot(m.out.coeff),
                                                           snapshot(m.out.vcov)};
  EXPECT_EQ(after, before);
}

TEST(GlmPredict, CategoricalLevelsAndUnseenValues) {
  // Y ~ G (string, levels a b c) + K (integer, categorical, levels 2 5 9) + X
  Col id{"ID", 73, {}}, y{"Y", 100, {}}, g{"G", 83, {}}, k{"K", 73, {}}, x{"X", 100, {}};
  const char* levels[] = {"a", "b", "c"};
  const int ks[] = {2, 5, 9};
  // i % 3 picks the level of G and (i / 3) % 3 that of K, so the nine combinations repeat every
  // nine rows and each occurs at least three times in 30. The two factors are therefore not
  // confounded.
  for (int i = 0; i < 30; ++i) {
    id.cells.push_back(i);
    g.cells.push_back(levels[i % 3]);
    k.cells.push_back(ks[(i / 3) % 3]);
    x.cells.push_back(0.1 * i);
    // The last term runs from 0 to 0.04 and keeps the fit from being exact without needing random
    // numbers. Row 4, for example, gives 1 + 1 + 0.5 + 0.8 + 0.03 = 3.33.
    y.cells.push_back(1.0 + (i % 3) + 0.5 * ((i / 3) % 3) + 0.2 * i + 0.01 * ((i * 7) % 5));
  }
  TableHandle data = kibtest::makeTable("DATA", {id, y, g, k, x});
  // K holds integers and has to be named to be treated as categorical; the string column G gets
  // its levels without such a row.
  const Model m = estimate(data, {{"CATEGORICAL_VARIABLE", {}, {}, "K"}});
  // Coefficient rows follow the column order of the data, with one row for each level, the
  // reference level included. The checks below rely on these positions: 5 is K at 5 and 7 is X.
  const std::vector<std::string> names = {"__KIB_INTCP__", "G.|:|.S:a", "G.|:|.S:b", "G.|:|.S:c",
                                          "K.|:|.I:2",     "K.|:|.I:5", "K.|:|.I:9", "X"};
  ASSERT_EQ(m.out.coeff->size64(), names.size());
  for (std::size_t r = 0; r < names.size(); ++r) EXPECT_EQ(kibtest::textAt(m.out.coeff.get(), 0, r), names[r]);
  EXPECT_TRUE(std::isnan(kibtest::doubleAt(m.out.coeff, 1, 1)));  // reference level: no estimate
  // Of the eight rows, the two reference levels have no estimate. The remaining six coefficients
  // give 6 * 7 / 2 = 21 pairs, the diagonal included.
  EXPECT_EQ(m.out.vcov->size64(), 6u * 7u / 2u);
  // the reference level and an unseen level predict alike
  TableHandle rows = kibtest::makeTable(
      "NEW", {{"ID", 73, {1, 2}}, {"X", 100, {0.5, 0.5}}, {"K", 73, {5, 5}}, {"G", 83, {"a", "zz"}}});
  // The new table lists X, K and G in another order than the data of the fit, so covariates have
  // to be matched by name and not by position.
  const TableHandle out = predict(m, rows, {});
  EXPECT_DOUBLE_EQ(kibtest::doubleAt(out, 1, 0), kibtest::doubleAt(out, 1, 1));
  // Intercept, K at level 5 and 0.5 times the slope of X. G adds nothing, because level "a" is the
  // reference.
  const double expected = kibtest::doubleAt(m.out.coeff, 1, 0) + kibtest::doubleAt(m.out.coeff, 1, 5) +
                          0.5 * kibtest::doubleAt(m.out.coeff, 1, 7);
  EXPECT_NEAR(kibtest::doubleAt(out, 1, 0), expected, 1e-12);
  // a covariate of the wrong type
  TableHandle wrong =
      kibtest::makeTable("NEW", {{"ID", 73, {1}}, {"X", 100, {0.5}}, {"K", 73, {5}}, {"G", 100, {1.0}}});
  EXPECT_NE(kibtest::nonFatal([&] { predict(m, wrong, {}); }).find("Covariate type of estimate and predict"),
            std::string::npos);
}

TEST(GlmPredict, OrdinalModelPredictsTheMostProbableLevel) {
  const GlmCase* c = &caseNamed(kGlmCases, "ordinal_logit");
  TableHandle data = glmData({ints("Y", c->y, c->n)}, c->x, c->n, c->p);
  const Model m = estimate(data, {{"FAMILY", {}, {}, "ordinal"}});
  // The fixture stores its columns c->n apart, while newRows expects them 5 apart, so the first
  // five values of both columns are repacked.
  const double firstRows[10] = {c->x[0],    c->x[1],        c->x[2],        c->x[3],        c->x[4],
                                c->x[c->n], c->x[c->n + 1], c->x[c->n + 2], c->x[c->n + 3], c->x[c->n + 4]};
  TableHandle rows = newRows(firstRows, 5, 2);
  const TableHandle out = predict(m, rows, {}, 73);
  // Coefficient rows 0 to 2 hold the three thresholds between the four levels; the two slopes
  // follow in rows 3 and 4.
  const double beta[2] = {kibtest::doubleAt(m.out.coeff, 1, 3), kibtest::doubleAt(m.out.coeff, 1, 4)};
  for (int i = 0; i < 5; ++i) {
    const double eta = beta[0] * c->x[i] + beta[1] * c->x[c->n + i];
    double previous = 0.0, best = 0.0;
    int choice = 0;
    // F is the cumulative probability up to level k, fixed at 1 for the last level, and its
    // increase over the previous one is the probability of level k. Cumulative values of 0.2, 0.7,
    // 0.9 and 1 give 0.2, 0.5, 0.2 and 0.1, so choice is 1. The strict comparison keeps the lower
    // level on a tie.
    for (int k = 0; k <= 3; ++k) {
      const double F = k < 3 ? 1.0 / (1.0 + std::exp(-(kibtest::doubleAt(m.out.coeff, 1, k) - eta))) : 1.0;
      if (F - previous > best) {
        best = F - previous;
        choice = k;
      }
      previous = F;
    }
    // The response levels are 2, 4, 6 and 8, so choice 1 stands for level 4.
    EXPECT_EQ(kibtest::doubleAt(out, 1, i), 2 * (choice + 1));
    // For an ordinal model the error column carries the probability of the chosen level, and the
    // lower confidence bound has no value.
    EXPECT_NEAR(kibtest::doubleAt(out, 2, i), best, 1e-12);
    EXPECT_TRUE(std::isnan(kibtest::doubleAt(out, 3, i)));
  }
}

TEST(GlmPredict, InconsistentModelTablesAreRefused) {
  const GlmPredictCase& c = kGlmPredictCases[1];
  TableHandle data = glmData({doubles("Y", c.y, c.n)}, c.x, c.n, 2);
  TableHandle rows = newRows(c.xnew, 5, 2);
  auto refused = [&](const std::function<void(Model&)>& spoil) {
    Model m = estimate(data, {{"FAMILY", {}, {}, "poisson"}});
    spoil(m);
    return kibtest::nonFatal([&] { predict(m, rows, {}); });
  };
  auto setKey = [](Model& m, const std::string& key, const char* value) {
    for (std::uint64_t r = 0; r < m.model->size64(); ++r)
      if (kibtest::textAt(m.model.get(), 0, r) == key) m.model->getColumn(1)->set(r, value);
  };
  const std::string inconsistent = "GLM: inconsistency between table";
  // Family names are matched by case: "poisson" is known, "Poisson" is not.
  EXPECT_NE(refused([&](Model& m) { setKey(m, "family", "Poisson"); }).find(inconsistent), std::string::npos);
  EXPECT_NE(refused([&](Model& m) { setKey(m, "link", "exp"); }).find(inconsistent), std::string::npos);
  // a solver name that is none of the three, or no solver row, reads as
  // IRLS: the prediction of the model as written
  {
    const Model written = estimate(data, {{"FAMILY", {}, {}, "poisson"}});
    const TableHandle expected = predict(written, rows, {});
    for (const char* solver : {"newton", "<no row>"}) {
      SCOPED_TRACE(solver);
      Model m = estimate(data, {{"FAMILY", {}, {}, "poisson"}});
      if (std::string(solver) == "<no row>")
        for (std::uint64_t r = 0; r < m.model->size64(); ++r) {
          // Renaming the key hides the row from a lookup of "solver" while the number of rows
          // stays the same.
          if (kibtest::textAt(m.model.get(), 0, r) == "solver") m.model->getColumn(0)->set(r, "solver-lost");
        }
      else
        setKey(m, "solver", solver);
      TableHandle got;
      // This has to hold before got is read, because got is only assigned if the prediction
      // returns.
      ASSERT_EQ(kibtest::nonFatal([&] { got = predict(m, rows, {}); }), "<none>");
      ASSERT_EQ(got->size64(), expected->size64());
      // Column 0 is the ID, so the comparison starts at 1. It asks for exact equality, as both
      // predictions must take the same path over equal tables.
      for (std::uint64_t r = 0; r < got->size64(); ++r)
        for (std::size_t c = 1; c < 7; ++c) EXPECT_EQ(kibtest::doubleAt(got, c, r), kibtest::doubleAt(expected, c, r));
    }
  }
  // the intercept row lost: no silent 0
  EXPECT_NE(refused([&](Model& m) { m.out.coeff->getColumn(1)->setNull(0); }).find(inconsistent), std::string::npos);
  // a covariance pair lost
  EXPECT_NE(refused([&](Model& m) { m.out.vcov->getColumn(0)->set(1, "nothing"); }).find(inconsistent),
            std::string::npos);
  // a covariate row lost: the count no longer matches "p"
  EXPECT_NE(refused([&](Model& m) { m.out.coeff->getColumn(1)->setNull(2); }).find("does not cover all"),
            std::string::npos);
  // The unspoiled model predicts without an error, which shows that the refusals above come from
  // the spoiling alone.
  EXPECT_EQ(refused([](Model&) {}), "<none>");
}

TEST(GlmPredict, EmptyModelTablesAreNamedAsTheyAre) {
  // only the data table gets a stand-in name ("DataTab"); a model table
  // without a name is named by its own (empty) name
  CKIB kib;
  const double x[] = {1, 3, 2, 5, 4, 2, 7, 1, 8, 3}, y[] = {2.5, 1.0, 4.0, 3.5, 6.0};
  TableHandle params = kibtest::makeParams({});
  auto run = [&](TableHandle model, TableHandle coeff) {
    TableHandle vcov = kibtest::makeTable("", {{"A", 83, {}}, {"B", 83, {}}, {"V", 100, {}}});
    TableHandle out = predictionOut();
    return kibtest::nonFatal([&] { kib.GLMPREDICT(newRows(x, 5, 2), model, coeff, vcov, params, out); });
  };
  const Model m = estimate(glmData({doubles("Y", y, 5)}, x, 5, 2), {});
  // The second run below needs a model table with rows, so that its refusal can be put down to the
  // empty coefficient table.
  ASSERT_GT(m.model->size64(), 0u);
  TableHandle noModel = kibtest::makeTable("", {{"MODEL_KEY", 83, {}}, {"MODEL_VALUE", 83, {}}});
  TableHandle noCoeff = kibtest::makeTable("", {{"NAME", 83, {}}, {"E", 100, {}}});
  EXPECT_NE(run(noModel, m.out.coeff).find("KIB error[73001021]:Input table  is empty"), std::string::npos);
  EXPECT_NE(run(m.model, noCoeff).find("KIB error[73001021]:Input table  is empty"), std::string::npos);
}

TEST(GlmPredict, OrdinalModelWithoutItsLevelsIsRefused) {
  // The last fixture is taken by position; the assertion after it stops the test if a case of
  // another family is appended to the list.
  const GlmCase& c = kGlmCases[sizeof(kGlmCases) / sizeof(kGlmCases[0]) - 1];
  ASSERT_EQ(std::string(c.family), "ordinal");
  TableHandle data = glmData({ints("Y", c.y, c.n)}, c.x, c.n, c.p);
  Model m = estimate(data, {{"FAMILY", {}, {}, "ordinal"}, {"LINK", {}, {}, c.link}});
  // Only the key is renamed; the value stays in the table but can no longer be found as "factor".
  // An ordinal prediction needs the levels to turn the chosen category into a response value.
  for (std::uint64_t r = 0; r < m.model->size64(); ++r)
    if (kibtest::textAt(m.model.get(), 0, r) == "factor") m.model->getColumn(0)->set(r, "factor-lost");
  // The covariate values play no part, since the call is expected to be refused.
  TableHandle rows = newRows(c.x, 5, 2);
  EXPECT_NE(kibtest::nonFatal([&] { predict(m, rows, {}, 73); }).find("GLM: inconsistency between table"),
            std::string::npos);
}

TEST(GlmSerialisation, NameMaps) {
  using ZFN_KIB::GLMSerialisation;
  // Some names are aliases: "normal" and "inverse" are accepted on reading, but the codes they
  // give are written back as "gaussian" and "reciprocal". Code 0 marks an unknown name, as
  // "Gaussian" with its capital shows.
  EXPECT_EQ(GLMSerialisation::getFamily("normal"), 1);
  EXPECT_STREQ(GLMSerialisation::getFamilyName(1), "gaussian");
  EXPECT_EQ(GLMSerialisation::getFamily("Gaussian"), 0);
  EXPECT_EQ(GLMSerialisation::getLink("inverse"), 6);
  EXPECT_STREQ(GLMSerialisation::getLinkName(6), "reciprocal");
  EXPECT_STREQ(GLMSerialisation::getLinkName(0), "invalid-link");
  EXPECT_STREQ(GLMSerialisation::getSolverName(9), "invalid-slvr");
  // Numbers must be written briefly yet read back as the same double: 0.1 is not padded to
  // 0.10000000000000001, while 1/3 keeps as many digits as the exact round trip needs.
  EXPECT_EQ(GLMSerialisation::number(0.1), "0.1");
  EXPECT_EQ(std::stod(GLMSerialisation::number(1.0 / 3.0)), 1.0 / 3.0);
}

}  // namespace glm_predict_test
