// Linear discriminant analysis: LDAFIT, LDACLASSIFY and LDAPROJECT against
// scikit-learn LinearDiscriminantAnalysis(solver="svd") and scipy's
// generalised eigenvalues of the scatter matrices (KNNLDAFixtures.py), the
// regularisations against each other, the class order of integer labels,
// models of ten or more discriminants and the refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "../support/JobCapture.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"

namespace discriminant_test {

using namespace kibtest;

namespace {

#include "KNNLDAFixtures.inc"

TableHandle fitData() {
  std::vector<Col> cols{{"ID", 73, {}},    {"F0", 100, {}}, {"F1", 100, {}},
                        {"CLASS", 73, {}}, {"F2", 100, {}}, {"F3", 100, {}}};
  for (int i = 0; i < kLdaN; ++i) {
    cols[0].cells.push_back(i);
    cols[1].cells.push_back(kLdaX[i * 4 + 0]);
    cols[2].cells.push_back(kLdaX[i * 4 + 1]);
    cols[3].cells.push_back(kLdaY[i]);
    cols[4].cells.push_back(kLdaX[i * 4 + 2]);
    cols[5].cells.push_back(kLdaX[i * 4 + 3]);
  }
  return makeTable("DATA", cols);
}

TableHandle queryData() {
  std::vector<Col> cols{{"ID", 73, {}}, {"F0", 100, {}}, {"F1", 100, {}}, {"F2", 100, {}}, {"F3", 100, {}}};
  for (int i = kLdaQ - 1; i >= 0; --i) {  // reversed: the output comes in ID order
    cols[0].cells.push_back(i);
    for (int j = 0; j < 4; ++j) cols[static_cast<std::size_t>(j) + 1].cells.push_back(kLdaQuery[i * 4 + j]);
  }
  return makeTable("DATA", cols);
}

struct Fit {
  TableHandle basic, prior, classifier, info, model;
};

Fit emptyOutputs(int p = 4) {
  Fit f;
  f.basic = makeTable("BASIC_INFO", {{"NAME", 83, {}}, {"VALUE", 73, {}}});
  f.prior = makeTable("PRIOR", {{"CLASS", 73, {}}, {"PRIOR", 100, {}}});
  std::vector<Col> c{{"CLASS", 73, {}}};
  std::vector<Col> m{{"NAME", 83, {}}};
  for (int j = 0; j < p; ++j) {
    c.push_back({"COEF_" + std::to_string(j), 100, {}});
    m.push_back({"F" + std::to_string(j), 100, {}});
  }
  c.push_back({"INTERCEPT", 100, {}});
  f.classifier = makeTable("CLASSIFIER", c);
  f.info = makeTable("PROJECTION_INFO", {{"NAME", 83, {}}, {"VAR", 100, {}}, {"PROP", 100, {}}, {"CUM", 100, {}}});
  f.model = makeTable("PROJECTION_MODEL", m);
  return f;
}

class LDAEntries : public ::testing::Test {
protected:
  void SetUp() override { zfnhost::fillZFNBase(&kib); }
  Fit fit(const TableHandle& params) {
    Fit f = emptyOutputs();
    auto data = fitData();
    kib.LDAFIT(data, params, f.basic, f.prior, f.classifier, f.info, f.model);
    return f;
  }
  CKIB kib;
};

// sklearn's class index of an integer label.
int skIndex(int label) {
  for (int k = 0; k < kLdaH; ++k)
    if (kLdaClasses[k] == label) return k;
  return -1;
}

}  // namespace

// The fit's progress traces, in the order of its steps.
TEST_F(LDAEntries, FitTracesItsSteps) {
  const std::string text = traceOf("ZFN_KIB_LDAFIT", 3, [&] {
    fit(makeParams({{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "CLASS"}, {"DO_PROJECTION", 1, {}, {}}}));
  });
  EXPECT_TRUE(inOrder(
      text,
      {"Write basic_info finished.", "Compute class means finished.", "Compute prior finished.",
       "Centering input_data and compute std finished.", "Normalizing input_data finished.",
       "SVD of normalized input_data finished.", "Compute within scaling finished.", "Compute classifier finished.",
       "Compute mean of all sample finished.", "Compute scaled centers finished.", "SVD of scaled centers finished.",
       "Compute projection info finished.", "Compute max_component finished.", "Compute projection matrix finished."}));
}

TEST_F(LDAEntries, FitClassifyProjectAgainstScikitLearn) {
  Fit f =
      fit(makeParams({{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "CLASS"}, {"DO_PROJECTION", 1, {}, {}}}));
  EXPECT_EQ(textAt(f.basic.get(), 0, 0), "CLASS_NUM");
  EXPECT_EQ(doubleAt(f.basic, 1, 0), 3);
  EXPECT_EQ(doubleAt(f.basic, 1, 1), kLdaN);
  EXPECT_EQ(doubleAt(f.basic, 1, 2), kLdaN);
  // class order by label text: 9, -1, 10
  const int order[] = {9, -1, 10};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(doubleAt(f.prior, 0, r), order[r]);
    EXPECT_EQ(doubleAt(f.classifier, 0, r), order[r]);
    EXPECT_NEAR(doubleAt(f.prior, 1, r), kLdaPriors[skIndex(order[r])], 1e-15);
  }
  // discriminant variances (scipy's generalised eigenvalues) and their proportions (scikit-learn)
  ASSERT_EQ(f.info->getColumn(0)->size64(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(textAt(f.info.get(), 0, i), "DISCRIMINANT_" + std::to_string(i + 1));
    EXPECT_NEAR(doubleAt(f.info, 1, i), kLdaScatterEigen[i], 1e-10 * kLdaScatterEigen[i]);
    EXPECT_NEAR(doubleAt(f.info, 2, i), kLdaVarianceRatio[i], 1e-10);
  }
  EXPECT_NEAR(doubleAt(f.info, 3, 1), 1.0, 1e-15);
  // the overall mean is the prior-weighted class means
  ASSERT_EQ(f.model->getColumn(0)->size64(), 3u);
  EXPECT_EQ(textAt(f.model.get(), 0, 2), "OVERALL_MEAN");
  for (int j = 0; j < 4; ++j) {
    double m = 0;
    for (int k = 0; k < kLdaH; ++k) m += kLdaPriors[k] * kLdaMeans[k * 4 + j];
    EXPECT_NEAR(doubleAt(f.model, j + 1, 2), m, 1e-12);
  }

  // projection: scikit-learn's transform up to the sign of each component
  auto query = queryData();
  auto projected = makeTable("RESULT", {{"ID", 73, {}}, {"D1", 100, {}}, {"D2", 100, {}}});
  kib.LDAPROJECT(query, f.model, makeParams({}), projected);
  ASSERT_EQ(projected->getColumn(0)->size64(), static_cast<std::uint64_t>(kLdaQ));
  for (int t = 0; t < 2; ++t) {
    const double sign = doubleAt(projected, t + 1, 0) * kLdaTransform[t] < 0 ? -1.0 : 1.0;
    for (int q = 0; q < kLdaQ; ++q) {
      EXPECT_EQ(doubleAt(projected, 0, q), q);
      EXPECT_NEAR(sign * doubleAt(projected, t + 1, q), kLdaTransform[q * 2 + t], 1e-10);
    }
  }

  // classification: the same classes; score differences are scikit-learn's decision differences
  auto best = makeTable("RESULT", {{"ID", 73, {}}, {"CLASS", 73, {}}, {"SCORE", 100, {}}});
  kib.LDACLASSIFY(query, f.prior, f.classifier, makeParams({}), best);
  auto all = makeTable("RESULT", {{"ID", 73, {}}, {"CLASS", 73, {}}, {"SCORE", 100, {}}});
  kib.LDACLASSIFY(query, f.prior, f.classifier, makeParams({{"VERBOSE_OUTPUT", 1, {}, {}}}), all);
  ASSERT_EQ(all->getColumn(0)->size64(), static_cast<std::uint64_t>(kLdaQ * 3));
  for (int q = 0; q < kLdaQ; ++q) {
    EXPECT_EQ(doubleAt(best, 1, q), kLdaPredict[q]) << "query " << q;
    const double ref = doubleAt(all, 2, q * 3);
    const double skRef = kLdaDecision[q * 3 + skIndex(order[0])];
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(doubleAt(all, 1, q * 3 + k), order[k]);
      EXPECT_NEAR(doubleAt(all, 2, q * 3 + k) - ref, kLdaDecision[q * 3 + skIndex(order[k])] - skRef, 1e-9);
    }
  }
  // the caller's DATA keeps its column order
  auto data = fitData();
  Fit g = emptyOutputs();
  kib.LDAFIT(data, makeParams({{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "CLASS"}}), g.basic, g.prior,
             g.classifier, g.info, g.model);
  EXPECT_EQ(std::string(data->getColumn(3)->getName().c_str()), "CLASS");
  EXPECT_EQ(data->getColumnCount(), 6u);
  EXPECT_EQ(g.info->getColumn(0)->size64(), 0u) << "no projection tables without DO_PROJECTION";
}

TEST_F(LDAEntries, RegularisationsAgreeWhereTheyShould) {
  const auto base = [](int type, double amount) {
    return makeParams({{"HAS_ID", 1, {}, {}},
                       {"DEPENDENT_VARIABLE", {}, {}, "CLASS"},
                       {"REGULARIZATION_TYPE", type, {}, {}},
                       {"REGULARIZATION_AMOUNT", {}, amount, {}}});
  };
  Fit plain = fit(base(0, 0.0)), pinv = fit(base(2, 0.0)), diag = fit(base(1, 0.0)), full = fit(base(0, 1.0));
  for (int r = 0; r < 3; ++r)
    for (int c = 1; c <= 5; ++c) {
      // full rank: the pseudo-inverse is the inverse
      EXPECT_NEAR(doubleAt(pinv.classifier, c, r), doubleAt(plain.classifier, c, r),
                  1e-9 * (1 + std::fabs(doubleAt(plain.classifier, c, r))));
      // shrinkage weight 1 leaves the standardised identity: the diagonal form
      EXPECT_NEAR(doubleAt(full.classifier, c, r), doubleAt(diag.classifier, c, r),
                  1e-9 * (1 + std::fabs(doubleAt(diag.classifier, c, r))));
    }
  // the diagonal form by hand: beta_kj = mu_kj / s_j^2, s_j^2 = n sigma_j^2 / (n - h) the pooled
  // within-class variance (sigma_j^2 the mean squared deviation), as type 0 divides by n - h
  std::vector<double> sigma2(4, 0.0);
  for (int i = 0; i < kLdaN; ++i)
    for (int j = 0; j < 4; ++j) {
      const double d = kLdaX[i * 4 + j] - kLdaMeans[skIndex(kLdaY[i]) * 4 + j];
      sigma2[static_cast<std::size_t>(j)] += d * d / kLdaN;
    }
  const int order[] = {9, -1, 10};
  const double pooled = (kLdaN - 3.0) / kLdaN;  // scikit-learn's diagonal divides by n
  for (int r = 0; r < 3; ++r) {
    for (int j = 0; j < 4; ++j) {
      const double want = pooled / sigma2[static_cast<std::size_t>(j)] * kLdaMeans[skIndex(order[r]) * 4 + j];
      EXPECT_NEAR(doubleAt(diag.classifier, j + 1, r), want, 1e-9 * (1 + std::fabs(want)));
      // scikit-learn over a variances-only covariance estimate: the same form over the divisor n
      const double sk = kLdaDiagCoef[skIndex(order[r]) * 4 + j];
      EXPECT_NEAR(doubleAt(diag.classifier, j + 1, r), pooled * sk, 1e-9 * (1 + std::fabs(sk)));
    }
    const double sk = kLdaDiagConstant[skIndex(order[r])];
    EXPECT_NEAR(doubleAt(diag.classifier, 5, r), pooled * sk, 1e-9 * (1 + std::fabs(sk)));
  }
  // shrinkage 0.5: half the standardised features' correlation, half the identity (numpy)
  Fit half = fit(base(0, 0.5));
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 4; ++j) {
      const double want = kLdaShrunkCoef[skIndex(order[r]) * 4 + j];
      EXPECT_NEAR(doubleAt(half.classifier, j + 1, r), want, 1e-9 * (1 + std::fabs(want)));
    }
}

// The fit runs on the calling thread and starts no job, also on a table
// tall enough for the data's decomposition to be reduced by blocked QR first
// (1200 rows: the fixture's 60 twenty times) and with four workers.
TEST_F(LDAEntries, TallFitStartsNoJobs) {
  std::vector<Col> cols{{"F0", 100, {}}, {"F1", 100, {}}, {"F2", 100, {}}, {"F3", 100, {}}, {"CLASS", 73, {}}};
  for (int i = 0; i < 20 * kLdaN; ++i) {
    for (int j = 0; j < 4; ++j) cols[static_cast<std::size_t>(j)].cells.push_back(kLdaX[(i % kLdaN) * 4 + j]);
    cols[4].cells.push_back(kLdaY[i % kLdaN]);
  }
  const TableHandle tall = makeTable("DATA", cols);
  zfnhost::test::setCoreHint(4);
  Fit f = emptyOutputs();
  const auto jobs = zfntest::jobsOf([&] {
    EXPECT_EQ(
        nonFatal([&] {
          kib.LDAFIT(tall, makeParams({{"DO_PROJECTION", 1, {}, {}}}), f.basic, f.prior, f.classifier, f.info, f.model);
        }),
        "<none>");
  });
  zfnhost::test::reloadEnvironment();
  EXPECT_TRUE(jobs.empty()) << jobs.size() << " jobs, the first " << jobs.front().method;
  EXPECT_EQ(f.classifier->size64(), 3u);
  EXPECT_EQ(f.model->size64(), 3u);  // two discriminants and the overall mean
}

// The fit's working data lives in "KIBLDAFITAllocator": 40 rows of 30
// features in 20 classes hold, while the data is decomposed, the rows and
// their standardised copy (2 x 40 x 30 doubles), the class means (20 x 30
// doubles), the per-class counts of non-null values (20 x 30 int32), the
// class sizes (20 int32), the spreads (30 doubles) and the class numbers
// (40 int32): 26880 bytes.
TEST_F(LDAEntries, FitWorksInItsAllocator) {
  constexpr int n = 40, p = 30, h = 20;
  std::vector<Col> cols;
  for (int j = 0; j < p; ++j) cols.push_back({"F" + std::to_string(j), 100, {}});
  cols.push_back({"CLASS", 73, {}});
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < p; ++j) cols[static_cast<std::size_t>(j)].cells.push_back(((i * 37 + j * 11) % 23) * 0.5 + j);
    cols[p].cells.push_back(i % h);
  }
  const TableHandle data = makeTable("DATA", cols);
  Fit f = emptyOutputs(p);
  const auto report = zfntest::allocatorReportOf([&] {
    EXPECT_EQ(nonFatal([&] { kib.LDAFIT(data, makeParams({}), f.basic, f.prior, f.classifier, f.info, f.model); }),
              "<none>");
  });
  std::uint64_t peak = 0;
  for (const auto& r : report)
    if (r.name == "KIBLDAFITAllocator") peak = std::max(peak, r.peakBytes);
  EXPECT_GE(peak, 2u * n * p * 8 + h * p * 8 + h * p * 4 + h * 4 + p * 8 + n * 4);
  EXPECT_EQ(f.classifier->size64(), static_cast<std::uint64_t>(h));
}

// Classification keeps the model's labels in "KIBLDACLASSIFYAllocator" too:
// 20 classes against one row of one feature hold the prior and classifier
// label texts and the matched labels (3 x 20 texts), the two class orders
// (2 x 20 positions), the priors (20 doubles), the coefficients (20 x 2
// doubles), the row (2 doubles, one ID) with its score per class (20
// doubles) and its output position.
TEST_F(LDAEntries, ClassifyWorksInItsAllocator) {
  constexpr int h = 20;
  Col priorLabels{"CLASS", 83, {}}, priors{"PRIOR", 100, {}}, labels{"CLASS", 83, {}}, coef{"C0", 100, {}},
      constant{"K", 100, {}};
  for (int k = 0; k < h; ++k) {
    priorLabels.cells.push_back("class " + std::to_string(h - k));
    priors.cells.push_back(1.0 / h);
    labels.cells.push_back("class " + std::to_string(k + 1));
    coef.cells.push_back(0.1 * k);
    constant.cells.push_back(-0.5 * k);
  }
  const TableHandle prior = makeTable("PRIOR", {priorLabels, priors});
  const TableHandle classifier = makeTable("CLASSIFIER", {labels, coef, constant});
  const TableHandle data = makeTable("DATA", {{"ID", 73, {1}}, {"X", 100, {2.0}}});
  auto res = makeTable("RESULT", {{"ID", 73, {}}, {"CLASS", 83, {}}, {"SCORE", 100, {}}});
  const auto report = zfntest::allocatorReportOf(
      [&] { EXPECT_EQ(nonFatal([&] { kib.LDACLASSIFY(data, prior, classifier, makeParams({}), res); }), "<none>"); });
  std::uint64_t peak = 0;
  for (const auto& r : report)
    if (r.name == "KIBLDACLASSIFYAllocator") peak = std::max(peak, r.peakBytes);
  EXPECT_GE(peak, 3u * h * sizeof(std::string) + 2u * h * sizeof(std::size_t) + h * 8u + h * 2u * 8u + 4u + 2u * 8u +
                      h * 8u + sizeof(std::size_t));
  EXPECT_EQ(res->getColumn(0)->size64(), 1u);
}
// The prior-sum warning: priors 0.5 and 0.4 warn (and are used as given),
// priors summing to one do not, and a model of no class has no prior to sum.
TEST_F(LDAEntries, ClassifyWarnsOnlyOfPriorsThatDoNotSumToOne) {
  const auto classifier =
      makeTable("CLASSIFIER", {{"CLASS", 83, {"a", "b"}}, {"C0", 100, {1.0, -1.0}}, {"K", 100, {0.0, 0.0}}});
  const auto data = makeTable("DATA", {{"ID", 73, {1}}, {"X", 100, {2.0}}});
  const std::string warning = "Warning: sum of prior is not equal to one!";
  struct Case {
    std::vector<Cell> priors;
    bool warns;
  };
  for (const Case& c : {Case{{0.5, 0.4}, true}, Case{{0.5, 0.5}, false}}) {
    auto res = makeTable("RESULT", {{"ID", 73, {}}, {"CLASS", 83, {}}, {"SCORE", 100, {}}});
    const auto prior = makeTable("PRIOR", {{"CLASS", 83, {"a", "b"}}, {"PRIOR", 100, c.priors}});
    const std::string text = traceOf("ZFN_KIB_LDACLASSIFY", 2, [&] {
      EXPECT_EQ(nonFatal([&] { kib.LDACLASSIFY(data, prior, classifier, makeParams({}), res); }), "<none>");
    });
    EXPECT_EQ(text.find(warning) != std::string::npos, c.warns) << text;
    // score of a: 1 * 2 + 0 + ln(prior of a), the prior as given
    EXPECT_NEAR(doubleAt(res, 2, 0), 2.0 + std::log(0.5), 1e-12);
  }
  auto res = makeTable("RESULT", {{"ID", 73, {}}, {"CLASS", 83, {}}, {"SCORE", 100, {}}});
  const std::string text = traceOf("ZFN_KIB_LDACLASSIFY", 2, [&] {
    nonFatal([&] {
      kib.LDACLASSIFY(data, makeTable("PRIOR", {{"CLASS", 83, {}}, {"PRIOR", 100, {}}}),
                      makeTable("CLASSIFIER", {{"CLASS", 83, {}}, {"C0", 100, {}}, {"K", 100, {}}}),
                      makeParams({{"VERBOSE_OUTPUT", 1, {}, {}}}), res);
    });
  });
  EXPECT_EQ(text.find(warning), std::string::npos) << text;
  EXPECT_EQ(res->getColumn(0)->size64(), 0u);
}

TEST_F(LDAEntries, ProjectionModelRowsAreTakenByName) {
  // 11 discriminants in scrambled order; discriminant i weighs feature 0 by i
  const int names[] = {10, 2, 11, 1, 5, 3, 4, 9, 6, 8, 7};
  Col name{"NAME", 83, {}}, w0{"F0", 100, {}}, w1{"F1", 100, {}};
  for (int i = 0; i < 11; ++i) {
    if (i == 4) {
      name.cells.push_back("OVERALL_MEAN");
      w0.cells.push_back(0.5);
      w1.cells.push_back(0.0);
    }
    name.cells.push_back("DISCRIMINANT_" + std::to_string(names[i]));
    w0.cells.push_back(static_cast<double>(names[i]));
    w1.cells.push_back(1.0);
  }
  auto model = makeTable("PROJECTION_MODEL", {name, w0, w1});
  auto data = makeTable("DATA", {{"ID", 73, {3, 1}}, {"A", 100, {1.5, 2.5}}, {"B", 100, {0.0, 1.0}}});
  std::vector<Col> out{{"ID", 73, {}}};
  for (int t = 1; t <= 11; ++t) out.push_back({"D" + std::to_string(t), 100, {}});
  auto res = makeTable("RESULT", out);
  kib.LDAPROJECT(data, model, makeParams({}), res);
  ASSERT_EQ(res->getColumn(0)->size64(), 2u);
  EXPECT_EQ(doubleAt(res, 0, 0), 1);
  for (int t = 1; t <= 11; ++t) {
    EXPECT_DOUBLE_EQ(doubleAt(res, t, 0), 2.0 * t + 1.0) << t;  // (2.5 - 0.5) t + 1 * 1
    EXPECT_DOUBLE_EQ(doubleAt(res, t, 1), 1.0 * t) << t;
  }
  // DISCRIMINANT_NUMBER 3 counts over MAX_COMPONENT; without the mean row the model is refused
  auto three = makeTable("RESULT", {{"ID", 73, {}}, {"D1", 100, {}}, {"D2", 100, {}}, {"D3", 100, {}}});
  kib.LDAPROJECT(data, model, makeParams({{"DISCRIMINANT_NUMBER", 3, {}, {}}, {"MAX_COMPONENT", 11, {}, {}}}), three);
  EXPECT_DOUBLE_EQ(doubleAt(three, 3, 1), 3.0);
  EXPECT_NE(nonFatal([&] {
              kib.LDAPROJECT(data, model, makeParams({{"MAX_COMPONENT", 12, {}, {}}}), res);
            }).find("73001043"),
            std::string::npos);
  auto noMean =
      makeTable("PROJECTION_MODEL",
                {{"NAME", 83, {"DISCRIMINANT_1", "DISCRIMINANT_2"}}, {"F0", 100, {1.0, 2.0}}, {"F1", 100, {1.0, 2.0}}});
  EXPECT_EQ(nonFatal([&] { kib.LDAPROJECT(data, noMean, makeParams({}), three); }),
            "KIB error[73001255]:Invalid model. Model format does not match specification.");
}

TEST_F(LDAEntries, Refusals) {
  Fit f = emptyOutputs();
  auto data = fitData();
  const auto fitErr = [&](const TableHandle& d, const TableHandle& p, Fit& o) {
    return nonFatal([&] { kib.LDAFIT(d, p, o.basic, o.prior, o.classifier, o.info, o.model); });
  };
  EXPECT_EQ(fitErr(data, makeParams({{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "ID"}}), f),
            "KIB error[73001268]:wrong: DEPENDENT_VARIABLE cannot be set to the ID column.");
  EXPECT_EQ(fitErr(data, makeParams({{"DEPENDENT_VARIABLE", {}, {}, "NOPE"}}), f),
            "KIB error[73001086]:Cannot find column with name NOPE.");
  Fit narrow = emptyOutputs(3);
  EXPECT_EQ(fitErr(data, makeParams({{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "CLASS"}}), narrow),
            "KIB error[73001267]:wrong: unexpected col number: 5, expected: 6\tCLASSIFIER");
  auto constant = makeTable(
      "DATA", {{"A", 100, {1.0, 2.0, 3.0, 4.0}}, {"B", 100, {1.0, 1.0, 2.0, 2.0}}, {"Y", 83, {"u", "u", "v", "v"}}});
  Fit two = emptyOutputs(2);
  two.prior = makeTable("PRIOR", {{"CLASS", 83, {}}, {"PRIOR", 100, {}}});
  EXPECT_EQ(fitErr(constant, makeParams({}), two),
            "KIB error[73001268]:wrong: feature is constant in each class, column name: B");
  EXPECT_NE(fitErr(data, makeParams({{"REGULARIZATION_TYPE", 3, {}, {}}}), f).find("73001043"), std::string::npos);

  // classification refusals
  auto query = queryData();
  auto res = makeTable("RESULT", {{"ID", 73, {}}, {"CLASS", 73, {}}, {"SCORE", 100, {}}});
  auto emptyPrior = makeTable("PRIOR", {{"CLASS", 73, {}}, {"PRIOR", 100, {}}});
  auto emptyClassifier = emptyOutputs().classifier;
  // no class: no best class to write, and one row per class writes none
  EXPECT_EQ(nonFatal([&] { kib.LDACLASSIFY(query, emptyPrior, emptyClassifier, makeParams({}), res); }),
            "KIB error[73001021]:Input table CLASSIFIER is empty");
  EXPECT_EQ(nonFatal([&] {
              kib.LDACLASSIFY(query, emptyPrior, emptyClassifier, makeParams({{"VERBOSE_OUTPUT", 1, {}, {}}}), res);
            }),
            "<none>");
  EXPECT_EQ(res->getColumn(0)->size64(), 0u);
  // the label types are compared before the missing classes are refused
  auto emptyTextPrior = makeTable("PRIOR", {{"CLASS", 83, {}}, {"PRIOR", 100, {}}});
  EXPECT_EQ(nonFatal([&] { kib.LDACLASSIFY(query, emptyTextPrior, emptyClassifier, makeParams({}), res); }),
            "KIB error[73001269]:wrong: inconsistent labels, type of labels in prior not equal to type of labels in "
            "classifier");
  auto prior = makeTable("PRIOR", {{"CLASS", 83, {"a", "b"}}, {"PRIOR", 100, {0.5, 0.5}}});
  auto classifier = makeTable("CLASSIFIER", {{"CLASS", 83, {"a", "x"}},
                                             {"C0", 100, {1.0, 2.0}},
                                             {"C1", 100, {1.0, 2.0}},
                                             {"C2", 100, {1.0, 2.0}},
                                             {"C3", 100, {1.0, 2.0}},
                                             {"K", 100, {0.0, 0.0}}});
  auto sres = makeTable("RESULT", {{"ID", 73, {}}, {"CLASS", 83, {}}, {"SCORE", 100, {}}});
  EXPECT_EQ(nonFatal([&] { kib.LDACLASSIFY(query, prior, classifier, makeParams({}), sres); }),
            "KIB error[73001269]:wrong: inconsistent labels, prior label \"b\" inconsistent with classifier labels");
  auto prior3 = makeTable("PRIOR", {{"CLASS", 83, {"a", "b", "c"}}, {"PRIOR", 100, {0.2, 0.3, 0.5}}});
  EXPECT_EQ(nonFatal([&] { kib.LDACLASSIFY(query, prior3, classifier, makeParams({}), sres); }),
            "KIB error[73001269]:wrong: inconsistent labels, number of labels in prior: 3 not equal to number of "
            "labels in classifier: 2");
  EXPECT_EQ(sres->getColumn(0)->size64(), 0u);
}

}  // namespace discriminant_test
