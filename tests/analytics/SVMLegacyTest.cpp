// The older SVM interface: SVMTRAIN / SVMTRAIN__OVERLOAD_2_3 write MODEL1
// (scaling block, settings, intercepts, labels, counts), MODEL2 (raw
// support vectors) and MODEL3 (categorical coding); SVMPREDICT /
// SVMPREDICT__OVERLOAD_5_1 score with them like scikit-learn's SVC
// (SVMFixtures.inc) and like the current interface; the fixed-grid
// selection and PSME's evaluation rows; the cycle sort and the refusals of
// malformed model tables; the caller's tables stay as passed.
#include "Utilities/EigenCommon/EigenCommon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"
#include <ZFN/ZFNBase.h>

namespace svm_legacy_test {

#include "SVMFixtures.inc"

using namespace kibtest;

namespace {

constexpr int kN = 24;

TableHandle data(bool withLabel = true, bool withText = false) {
  Col id{"ID", 73, {}}, y{"Y", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 100, {}}, t{"SOIL", 83, {}};
  const char* soils[] = {"clay", "loam", "sand"};
  for (int r = 0; r < kN; ++r) {
    id.cells.push_back(r);
    y.cells.push_back(kSvcY[r]);
    x1.cells.push_back(kSvcX[r * 2]);
    x2.cells.push_back(kSvcX[r * 2 + 1]);
    t.cells.push_back(soils[(r * 5) % 3]);
  }
  std::vector<Col> cols{id};
  if (withLabel) cols.push_back(y);
  cols.push_back(x1);
  cols.push_back(x2);
  if (withText) cols.push_back(t);
  return makeTable("DATA", cols);
}

struct Models {
  TableHandle m1 = makeTable("MODEL1", {{"ID", 73, {}}, {"VALUE", 100, {}}});
  TableHandle m2;
  TableHandle m3 = makeTable("MODEL3", {{"ID", 73, {}}, {"VALUE", 83, {}}, {"POSITION", 73, {}}});
  explicit Models(bool withText = false) {
    std::vector<Col> cols{{"ID", 73, {}}, {"ALPHA", 100, {}}, {"X1", 100, {}}, {"X2", 100, {}}};
    if (withText) cols.push_back({"SOIL", 83, {}});
    m2 = makeTable("MODEL2", cols);
  }
};

std::vector<ParamRow> rbf(std::vector<ParamRow> extra = {}) {
  std::vector<ParamRow> rows = {{"TYPE", 1, {}, {}},    {"KERNEL_TYPE", 2, {}, {}},  {"RBF_GAMMA", {}, 0.7, {}},
                                {"SVM_C", {}, 5.0, {}}, {"ERROR_TOL", {}, 1e-6, {}}, {"SCALE_INFO", 0, {}, {}}};
  rows.insert(rows.end(), extra.begin(), extra.end());
  return rows;
}

TableHandle result() { return makeTable("RESULT", {{"ID", 73, {}}, {"PREDICT", 100, {}}}); }

int sklearnVote(int row) {
  int votes[3] = {0, 0, 0};
  int p = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j, ++p) ++votes[kSvcRbfDecision[row * 3 + p] > 0 ? i : j];
  int best = 0;
  for (int c = 1; c < 3; ++c)
    if (votes[c] > votes[best]) best = c;
  return best;
}

}  // namespace

TEST(SVMLegacy, TrainsAndPredictsLikeScikitLearn) {
  CKIB kib;
  Models m;
  auto d = data();
  auto p = makeParams(rbf());
  ASSERT_EQ(nonFatal([&] { kib.SVMTRAIN(d, p, m.m1, m.m2); }), "<none>");
  // MODEL1: (1, 0) no scaling, type 0, kernel 2, gamma, k = 3, 3 intercepts,
  // 3 labels, 3 counts.
  ASSERT_EQ(14u, m.m1->size64());
  EXPECT_EQ(0.0, doubleAt(m.m1, 1, 0));
  EXPECT_EQ(0.0, doubleAt(m.m1, 1, 1));
  EXPECT_EQ(2.0, doubleAt(m.m1, 1, 2));
  EXPECT_EQ(0.7, doubleAt(m.m1, 1, 3));
  EXPECT_EQ(3.0, doubleAt(m.m1, 1, 4));
  for (int q = 0; q < 3; ++q) EXPECT_NEAR(kSvcRbfRho[q], doubleAt(m.m1, 1, 5 + q), 1e-4);
  for (int q = 0; q < 3; ++q) EXPECT_EQ(static_cast<double>(kSvcRbfSvNumber[q]), doubleAt(m.m1, 1, 11 + q));
  EXPECT_EQ(2 * std::size(kSvcRbfSupport), m.m2->size64());
  auto score = data(false);
  auto none = makeParams({});
  auto res = result();
  ASSERT_EQ(nonFatal([&] { kib.SVMPREDICT(score, none, m.m1, m.m2, res); }), "<none>");
  for (int r = 0; r < kN; ++r) EXPECT_EQ(static_cast<double>(sklearnVote(r)), doubleAt(res, 1, r)) << r;
  // Vote shares with three result columns; rows of shuffled ids read the same.
  auto shares = makeTable("RESULT", {{"ID", 73, {}}, {"LABEL", 100, {}}, {"SHARE", 100, {}}});
  ASSERT_EQ(nonFatal([&] { kib.SVMPREDICT(score, none, m.m1, m.m2, shares); }), "<none>");
  ASSERT_EQ(static_cast<std::uint64_t>(3 * kN), shares->size64());
  EXPECT_NEAR(1.0, doubleAt(shares, 2, 0) + doubleAt(shares, 2, 1) + doubleAt(shares, 2, 2), 1e-12);
  Col ids{"ID", 73, {}}, values{"VALUE", 100, {}};
  const std::uint64_t n1 = m.m1->size64();
  for (std::uint64_t r = 0; r < n1; ++r) {
    const std::uint64_t from = n1 - 1 - r;
    ids.cells.push_back(static_cast<int>(from + 1));
    values.cells.push_back(doubleAt(m.m1, 1, from));
  }
  auto reversed = makeTable("MODEL1", {ids, values});
  auto res2 = result();
  ASSERT_EQ(nonFatal([&] { kib.SVMPREDICT(score, none, reversed, m.m2, res2); }), "<none>");
  for (int r = 0; r < kN; ++r) EXPECT_EQ(doubleAt(res, 1, r), doubleAt(res2, 1, r));
  EXPECT_EQ(static_cast<int>(n1), static_cast<int>(std::lround(doubleAt(reversed, 0, 0))));  // the caller's copy
}

TEST(SVMLegacy, CategoriesScalingAndTablesAsPassed) {
  CKIB kib;
  Models m(true);
  auto d = data(true, true);
  auto p = makeParams({{"TYPE", 1, {}, {}},
                       {"RBF_GAMMA", {}, 0.5, {}},
                       {"SVM_C", {}, 5.0, {}},
                       {"SCALE_INFO", 1, {}, {}},
                       {"CATEGORY_WEIGHT", {}, 0.5, {}}});
  ASSERT_EQ(nonFatal([&] { kib.SVMTRAIN__OVERLOAD_2_3(d, p, m.m1, m.m2, m.m3); }), "<none>");
  EXPECT_EQ(5u, d->getColumnCount());
  EXPECT_EQ("SOIL", std::string(d->getColumn(4)->getName()));
  // MODEL3: clay, loam, sand, "segment", the weight row with position 4.
  ASSERT_EQ(5u, m.m3->size64());
  EXPECT_EQ("clay", textAt(m.m3.get(), 1, 0));
  EXPECT_EQ("segment", textAt(m.m3.get(), 1, 3));
  EXPECT_EQ("0.5", textAt(m.m3.get(), 1, 4));
  EXPECT_EQ(4, std::stoi(textAt(m.m3.get(), 2, 4)));
  // Scaling block of kind 1: (1, 1), (2, 2 features), then 2 pairs.
  EXPECT_EQ(1.0, doubleAt(m.m1, 1, 0));
  EXPECT_EQ(5.0, doubleAt(m.m1, 1, 1));  // X1, X2 and the three one-hot columns
  auto score = data(false, true);
  auto none = makeParams({});
  auto res = result();
  ASSERT_EQ(nonFatal([&] { kib.SVMPREDICT__OVERLOAD_5_1(score, none, m.m1, m.m2, m.m3, res); }), "<none>");
  EXPECT_EQ(4u, score->getColumnCount());
  EXPECT_EQ(5u, m.m2->getColumnCount());
  int right = 0;
  for (int r = 0; r < kN; ++r) right += doubleAt(res, 1, r) == kSvcY[r] ? 1 : 0;
  EXPECT_GE(right, 16);
  // Regression and ranking train and score too.
  Models reg;
  auto rp = makeParams({{"TYPE", 2, {}, {}}, {"KERNEL_TYPE", 0, {}, {}}});
  ASSERT_EQ(nonFatal([&] { kib.SVMTRAIN(data(), rp, reg.m1, reg.m2); }), "<none>");
  auto rres = result();
  ASSERT_EQ(nonFatal([&] { kib.SVMPREDICT(data(false), none, reg.m1, reg.m2, rres); }), "<none>");
  EXPECT_EQ(static_cast<std::uint64_t>(kN), rres->size64());
}

// A ranking table of the ID, the label and the query id holds no attribute
// column: the training ends without error and without output.
TEST(SVMLegacy, RankingWithoutAttributesWritesNothing) {
  CKIB kib;
  Models m;
  auto d = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4}}, {"LABEL", 73, {1, 2, 1, 2}}, {"QID", 73, {7, 7, 8, 8}}});
  auto p = makeParams({{"TYPE", 3, {}, {}}});
  EXPECT_EQ(nonFatal([&] { kib.SVMTRAIN(d, p, m.m1, m.m2); }), "<none>");
  EXPECT_EQ(m.m1->size64(), 0u);
  EXPECT_EQ(m.m2->size64(), 0u);
}

TEST(SVMLegacy, SelectionEvaluationAndRefusals) {
  CKIB kib;
  auto sel = makeTable("SEL", {{"ID", 73, {}}, {"NAME", 83, {}}, {"VALUE", 83, {}}});
  auto names = makeTable("FUNCTION", {{"ID", 73, {1}}, {"NAME", 83, {"SVMTRAIN"}}});
  // The grid selection with NR_FOLD = rows (leave-one-out, whatever the
  // split's seed): the RBF pair whose mean fold accuracy scikit-learn's
  // leave-one-out scores put first (SVMFixtures.py: SVM_C 0.5, RBF_GAMMA
  // 0.05), and the model trained is the one of that pair.
  Models m;
  const std::vector<ParamRow> selecting = {
      {"TYPE", 1, {}, {}},       {"KERNEL_TYPE", 2, {}, {}},      {"ERROR_TOL", {}, 1e-6, {}},
      {"SCALE_INFO", 0, {}, {}}, {"CROSS_VALIDATION", 1, {}, {}}, {"NR_FOLD", kN, {}, {}}};
  auto p = makeParams(selecting);
  ASSERT_EQ(nonFatal([&] { kib.SVMTRAIN(data(), p, m.m1, m.m2); }), "<none>");
  EXPECT_EQ(selecting.size(), p->size64());  // PARAMETERS as passed
  Models direct;
  auto dp = makeParams({{"TYPE", 1, {}, {}},
                        {"KERNEL_TYPE", 2, {}, {}},
                        {"RBF_GAMMA", {}, kSvcLooRbfBest[1], {}},
                        {"SVM_C", {}, kSvcLooRbfBest[0], {}},
                        {"ERROR_TOL", {}, 1e-6, {}},
                        {"SCALE_INFO", 0, {}, {}}});
  ASSERT_EQ(nonFatal([&] { kib.SVMTRAIN(data(), dp, direct.m1, direct.m2); }), "<none>");
  EXPECT_EQ(kSvcLooRbfBest[1], doubleAt(m.m1, 1, 3));  // the gamma row of MODEL1
  ASSERT_EQ(direct.m1->size64(), m.m1->size64());
  for (std::uint64_t r = 0; r < m.m1->size64(); ++r) EXPECT_EQ(doubleAt(direct.m1, 1, r), doubleAt(m.m1, 1, r)) << r;
  ASSERT_EQ(direct.m2->size64(), m.m2->size64());
  for (std::uint64_t r = 0; r < m.m2->size64(); ++r) EXPECT_EQ(doubleAt(direct.m2, 1, r), doubleAt(m.m2, 1, r)) << r;
  // Through PSME the chosen values are the selection rows, as texts.
  Models viaPsme;
  auto noEval = makeTable("EVAL", {{"ID", 73, {}}, {"NAME", 83, {}}, {"VALUE", 83, {}}});
  auto sp = makeParams(selecting);
  ASSERT_EQ(nonFatal([&] { kib.PSME__OVERLOAD_3_4(names, data(), sp, noEval, sel, viaPsme.m1, viaPsme.m2); }),
            "<none>");
  const struct {
    int id;
    const char* name;
    const char* value;
  } rbfRows[] = {{0, "SVM_C", "0.5"}, {1, "RBF_GAMMA", "0.05"}};
  ASSERT_EQ(std::size(rbfRows), sel->size64());
  for (const auto& e : rbfRows) {
    EXPECT_EQ(std::to_string(e.id), textAt(sel.get(), 0, static_cast<std::uint64_t>(e.id)));
    EXPECT_EQ(e.name, textAt(sel.get(), 1, static_cast<std::uint64_t>(e.id)));
    EXPECT_EQ(e.value, textAt(sel.get(), 2, static_cast<std::uint64_t>(e.id)));
  }
  // A linear kernel on two classes 40 apart: every candidate classifies every
  // held-out row (SVMFixtures.py), so all tie and the first SVM_C, 2^-5,
  // stays; no RBF_GAMMA row.
  Col sid{"ID", 73, {}}, sy{"Y", 73, {}}, sx1{"X1", 100, {}}, sx2{"X2", 100, {}};
  for (int r = 0; r < static_cast<int>(std::size(kSepY)); ++r) {
    sid.cells.push_back(r);
    sy.cells.push_back(kSepY[r]);
    sx1.cells.push_back(kSepX[2 * r]);
    sx2.cells.push_back(kSepX[2 * r + 1]);
  }
  auto linearSel = makeTable("SEL", {{"ID", 73, {}}, {"NAME", 83, {}}, {"VALUE", 83, {}}});
  auto lp = makeParams({{"TYPE", 1, {}, {}},
                        {"KERNEL_TYPE", 0, {}, {}},
                        {"SCALE_INFO", 0, {}, {}},
                        {"CROSS_VALIDATION", 1, {}, {}},
                        {"NR_FOLD", static_cast<int>(std::size(kSepY)), {}, {}}});
  Models linear;
  auto lEval = makeTable("EVAL", {{"ID", 73, {}}, {"NAME", 83, {}}, {"VALUE", 83, {}}});
  ASSERT_EQ(nonFatal([&] {
              kib.PSME__OVERLOAD_3_4(names, makeTable("DATA", {sid, sy, sx1, sx2}), lp, lEval, linearSel, linear.m1,
                                     linear.m2);
            }),
            "<none>");
  ASSERT_EQ(1u, linearSel->size64());
  EXPECT_EQ("SVM_C", textAt(linearSel.get(), 1, 0));
  EXPECT_EQ(kSepLooLinearBestC[0], std::stod(textAt(linearSel.get(), 2, 0)));
  EXPECT_EQ("0.03125", textAt(linearSel.get(), 2, 0));

  // PSME with seven tables runs the older trainer with evaluation on.
  sel = makeTable("SEL", {{"ID", 73, {}}, {"NAME", 83, {}}, {"VALUE", 83, {}}});
  auto eval = makeTable("EVAL", {{"ID", 73, {}}, {"NAME", 83, {}}, {"VALUE", 83, {}}});
  Models pm;
  auto pp = makeParams({{"TYPE", 1, {}, {}}, {"KERNEL_TYPE", 0, {}, {}}, {"EVALUATION_SEED", 2, {}, {}}});
  ASSERT_EQ(nonFatal([&] { kib.PSME__OVERLOAD_3_4(names, data(), pp, eval, sel, pm.m1, pm.m2); }), "<none>");
  ASSERT_GE(eval->size64(), 3u);
  EXPECT_EQ("ACCURACY", textAt(eval.get(), 1, 0));
  EXPECT_EQ("F1_SCORE", textAt(eval.get(), 1, 1));
  EXPECT_EQ("CONFUSIONMATRIX", textAt(eval.get(), 1, 2));
  EXPECT_GT(std::stod(textAt(eval.get(), 2, 0)), 0.5);

  // Malformed model tables are errors, never a crash or a silent success.
  auto none = makeParams({});
  Models lm;  // a linear model with the default scaling block
  auto lmp = makeParams({{"TYPE", 1, {}, {}}, {"KERNEL_TYPE", 0, {}, {}}});
  ASSERT_EQ(nonFatal([&] { kib.SVMTRAIN(data(), lmp, lm.m1, lm.m2); }), "<none>");
  const auto predictWith = [&](const TableHandle& m1, const TableHandle& m2) {
    auto r = result();
    return nonFatal([&] { kib.SVMPREDICT(data(false), none, m1, m2, r); });
  };
  Col ids{"ID", 73, {}}, values{"VALUE", 100, {}};
  for (std::uint64_t r = 0; r < lm.m1->size64(); ++r) {
    ids.cells.push_back(static_cast<int>(r + 1));
    values.cells.push_back(doubleAt(lm.m1, 1, r));
  }
  Col dup = ids;
  dup.cells[1] = 1;
  EXPECT_NE(predictWith(makeTable("MODEL1", {dup, values}), lm.m2).find("occurs twice"), std::string::npos);
  Col one = values;
  one.cells[8] = 1.0;  // class count 1 (rows 0-5 the scaling block, 6 type, 7 kernel, 8 class count)
  EXPECT_NE(predictWith(makeTable("MODEL1", {ids, one}), lm.m2).find("class count"), std::string::npos);
  Col shortIds{"ID", 73, {1, 2, 3}}, shortValues{"VALUE", 100, {0.0, 0.0, 0.0}};
  EXPECT_NE(predictWith(makeTable("MODEL1", {shortIds, shortValues}), lm.m2), "<none>");
  // MODEL3 whose last attribute has no weight row.
  Models cm(true);
  auto cp = makeParams(rbf());
  ASSERT_EQ(nonFatal([&] { kib.SVMTRAIN__OVERLOAD_2_3(data(true, true), cp, cm.m1, cm.m2, cm.m3); }), "<none>");
  auto cut = makeTable("MODEL3", {{"ID", 73, {1, 2}}, {"VALUE", 83, {"clay", "loam"}}, {"POSITION", 73, {1, 2}}});
  auto r3 = result();
  EXPECT_NE(nonFatal([&] {
              kib.SVMPREDICT__OVERLOAD_5_1(data(false, true), none, cm.m1, cm.m2, cut, r3);
            }).find("weight row"),
            std::string::npos);
  // Empty DATA ends the call with nothing written, before any parameter is
  // read; then the refusals: a double CATEGORY_COL.
  auto empty = makeTable("DATA", {{"ID", 73, {}}, {"Y", 73, {}}, {"X1", 100, {}}});
  Models e;
  auto bad = makeParams({{"TYPE", 9, {}, {}}});
  EXPECT_EQ(nonFatal([&] { kib.SVMTRAIN(empty, bad, e.m1, e.m2); }), "<none>");
  EXPECT_EQ(e.m1->size64(), 0u);
  EXPECT_EQ(e.m2->size64(), 0u);
  auto cc = makeParams({{"TYPE", 1, {}, {}}, {"CATEGORY_COL", 2, {}, {}}});
  EXPECT_NE(nonFatal([&] { kib.SVMTRAIN(data(), cc, e.m1, e.m2); }).find("cannot be handled as category"),
            std::string::npos);
}

}  // namespace svm_legacy_test

namespace svm_legacy_test {

// The predictor's model record comes from the call's allocator; when it
// cannot be made the call ends with the internal error of the predictor.
TEST(SVMLegacy, PredictorRecordFailureIsAnInternalError) {
  CKIB kib;
  Models m;
  auto d = data();
  auto p = makeParams(rbf());
  ASSERT_EQ(nonFatal([&] { kib.SVMTRAIN(d, p, m.m1, m.m2); }), "<none>");
  auto score = data(false);
  auto none = makeParams({});
  qtk::allocator& library = ZFN_KIB::getGlobalKIBAllocator();
  const std::uint64_t before = library.limit();
  std::vector<std::string> messages;
  bool succeeded = false;
  for (std::uint64_t extra = 16; extra < (1u << 20) && !succeeded; extra += 16) {  // 0 would lift the limit
    auto res = result();
    library.set_limit(library.bytes_in_use() + extra);
    const std::string message = nonFatal([&] { kib.SVMPREDICT(score, none, m.m1, m.m2, res); });
    library.set_limit(before);
    succeeded = message == "<none>";
    if (!succeeded) messages.push_back(message);
  }
  EXPECT_TRUE(succeeded);
  bool predictor = false;
  for (const std::string& message : messages) {
    EXPECT_EQ(message.find("<other>"), std::string::npos);
    if (message.find("Predictor initialization failed. Check trace for details.") != std::string::npos)
      predictor = true;
  }
  EXPECT_TRUE(predictor) << messages.size() << " failed runs, last: " << (messages.empty() ? "" : messages.back());
}

}  // namespace svm_legacy_test

namespace svm_legacy_test {

// The trainer is made before the selection runs: under the smallest memory
// limit at which a call without selection fails making its trainer's
// records, a call with selection fails there too (not inside a fold).
TEST(SVMLegacy, TrainerIsMadeBeforeTheSelection) {
  CKIB kib;
  qtk::allocator& library = ZFN_KIB::getGlobalKIBAllocator();
  const std::uint64_t before = library.limit();
  const auto attempt = [&](bool select, std::uint64_t extra) {
    Models m;
    auto d = data();
    auto p = makeParams(select ? rbf({{"CROSS_VALIDATION", 1, {}, {}}, {"NR_FOLD", 2, {}, {}}}) : rbf());
    library.set_limit(library.bytes_in_use() + extra);
    const std::string message = nonFatal([&] { kib.SVMTRAIN(d, p, m.m1, m.m2); });
    library.set_limit(before);
    return message;
  };
  ASSERT_EQ(attempt(true, 1u << 30), "<none>");
  std::uint64_t limit = 0;
  for (std::uint64_t extra = 16; extra < (1u << 20) && limit == 0; extra += 16) {  // 0 would lift the limit
    const std::string message = attempt(false, extra);
    ASSERT_NE(message, "<none>") << "no limit failed the trainer";
    if (message.find("Model or Parameter in training") != std::string::npos) limit = extra;
  }
  ASSERT_NE(limit, 0u);
  const std::string selecting = attempt(true, limit);
  EXPECT_NE(selecting.find("Model or Parameter in training"), std::string::npos) << selecting;
}

}  // namespace svm_legacy_test
