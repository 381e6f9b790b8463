// Parameter search: value texts, search settings, resampling streams,
// candidates and selectors, measures, guards, the search core with a mock
// trainer, and the result tables.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <KoltCommonObjects/ColumnBase.h>
#include <ZFN/ZFNProgressIndicator.h>
#include <zfnhost/TestHooks.h>

#include "ErrorOf.h"
#include "services/DataTableView.h"
#include "ServiceTestTables.h"
#include "Utilities/CrossValidation/CVCore.h"
#include "Utilities/EvaluationMeasures/AucCalculator.h"
#include "Utilities/CrossValidation/ParameterSearch.h"
#include "services/kibDefines.h"

namespace cv_search_test {

using namespace kibtest;
using namespace ZFN_KIB::CV;

namespace {
// Codes that errorOf() results are compared with. In these tests kInvalidValue answers malformed
// value texts, kInvalidParameter a setting that cannot be resolved, kInternal bad candidate ranges
// and misuse of a search, and kCancel a cancelled run.
constexpr int kInvalidValue = 73001004, kInvalidParameter = 73001013, kInternal = 73001060, kCancel = 73001065;

// The allocator the searches and candidates of these tests work in.
qtk::allocator& root() { return qtk::allocator::adaptor_allocator(); }

// Returns just the text and drops the result of get(), so a caller that must tell a null cell from
// a filled one has to call get() itself, as WritersToTables does.
std::string text(const KoltCommonObjects::InternalTableBase* t, std::size_t col, std::uint64_t row) {
  std::string s;
  t->getColumn(col)->get(row, s);
  return s;
}

// The writers' output is read back by position: column 0 is the name, column 1 the value. Keep
// this order, or the assertions that use text() and getColumn() look at the wrong cells.
TableHandle statsTable() { return makeTable("STATISTICS", {Col{"STAT_NAME", 83, {}}, Col{"STAT_VALUE", 83, {}}}); }
}  // namespace

// ---- value texts ----------------------------------------------------------------

TEST(CVValueText, Ranges) {
  // The text order is min, step, max, while the CandidateContinuousParameter constructor takes
  // min, max, step. Mixing the two up compiles without complaint, because the three share one
  // type.
  auto r = extractRange<double>(" [0.01, 0.01, 0.1] ");
  EXPECT_DOUBLE_EQ(r.min, 0.01);
  EXPECT_DOUBLE_EQ(r.step, 0.01);
  EXPECT_DOUBLE_EQ(r.max, 0.1);
  EXPECT_TRUE(r.hasStep);
  // An empty middle field means that no step was given. The ends are still read and hasStep tells
  // the caller, so a missing step is not confused with a step of zero, which is refused below.
  auto n = extractRange<int>("[1,,10]");
  EXPECT_EQ(n.min, 1);
  EXPECT_EQ(n.max, 10);
  EXPECT_FALSE(n.hasStep);
  // In order: too few fields, too many fields, min above max, a zero step, no brackets, an
  // unclosed bracket, a backslash, and a missing lower end. Just the middle field may be left
  // empty.
  for (const char* bad : {"[1,5]", "[1,1,5,6]", "[5,,1]", "[1,0,5]", "1,1,5", "[", "[1,\\1,5]", "[,1,5]"})
    EXPECT_EQ(errorOf([&] { extractRange<int>(bad); }), kInvalidValue) << bad;
  // The message has to quote the text it refuses, so that the user can find the wrong row.
  EXPECT_NE(textOf([] { extractRange<int>("[5,,1]"); }).find("[5,,1]"), std::string::npos);
}

TEST(CVValueText, NumericLists) {
  // Order and duplicates are kept: the list is a sequence of candidates, not a set, so {1, 2, 2}
  // stays three values.
  EXPECT_EQ(extractValues<int>("{1, 2, 2}"), (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(extractValues<int>("{+7,-3}"), (std::vector<int>{7, -3}));
  // An int list takes plain signed digits. 2147483648 is one above the largest 32-bit int and must
  // be refused rather than wrapped, and 1e3 is refused although its value is whole. The double
  // list below does accept an exponent.
  for (const char* bad : {"{}", "{ }", "{1,}", "{,1}", "{1,,2}", "{1.5}", "{2147483648}", "{1e3}", "{1\\,2}"})
    EXPECT_EQ(errorOf([&] { extractValues<int>(bad); }), kInvalidValue) << bad;
  EXPECT_EQ(extractValues<double>("{0.5, 1e-3}"), (std::vector<double>{0.5, 1e-3}));
}

TEST(CVValueText, StringLists) {
  // The backslash escapes the quote that would otherwise end the item, and is itself removed from
  // the value.
  EXPECT_EQ(extractValues<std::string>("{'gini', 'entropy', 'it\\'s'}"),
            (std::vector<std::string>{"gini", "entropy", "it's"}));
  // A quoted empty text is one value, so the result has size 1. A list without any item, "{}", is
  // an error instead.
  EXPECT_EQ(extractValues<std::string>("{''}"), (std::vector<std::string>{""}));
  // A comma inside quotes belongs to the value, so the list cannot simply be cut at its commas.
  EXPECT_EQ(extractValues<std::string>("{'a,b'}"), (std::vector<std::string>{"a,b"}));
  // Double quotes delimit as well, and a single quote inside them needs no escape.
  EXPECT_EQ(extractValues<std::string>("{\"x'y\"}"), (std::vector<std::string>{"x'y"}));
  // An unquoted item, an unclosed quote, a quote in the middle of an item, a brace swallowed by an
  // open quote, and an empty list.
  for (const char* bad : {"{a}", "{'a}", "{'a'b'}", "{'a}'", "{}"})
    EXPECT_EQ(errorOf([&] { extractValues<std::string>(bad); }), kInvalidValue) << bad;
}

// ---- settings ----------------------------------------------------------------

TEST(CVSettings, ReadsTheSearchRows) {
  {
    // Without a RESAMPLING_METHOD row no search is asked for: the method stays 0 and the unknown
    // metric name is not even checked.
    auto p = makeParams({{"EVALUATION_METRIC", {}, {}, "bogus"}});
    EXPECT_EQ(getParameters(p.get(), nullptr).resamplingMethod, 0u);
  }
  {
    auto p = makeParams({{"RESAMPLING_METHOD", {}, {}, "stratified_cv"},
                         {"FOLD_NUM", 4, {}, {}},
                         {"EVALUATION_METRIC", {}, {}, "AUC_1VsRest"},
                         {"PARAM_SEARCH_STRATEGY", {}, {}, "random"},
                         {"RANDOM_SEARCH_TIMES", 7, {}, {}},
                         {"SEED", -5, {}, {}},
                         {"TIMEOUT", 30, {}, {}}});
    // "stratified_cv" sets two fields, method 1 and the stratified flag. No repeat count is given,
    // so it falls back to 1, and the negative seed must keep its sign.
    const SearchSettings s = getParameters(p.get(), nullptr);
    EXPECT_EQ(s.resamplingMethod, 1u);
    EXPECT_TRUE(s.stratified);
    EXPECT_EQ(s.foldNum, 4u);
    EXPECT_EQ(s.repeatTimes, 1u);
    EXPECT_EQ(s.evaluationMetric, METRIC_AUC_1VSREST);
    EXPECT_EQ(s.searchStrategy, 2u);
    EXPECT_EQ(s.randomSearchTimes, 7u);
    EXPECT_EQ(s.seed, -5);
    EXPECT_EQ(s.timeout, 30);
  }
  {
    // bootstrap never reads FOLD_NUM
    auto p = makeParams(
        {{"RESAMPLING_METHOD", {}, {}, "bootstrap"}, {"FOLD_NUM", 0, {}, {}}, {"EVALUATION_METRIC", {}, {}, "RMSE"}});
    // The rows left out take their defaults: strategy 0, no timeout and seed 0. The fold count of
    // 0 causes no error here, while the fold count of 1 under "cv" further down does.
    const SearchSettings s = getParameters(p.get(), nullptr);
    EXPECT_EQ(s.resamplingMethod, 2u);
    EXPECT_EQ(s.searchStrategy, 0u);
    EXPECT_EQ(s.timeout, 0);
    EXPECT_EQ(s.seed, 0);
  }
  {
    // Leave-one-out needs one fold per row, so the fold count comes from the data: three rows give
    // foldNum 3.
    auto data = makeTable("D", {Col{"X", 100, {1.0, 2.0, 3.0}}});
    ZFN_KIB::Utility::DataTableAdaptView v(data.get());
    auto p = makeParams({{"RESAMPLING_METHOD", {}, {}, "loocv"}, {"EVALUATION_METRIC", {}, {}, "NLL"}});
    const SearchSettings s = getParameters(p.get(), &v);
    EXPECT_EQ(s.foldNum, 3u);
    EXPECT_FALSE(s.stratified);
    // With no view there is no row count to derive the folds from, so the same settings that
    // worked above are refused.
    EXPECT_EQ(errorOf([&] { getParameters(p.get(), nullptr); }), kInvalidParameter);
  }
  // The names are case sensitive: "cv" and "AUC" are accepted elsewhere in this test, "CV" and
  // "auc" are not. The rows before the wrong one are valid, so the expected message can come from
  // just the check that is meant.
  const std::vector<std::pair<std::vector<ParamRow>, std::string>> bad = {
      {{{"RESAMPLING_METHOD", {}, {}, "CV"}, {"EVALUATION_METRIC", {}, {}, "RMSE"}}, "RESAMPLING_METHOD is invalid"},
      {{{"RESAMPLING_METHOD", {}, {}, "bootstrap"}, {"EVALUATION_METRIC", {}, {}, "auc"}},
       "EVALUATION_METRIC is invalid"},
      {{{"RESAMPLING_METHOD", {}, {}, "bootstrap"},
        {"EVALUATION_METRIC", {}, {}, "AUC"},
        {"PARAM_SEARCH_STRATEGY", {}, {}, "Grid"}},
       "PARAM_SEARCH_STRATEGY is invalid"},
  };
  for (const auto& [rows, msg] : bad) {
    auto p = makeParams(rows);
    EXPECT_NE(textOf([&] { getParameters(p.get(), nullptr); }).find(msg), std::string::npos) << msg;
  }
  auto lowFolds =
      makeParams({{"RESAMPLING_METHOD", {}, {}, "cv"}, {"FOLD_NUM", 1, {}, {}}, {"EVALUATION_METRIC", {}, {}, "RMSE"}});
  // One fold would leave nothing to train on. The test pins that the call fails, not which code it
  // fails with.
  EXPECT_NE(errorOf([&] { getParameters(lowFolds.get(), nullptr); }), 0);
  // A number that stands for no metric gives an empty text instead of an error.
  EXPECT_EQ(convertToStr(9), "");
  EXPECT_EQ(convertToStr(METRIC_AUC_PAIRWISE), "AUC_pairwise");
}

// ---- resampling ----------------------------------------------------------------

TEST(CVResample, Stratify) {
  auto t = makeTable(
      "D", {Col{"L", 73, {2, 0, 2, 1}}, Col{"S", 83, {"b", "a", "b", "ab"}}, Col{"X", 100, {1.0, 2.0, 3.0, 4.0}}});
  ZFN_KIB::Utility::DataTableAdaptView v(t.get());
  // Strata come out in ascending order of the column's value, with the rows inside a stratum in
  // table order. Value 0 sits in row 1, value 1 in row 3 and value 2 in rows 0 and 2. The text
  // column sorts the same way: "a", "ab", "b".
  EXPECT_EQ(Resample::stratify(v, 0), (Strata{{1}, {3}, {0, 2}}));
  EXPECT_EQ(Resample::stratify(v, 1), (Strata{{1}, {3}, {0, 2}}));
  // Index 3 is one past the last column. An index outside the table means no stratification, so
  // all rows form one stratum. The searches below pass 99 for the same effect.
  EXPECT_EQ(Resample::stratify(v, 3), (Strata{{0, 1, 2, 3}}));
  EXPECT_NE(textOf([&] { Resample::stratify(v, 2); }).find("column cannot be stratified"), std::string::npos);
}

TEST(CVResample, KFoldStream) {
  // Hand-derived from the generator: one stratum 0..9, seed 42.
  qtk::rng_mt rng(42);
  std::vector<std::size_t> expect(10);
  for (std::size_t i = 0; i < 10; ++i) expect[i] = i;
  // A forward shuffle: position i swaps with one of the positions i to 9. At i = 9 there is one
  // choice left, yet a number is still drawn. That matters when several strata share one
  // generator, since a skipped draw would shift the numbers of the strata after it.
  for (std::size_t i = 0; i < 10; ++i) {
    std::uint32_t r = rng.uRand0();
    // The largest draw is mapped to 0 before the modulo. Leaving this out would change the
    // expected order whenever that number turns up.
    if (r == 0xFFFFFFFFu) r = 0;
    std::swap(expect[i], expect[i + r % (10 - i)]);
  }
  Strata s{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
  auto folds = Resample::kFold(s, 3, 42);
  ASSERT_EQ(folds.size(), 3u);
  // Ten rows in three folds leave a remainder of one, which goes to the first fold: sizes 4, 3 and
  // 3, cut from the shuffled order without gaps.
  EXPECT_EQ(folds[0], (RowList(expect.begin(), expect.begin() + 4)));
  EXPECT_EQ(folds[1], (RowList(expect.begin() + 4, expect.begin() + 7)));
  EXPECT_EQ(folds[2], (RowList(expect.begin() + 7, expect.end())));
  EXPECT_EQ(s[0], RowList(expect.begin(), expect.end()));  // shuffled in place
  // a second call on the shuffled strata gives other folds; the same input the same
  Strata s2{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
  // s2 is a fresh copy of the first input and repeats its folds. s was reordered by the first
  // call, so the same seed now shuffles another starting order. Callers who want repeatable folds
  // must start from equal strata, not just from an equal seed.
  EXPECT_EQ(Resample::kFold(s2, 3, 42), folds);
  EXPECT_NE(Resample::kFold(s, 3, 42), folds);
  // two strata of 5 and 3 folds: sizes 4, 3, 3 in the end
  Strata two{{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}};
  // Each stratum of 5 splits into 2, 2 and 1. If both strata gave their larger parts to the first
  // folds, the sizes would be 4, 4 and 2; the expected 4, 3, 3 shows that the surplus of the
  // second stratum goes on to other folds.
  auto f2 = Resample::kFold(two, 3, 7);
  std::multiset<std::size_t> sizes;
  std::set<std::size_t> all;
  for (auto& f : f2) {
    sizes.insert(f.size());
    all.insert(f.begin(), f.end());
  }
  EXPECT_EQ(sizes, (std::multiset<std::size_t>{3, 3, 4}));
  // Ten distinct rows with sizes that add up to ten mean that no row is missing and none is in two
  // folds.
  EXPECT_EQ(all.size(), 10u);
}

TEST(CVResample, Bootstrap) {
  Strata s{{10, 11, 12, 13, 14}, {20}};
  auto b = Resample::bootstrap(s, 3);
  qtk::rng_mt rng(3);
  std::vector<std::size_t> trn;
  std::vector<bool> marked(5, false);
  // A stratum is sampled with replacement, with as many draws as it has rows. A row can therefore
  // enter the training list more than once, and the rows never drawn become the evaluation list.
  for (int k = 0; k < 5; ++k) {
    const std::size_t idx = rng.uRand0() % 5;
    // The draw is a position inside the stratum, not a table row: position 2 stands for row 12.
    trn.push_back(10 + idx);
    marked[idx] = true;
  }
  rng.uRand0();  // the one-row stratum draws its row
  // A stratum of one row draws that row with certainty, so row 20 is in the training list and
  // cannot be evaluated on.
  trn.push_back(20);
  std::vector<std::size_t> eva;
  for (std::size_t i = 0; i < 5; ++i)
    if (!marked[i]) eva.push_back(10 + i);
  EXPECT_EQ(b.first, RowList(trn.begin(), trn.end()));
  EXPECT_EQ(b.second, RowList(eva.begin(), eva.end()));
  // Unlike kFold(), bootstrap() leaves the strata as they were, so a repeated call on the same
  // object gives the same pair.
  EXPECT_EQ(Resample::bootstrap(s, 3), b);
}

TEST(CVResample, KFoldRowsLayout) {
  KFoldRows rows;
  // The folds are stored twice in a row so that the training rows of any fold form one contiguous
  // range. Here the row is 1 2 3 4 5 6 1 2 3 4 5 6, and offsets() holds the start of the six fold
  // copies.
  rows.rebuild({{1, 2}, {3, 4, 5}, {6}});
  EXPECT_EQ(rows.rows().size(), 12u);
  EXPECT_EQ(rows.offsets(), (RowList{0, 2, 5, 6, 8, 11}));
  // With K = 3 folds, fold k trains on the part from offset k + 1 up to offset k + K. For fold 0
  // that is positions 2 to 5, rows 3, 4, 5, 6.
  auto t0 = rows.getTrnRange(0);
  EXPECT_EQ(std::vector<std::size_t>(t0.first, t0.second), (std::vector<std::size_t>{3, 4, 5, 6}));
  auto e2 = rows.getEvaRange(2);
  EXPECT_EQ(std::vector<std::size_t>(e2.first, e2.second), (std::vector<std::size_t>{6}));
  // For the last fold the range lies in the second copy: it starts at offset 6, where that copy
  // begins, and stops before offset 11, where fold 2 starts again.
  auto t2 = rows.getTrnRange(2);
  EXPECT_EQ(std::vector<std::size_t>(t2.first, t2.second), (std::vector<std::size_t>{1, 2, 3, 4, 5}));
}

// ---- candidates ----------------------------------------------------------------

namespace {
// Generates the candidates 0 to n - 1 and joins the texts of their writers. n may exceed the
// group's count, which lets a test see the index wrap around.
std::vector<std::string> gridTexts(const ParameterGroup& root, const ParameterSelector& sel, std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) {
    WriterList w;
    // The parameter named root hides the function of that name, so the allocator needs the
    // qualified call.
    root.gen(i, sel, w, ::cv_search_test::root());
    std::ostringstream os;
    for (auto& x : w) x->write(os);
    out.push_back(os.str());
  }
  return out;
}
}  // namespace

TEST(CVCandidates, GridEnumeration) {
  CandidateDiscreteParameter<int> a("A", {3, 5});
  // The points run from the lower end in steps of 2, namely 1, 3 and 5. The upper end 6 is not on
  // the grid and is not added.
  CandidateContinuousParameter<int> b("B", 1, 6, 2);
  ParameterGroup gb(&b, {});
  ParameterGroup ga(&a, {&gb});
  EXPECT_EQ(gb.count(), 3u);
  EXPECT_EQ(ga.count(), 6u);
  SequentialParameterSelector seq;
  // The outer parameter runs fastest. Index 3 gives 3 % 2 = 1 for A, which is 5, and passes 3 / 2
  // = 1 on to B, which is 3. Index 6 leaves 3 for B, and 3 % 3 = 0 wraps to the first candidate.
  EXPECT_EQ(gridTexts(ga, seq, 7), (std::vector<std::string>{"A=3;B=1;", "A=5;B=1;", "A=3;B=3;", "A=5;B=3;", "A=3;B=5;",
                                                             "A=5;B=5;", "A=3;B=1;"}));
  // alternative successors add up
  CandidateFixedParameter<std::string> root("R", "x");
  CandidateDiscreteParameter<double> s1("S1", {0.5, 1.5});
  CandidateDiscreteParameter<int> s2("S2", {1, 2, 3});
  ParameterGroup g1(&s1, {}), g2(&s2, {});
  // Successors in one list are alternatives, so their counts add up: 2 + 3 = 5. Chained groups
  // multiply instead. Indexes 0 and 1 fall to S1, and index 2 becomes the first value of S2.
  ParameterGroup gr(&root, {&g1, &g2});
  EXPECT_EQ(gr.count(), 5u);
  EXPECT_EQ(gridTexts(gr, seq, 5),
            (std::vector<std::string>{"R=x;S1=0.5;", "R=x;S1=1.5;", "R=x;S2=1;", "R=x;S2=2;", "R=x;S2=3;"}));
  EXPECT_NE(textOf([] { CandidateDiscreteParameter<int>("E", {}); }).find("candidate value is empty"),
            std::string::npos);
  // The upper end lies below the lower one here, and the step is zero in the next check. Both are
  // refused on construction, before a size is computed from them.
  EXPECT_EQ(errorOf([] { CandidateContinuousParameter<double>("E", 1.0, 0.0, 0.1); }), kInternal);
  EXPECT_EQ(errorOf([] { CandidateContinuousParameter<int>("E", 0, 1, 0); }), kInternal);
}

TEST(CVCandidates, DoubleGridSizeTruncatesTheQuotient) {
  // size = (max - min) / step truncated, plus 1; the grid is min + step * r.
  // Sizes and last values: IEEE doubles computed by Python 3 (int(q) + 1 and
  // min + step * (size - 1)): 0.3 / 0.1 is 2.9999999999999996, so the grid
  // ends at 0.2; (0.4 - 0.1) / 0.1 is 3.0000000000000004, four points.
  const struct {
    double min, max, step;
    std::uint64_t size;
    double last;
  } cases[] = {{0.0, 0.3, 0.1, 3, 0.2},  {0.1, 0.4, 0.1, 4, 0.4},
               {0.0, 1.0, 0.25, 5, 1.0}, {0.0, 1.0, 0.3, 4, 0.8999999999999999},
               {2.0, 2.0, 0.5, 1, 2.0},  {0.01, 0.1, 0.01, 10, 0.09999999999999999}};
  SequentialParameterSelector seq;
  for (const auto& c : cases) {
    CandidateContinuousParameter<double> p("X", c.min, c.max, c.step);
    EXPECT_EQ(p.size(), c.size) << c.min << " " << c.max << " " << c.step;
    // The last grid index, where rounding errors are largest and where a size that is one too high
    // would show as a value outside the range.
    std::uint64_t idx = c.size - 1;
    auto w = p.gen(idx, seq, root());
    EXPECT_NEAR(static_cast<ParameterWriter<double>&>(*w).value(), c.last, 1e-15);
    // a last point that rounds above the end is the end itself: a value
    // outside the range would be refused by the parameter's own check
    EXPECT_LE(static_cast<ParameterWriter<double>&>(*w).value(), c.max);
  }
  // A step wider than the range still leaves the lower end: (2 - 1) / 3 is 0, plus 1 makes one
  // candidate.
  CandidateContinuousParameter<int> one("I", 1, 2, 3);
  EXPECT_EQ(one.size(), 1u);
}

TEST(CVCandidates, RandomSelector) {
  CandidateContinuousParameter<int> p("N", -3, 2, 1);
  CandidateFixedParameter<int> fixed("F", 9);
  ParameterGroup gp(&p, {});
  ParameterGroup gf(&fixed, {&gp});
  // Each selector carries its own generator state, so comparing two sequences needs two selectors
  // with one seed. Using a single one twice would continue its stream.
  RandomParameterSelector a(7), b(7);
  EXPECT_EQ(gridTexts(gf, a, 20), gridTexts(gf, b, 20));
  // every integer of -3 ... 2 with equal chance
  RandomParameterSelector r(11);
  std::map<int, int> counts;
  const int n = 60000;
  for (int i = 0; i < n; ++i) {
    // The index stays 0 throughout. With this selector the value comes from the random stream,
    // which is why the draws still differ.
    std::uint64_t idx = 0;
    auto w = p.gen(idx, r, root());
    counts[static_cast<ParameterWriter<int>&>(*w).value()]++;
  }
  ASSERT_EQ(counts.size(), 6u);
  EXPECT_EQ(counts.begin()->first, -3);
  EXPECT_EQ(counts.rbegin()->first, 2);
  // The expected count is 10000 with a standard deviation of about 91, so the 5% band of 500 is
  // more than five deviations wide. The seed is fixed, so the outcome does not change from run to
  // run.
  for (auto& [v, c] : counts) EXPECT_NEAR(c, n / 6.0, 0.05 * n / 6.0) << v;
  // the uniform index follows the standard MT19937 stream (rejection sampling)
  RandomParameterSelector s(5);
  std::mt19937 ref(5);
  // The 32-bit range is cut into 3 equal parts of 1431655765. Three parts end at 4294967295, so
  // just that one draw is rejected; dividing it would give index 3, which does not exist.
  const std::uint64_t scaling = 0xFFFFFFFFull / 3;
  for (int i = 0; i < 50; ++i) {
    std::uint64_t x;
    do x = ref();
    while (x >= 3 * scaling);
    EXPECT_EQ(s.uniformIndex(3), x / scaling);
  }
  // double draws stay in [min, max); min == max gives min
  CandidateContinuousParameter<double> d("D", 1.5, 1.5, 0.1);
  std::uint64_t idx = 0;
  EXPECT_EQ(static_cast<ParameterWriter<double>&>(*d.gen(idx, r, root())).value(), 1.5);
}

TEST(CVCandidates, WritersToTables) {
  auto t = makeTable("P", {Col{"PARAM_NAME", 83, {}}, Col{"INT_VALUE", 73, {}}, Col{"DOUBLE_VALUE", 100, {}},
                           Col{"STRING_VALUE", 83, {}}});
  // A writer fills the name and the column of its own type. The ALPHA row therefore has no
  // INT_VALUE, and get() returns false for that cell below.
  ParameterWriter<double>(1, "ALPHA", 0.1).write(t.get());
  ParameterWriter<int>(2, "K", 5).write(t.get());
  ParameterWriter<std::string>(4, "S", "gini").write(t.get());
  ASSERT_EQ(t->size64(), 3u);
  double d = 0;
  std::int32_t i = 0;
  EXPECT_EQ(text(t.get(), 0, 0), "ALPHA");
  EXPECT_TRUE(t->getColumn(2)->get(0, d));
  EXPECT_EQ(d, 0.1);
  EXPECT_FALSE(t->getColumn(1)->get(0, i));
  EXPECT_TRUE(t->getColumn(1)->get(1, i));
  EXPECT_EQ(i, 5);
  EXPECT_EQ(text(t.get(), 3, 2), "gini");
  // The table is handed over as a raw pointer and belongs to the caller, hence the release() at
  // the end. Its column order matters: the trainers below read ints from column 1 and doubles from
  // column 2.
  KoltCommonObjects::InternalTable* pt = createParameterTable();
  EXPECT_EQ(pt->getColumnCount(), 4u);
  EXPECT_EQ(pt->getColumn(2)->getName(), "DOUBLE_VALUE");
  pt->release();
}

// ---- measures ----------------------------------------------------------------

TEST(CVMeasures, FScoreAccuracyRmse) {
  // expected: hand-derived macro F1 (matches sklearn f1_score average='macro')
  const std::string a1[] = {"a", "a", "b"}, b1[] = {"a", "b", "b"};
  qtk::allocator& heap = qtk::allocator::adaptor_allocator();
  F1ScoreMeasure<const std::string*, const std::string*> f1s(heap);
  // Class "a" has one hit and one miss, class "b" one hit and one false alarm. Both give 2 / 3,
  // and so does their mean.
  EXPECT_NEAR(f1s(a1, b1, 3, 1, 1), 2.0 / 3.0, 1e-15);
  const int t2[] = {0, 0, 1, 1}, p2[] = {0, 1, 1, 1};
  F1ScoreMeasure<const int*, const int*> f1i(heap);
  // Class 0 has one hit and one miss, 2 / 3. Class 1 has two hits and one false alarm, 4 / 5. The
  // classes weigh the same whatever their number of rows.
  EXPECT_NEAR(f1i(t2, p2, 4, 1, 1), (2.0 / 3.0 + 0.8) / 2.0, 1e-15);
  const int t3[] = {0, 0}, p3[] = {0, 9};
  // Label 9 appears in the predictions alone, yet it counts as a class with score 0 and halves the
  // 2 / 3 of class 0.
  EXPECT_NEAR(f1i(t3, p3, 2, 1, 1), 1.0 / 3.0, 1e-15);
  EXPECT_TRUE(std::isnan(f1i(t3, p3, 0, 1, 1)));
  const int base[] = {7, 8, 7};
  const int pred[] = {7, 7};
  F1ScoreMeasure<RemapIterator<const int*>, const int*> f1r(heap);
  // The positions select base[2] and base[0], both 7, so the labels agree with the predictions.
  // Reading base directly would meet the 8 and lower the score.
  const std::size_t posz[] = {2, 0};
  EXPECT_DOUBLE_EQ(f1r(RemapIterator<const int*>(base, posz), pred, 2, 1, 1), 1.0);

  const std::string s1[] = {"ab", "x"}, s2[] = {"a", "x"};
  // Texts are compared as a whole: "ab" and its prefix "a" do not match.
  EXPECT_DOUBLE_EQ((AccuracyMeasure<const std::string*, const std::string*>()(s1, s2, 2, 1, 1)), 0.5);
  const double r1[] = {1, 2}, r2[] = {1, 4};
  // One row of two values. The squared differences 0 and 4 are summed over the row and divided by
  // the number of rows, 1, not by the number of values, so the result is 2 and not the root of 2.
  EXPECT_DOUBLE_EQ((RmseMeasure<const double*, const double*>()(r1, r2, 1, 2, 2, 2)), 2.0);
  const double y[] = {1, 2, 3}, yh[] = {1, 2, 5};
  EXPECT_NEAR((RmseMeasure<const double*, const double*>()(y, yh, 3, 1, 1, 1)), std::sqrt(4.0 / 3.0), 1e-15);
}

TEST(CVMeasures, Auc) {
  AucMeasure auc;
  std::vector<std::pair<double, bool>> p = {{0.7, true}, {0.9, true}, {0.6, false}, {0.8, false}};
  // Of the four pairs of a positive and a negative, three are in the right order: 0.7 over 0.6,
  // and 0.9 over both. 0.7 lies below 0.8, which gives 3 / 4.
  EXPECT_DOUBLE_EQ(auc.binary(p, false), 0.75);
  std::vector<std::pair<double, bool>> ties = {{0.5, true}, {0.5 + 1e-12, false}};
  // Scores that differ by 1e-12 count as a tie and earn half a pair. A strict comparison would put
  // the negative first and return 0.
  EXPECT_DOUBLE_EQ(auc.binary(ties, false), 0.5);
  std::vector<std::pair<double, bool>> onlyPos = {{0.5, true}}, onlyNeg = {{0.5, false}}, none;
  // With one class missing there is no pair to compare. The result is then a fixed number, not
  // NaN: 1 for positives alone, 0 for negatives alone and for an empty list.
  EXPECT_EQ(auc.binary(onlyPos, false), 1.0);
  EXPECT_EQ(auc.binary(onlyNeg, false), 0.0);
  EXPECT_EQ(auc.binary(none, false), 0.0);
  // two classes: the mean of both one-against-one AUCs
  const std::vector<double> prob = {0.9, 0.1, 0.4, 0.6, 0.7, 0.3, 0.2, 0.8};
  const std::vector<std::uint64_t> cls = {0, 0, 1, 1};
  std::vector<std::pair<double, bool>> c0 = {{0.9, true}, {0.4, true}, {0.7, false}, {0.2, false}};
  std::vector<std::pair<double, bool>> c1 = {{0.1, false}, {0.6, false}, {0.3, true}, {0.8, true}};
  EXPECT_DOUBLE_EQ(auc.pairwise(prob, cls), (auc.binary(c0, false) + auc.binary(c1, false)) / 2);
  // A single class leaves no pair of classes to average over, so pairwise() returns NaN where
  // binary() returns a number.
  EXPECT_TRUE(std::isnan(auc.pairwise({0.5, 0.5}, {0, 0})));
}

TEST(CVMeasures, NllClipsInsteadOfDropping) {
  // expected: -(log 0.8 + log 0.5 + log 1e-15) / 3 (a zero probability is clipped)
  const std::vector<double> prob = {0.8, 0.2, 0.5, 0.5, 1.0, 0.0};
  // The class picks the column of its row: 0.8, 0.5 and 0.0. The last row stays in the divisor of
  // 3 after clipping; dropping it would make a confident wrong prediction look better.
  const std::vector<std::uint64_t> cls = {0, 1, 1};
  EXPECT_NEAR(negativeLogLikelihood(prob, cls), -(std::log(0.8) + std::log(0.5) + std::log(1e-15)) / 3, 1e-12);
  EXPECT_TRUE(std::isfinite(negativeLogLikelihood(prob, cls)));
  // No rows give 0 rather than the NaN of a division by zero.
  EXPECT_EQ(negativeLogLikelihood({}, {}), 0.0);
}

// ---- guards ----------------------------------------------------------------

TEST(CVGuards, Timeout) {
  // The clock is set by hand, in microseconds, so the test does not wait. The timeout itself is in
  // seconds.
  zfnhost::test::setNowMicros(1000000000ull * 1000000ull);
  TimeoutGuard g;
  g.startTiming();
  EXPECT_FALSE(g.isTimeout());  // no limit
  g.setTimeout(1);
  g.startTiming();
  EXPECT_FALSE(g.isTimeout());
  zfnhost::test::setNowMicros(1000000001ull * 1000000ull);
  // Exactly one second has passed. Reaching the limit is already a timeout, not just going beyond
  // it.
  EXPECT_TRUE(g.isTimeout());
  g.stopTiming();
  // Stopping keeps the verdict, so a caller can still ask for it after the run. Starting again
  // measures from the present time and clears it.
  EXPECT_TRUE(g.isTimeout());
  g.startTiming();
  EXPECT_FALSE(g.isTimeout());
  // The clock is shared by the whole test program. Without this call later tests would run at the
  // frozen time.
  zfnhost::test::resetClock();
}

namespace {
std::vector<std::string> g_lines;
std::vector<int> g_seq;
std::vector<int> g_totals;
// The indicator takes a plain function pointer, so the results go to namespace-level vectors,
// which a test must clear before it uses them. The message is copied into a string here.
void collect(tulm::ZFNProgressIndicator*, const char*, const char*, const tulm::ZFNProgressRecord* r) {
  g_lines.emplace_back(r->message);
  g_seq.push_back(r->sequence);
  g_totals.push_back(r->total);
}
}  // namespace

TEST(CVGuards, Progress) {
  tulm::ZFNProgressIndicator ind{};
  std::strcpy(ind.component, "ZFNKIB");
  std::strcpy(ind.functionName, "F");
  std::strcpy(ind.indicatorId, "ID");
  ind.callback = &collect;
  ProgressGuard p;
  p.record("nothing");  // no indicator: counter untouched
  EXPECT_EQ(p.counter(), 0);
  p.setIndicator(&ind);
  p.reset(3, 0);
  g_lines.clear();
  g_seq.clear();
  p.record(std::string(300, 'x'));
  p.record("b");
  ASSERT_EQ(g_lines.size(), 2u);
  // The 300 characters are cut to the 256 that a progress message may hold.
  EXPECT_EQ(g_lines[0].size(), 256u);
  EXPECT_EQ(g_seq, (std::vector<int>{0, 1}));
  // An empty id silences the callback, yet the counter still advances and ends at 3. With no
  // indicator at all, as at the start of the test, it does not move.
  ind.indicatorId[0] = '\0';
  p.record("c");
  EXPECT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(p.counter(), 3);
  // a total beyond the record's 32 signed bits is their largest value: 2^31
  // tasks were -2^31 there, 2^32 + 5 were 5
  ind.indicatorId[0] = 'I';
  g_totals.clear();
  for (const std::uint64_t total : {std::uint64_t{3}, std::uint64_t{1} << 31, (std::uint64_t{1} << 32) + 5}) {
    p.reset(total, 0);
    p.record("d");
  }
  EXPECT_EQ(g_totals, (std::vector<int>{3, 2147483647, 2147483647}));
}

// ---- search core ----------------------------------------------------------------

namespace {
// A trainer whose score is a function of the candidate's "K" and "W" and of
// the fold's evaluation rows; it records which rows each fold used.
struct MockCfg {
  struct LoadArgs {
    std::vector<double> y;
  };
  struct TrainArgs {
    // Atomic because the tasks train on several threads at once.
    std::atomic<int>* calls = nullptr;
    int sleepMs = 0;
  };
  struct EvaluateArgs {
    // The default matches none of the K values 1 to 4, so no candidate gives NaN unless a test
    // asks for it.
    int nanForK = -1;
  };
  struct Model {
    int k = 0;
    double w = 0;
    double trainSum = 0;
  };
  static constexpr int LoadOption = 0;

  static Model train(const LoadArgs& l, const std::size_t* b, const std::size_t* e,
                     const KoltCommonObjects::InternalTable* params, const TrainArgs& a, std::size_t) {
    if (a.calls) a.calls->fetch_add(1);
    if (a.sleepMs) std::this_thread::sleep_for(std::chrono::milliseconds(a.sleepMs));
    Model m;
    std::string name;
    for (std::uint64_t r = 0; r < params->size64(); ++r) {
      params->getColumn(0)->get(r, name);
      // Parameters are found by name, not by row, so the fixed METHOD row between K and W does no
      // harm. A parameter that is absent leaves its field at 0.
      if (name == "K") {
        std::int32_t v = 0;
        params->getColumn(1)->get(r, v);
        m.k = v;
      } else if (name == "W") {
        params->getColumn(2)->get(r, m.w);
      }
    }
    for (; b != e; ++b) m.trainSum += l.y[*b];
    return m;
  }
  static double evaluate(const Model& m, const LoadArgs& l, const std::size_t* b, const std::size_t* e,
                         const EvaluateArgs& ev, std::size_t) {
    if (m.k == ev.nanForK) return std::nan("");
    double s = 0;
    for (; b != e; ++b) s += l.y[*b];
    // best (largest) at K = 3, W = 0.5; fold rows make folds differ a little
    return -std::abs(m.k - 3) - std::abs(m.w - 0.5) + 1e-3 * s;
  }
};

// The groups hold pointers to the parameters and groups declared above them, so the order of the
// members matters and a copied fixture would point into the original. The chain K, METHOD, W gives
// 4 * 1 * 2 = 8 candidates.
struct SearchFixture {
  TableHandle data = makeTable("D", {Col{"ID", 73, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}});
  ZFN_KIB::Utility::DataTableAdaptView view{data.get()};
  CandidateDiscreteParameter<int> k{"K", {1, 2, 3, 4}};
  CandidateDiscreteParameter<double> w{"W", {0.0, 0.5}};
  CandidateFixedParameter<std::string> fixed{"METHOD", "m"};
  ParameterGroup gw{&w, {}};
  ParameterGroup gf{&fixed, {&gw}};
  ParameterGroup gk{&k, {&gf}};
  MockCfg::LoadArgs load{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
};
}  // namespace

TEST(CVSearch, ChoosesTheBestCandidateAndWritesTables) {
  SearchFixture f;
  std::atomic<int> calls{0};
  MockCfg::TrainArgs ta;
  ta.calls = &calls;
  MockCfg::EvaluateArgs ea;
  ParameterMultipleSearch<MockCfg> s(root());
  SequentialParameterSelector seq;
  ASSERT_EQ(f.gk.count(), 8u);
  // The numbers are the stratification column, 99 for none, then 5 folds and 2 repeats; after the
  // selector come 8 candidates, seed 17 and 4 threads.
  s.kFoldSearch(f.view, 99, 5, 2, &f.load, &ta, &ea, &f.gk, &seq, 8, 17, 4);
  EXPECT_EQ(calls.load(), 8 * 5 * 2);
  s.choose();
  ASSERT_TRUE(s.hasOptimal());
  EXPECT_EQ(s.optimalIndex(), 6u);  // K = 3 (position 2), W = 0.5 (position 1): 2 + 4 * 1
  const auto& res = s.results();
  ASSERT_EQ(res.size(), 8u);
  for (const auto& r : res) {
    ASSERT_EQ(r.folds.size(), 10u);
    EXPECT_TRUE(r.valid);
  }
  // every repeat's folds cover the ten rows once: fold values sum to 1e-3 * 55 per repeat
  const auto& best = res[6];
  double rep0 = 0;
  // The slots are ordered by repeat and then by fold, so the first five belong to the first
  // repeat. This candidate has no distance from the peak, which leaves the row part alone.
  for (int i = 0; i < 5; ++i) rep0 += best.folds[i].first;
  EXPECT_NEAR(rep0, 1e-3 * 55, 1e-12);
  EXPECT_NEAR(s.optimalEvaluateResult(), 1e-3 * 55 / 5, 1e-12);
  EXPECT_NEAR(best.mean, 0.011, 1e-12);

  auto params = makeTable("P", {Col{"PARAM_NAME", 83, {}}, Col{"INT_VALUE", 73, {}}, Col{"DOUBLE_VALUE", 100, {}},
                                Col{"STRING_VALUE", 83, {}}});
  // The second argument selects the kinds of values to write: 3 takes the searched K and W, 7 also
  // takes the fixed METHOD.
  s.saveOptimalParameter(params.get(), 3);
  ASSERT_EQ(params->size64(), 2u);
  EXPECT_EQ(text(params.get(), 0, 0), "K");
  EXPECT_EQ(text(params.get(), 0, 1), "W");
  s.saveOptimalParameter(params.get(), 7);
  // Rows are appended to the two already there. The new ones follow the chain K, METHOD, W, so the
  // fixed value lands in row 3.
  EXPECT_EQ(params->size64(), 5u);
  EXPECT_EQ(text(params.get(), 3, 3), "m");

  auto stats = statsTable();
  // The metric just names the rows here; the values are the trainer's own scores. Two repeats give
  // one numbered row each, followed by the mean and the variance.
  writeOptimalParameterResult(s.optimalResult(), METRIC_RMSE, 2, stats.get());
  ASSERT_EQ(stats->size64(), 4u);
  EXPECT_EQ(text(stats.get(), 0, 0), "TEST_1_RMSE");
  EXPECT_EQ(text(stats.get(), 0, 1), "TEST_2_RMSE");
  EXPECT_EQ(text(stats.get(), 0, 2), "TEST_RMSE.MEAN");
  EXPECT_EQ(text(stats.get(), 0, 3), "TEST_RMSE.VAR");
  const std::string firstRepeat = text(stats.get(), 1, 0);
  EXPECT_EQ(std::count(firstRepeat.begin(), firstRepeat.end(), ','), 4);

  // same seed, same folds: a second search gives identical fold values
  ParameterMultipleSearch<MockCfg> again(root());
  // One thread instead of four. The fold values must be identical to the last bit, so neither the
  // folds nor the slot a result lands in may depend on which thread ran the task.
  again.kFoldSearch(f.view, 99, 5, 2, &f.load, &ta, &ea, &f.gk, &seq, 8, 17, 1);
  for (std::size_t i = 0; i < 8; ++i)
    for (std::size_t j = 0; j < 10; ++j) EXPECT_EQ(again.results()[i].folds[j], res[i].folds[j]);
}

TEST(CVSearch, FoldAssignmentFollowsTheSeedStream) {
  // the container seed and the per-repeat seeds, derived by hand
  qtk::rng_mt first(17);
  const std::uint32_t cs = first.uRand0() % 2147483647u;
  EXPECT_EQ(containerSeed(17), cs);
  qtk::rng_mt cont(cs);
  Strata strata{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
  // The container generator hands out one seed per repeat. The modulo keeps the seed at 2147483646
  // or below, so the cast to a signed 32-bit value cannot turn it negative.
  auto folds = Resample::kFold(strata, 5, static_cast<std::int32_t>(cont.uRand0() % 2147483647u));
  // a trainer that reports its evaluation rows: value = first evaluation row
  struct RowCfg : MockCfg {
    static double evaluate(const Model&, const LoadArgs&, const std::size_t* b, const std::size_t* e,
                           const EvaluateArgs&, std::size_t) {
      double code = 0;
      // Packs the rows into one number as base-16 digits, in order: rows 3 and 7 give 3 * 16 + 7 =
      // 55. Row numbers stay below 10, so digits do not run together, and a changed order inside a
      // fold is noticed too.
      for (; b != e; ++b) code = code * 16 + static_cast<double>(*b);
      return code;
    }
  };
  SearchFixture f;
  MockCfg::TrainArgs ta;
  MockCfg::EvaluateArgs ea;
  ParameterMultipleSearch<RowCfg> s(root());
  SequentialParameterSelector seq;
  s.kFoldSearch(f.view, 99, 5, 1, &f.load, &ta, &ea, &f.gk, &seq, 1, 17, 3);
  ASSERT_EQ(s.results().size(), 1u);
  for (std::size_t k = 0; k < 5; ++k) {
    double code = 0;
    for (std::size_t r : folds[k]) code = code * 16 + static_cast<double>(r);
    EXPECT_EQ(s.results()[0].folds[k].first, code) << k;
  }
}

TEST(CVSearch, NonFiniteFoldInvalidatesAndNaNNeverWins) {
  SearchFixture f;
  MockCfg::TrainArgs ta;
  MockCfg::EvaluateArgs ea;
  ea.nanForK = 3;  // the otherwise best candidates give NaN
  ParameterMultipleSearch<MockCfg> s(root());
  SequentialParameterSelector seq;
  s.bootstrapSearch(f.view, 99, 3, &f.load, &ta, &ea, &f.gk, &seq, 8, 5, 2);
  s.choose();
  ASSERT_TRUE(s.hasOptimal());
  // K = 3 is at position 2, so its candidates are 2 + 4 * 0 and 2 + 4 * 1. One NaN fold is enough
  // to take a candidate out of the choice.
  EXPECT_FALSE(s.results()[2].valid);
  EXPECT_FALSE(s.results()[6].valid);
  const std::size_t best = s.optimalIndex();
  EXPECT_TRUE(best == 5 || best == 7);  // K = 2 or K = 4 with W = 0.5
  for (const auto& r : s.results()) EXPECT_EQ(r.folds.size(), 3u);
  // a smaller-wins comparer
  ParameterMultipleSearch<MockCfg> t(root());
  // The comparer gets the best value so far and the new one, and returns true when the new one
  // should take over. With "greater" the smaller score wins.
  t.setEvaluateResultCmp([](const double& b, const double& c) { return b > c; });
  t.bootstrapSearch(f.view, 99, 1, &f.load, &ta, &ea, &f.gk, &seq, 8, 5, 2);
  t.choose();
  EXPECT_EQ(t.optimalIndex(), 0u);  // K = 1, W = 0: farthest from the peak (K = 4 ties: earlier kept)
}

TEST(CVSearch, ChooseRules) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  SearchResults r(6);
  // The second slot was never evaluated. Its value must not enter the mean, and the whole
  // candidate becomes invalid.
  r[0].folds = {{1.0, true}, {0.5, false}};
  r[1].folds = {{2.0, true}};
  r[2].folds = {{2.0, true}, {2.0, true}};
  r[3].folds = {{nan, true}, {9.0, true}};
  r[4].folds = {{inf, true}, {-inf, true}};
  r[5].folds = {{-inf, true}, {1.0, true}};
  EXPECT_EQ(chooseOptimal(r, std::less<double>()), 1u);  // equal means keep the earlier
  EXPECT_FALSE(r[0].valid);
  EXPECT_TRUE(r[1].valid);
  // One fold has no spread; the variance is 0 rather than a division by n - 1 = 0.
  EXPECT_EQ(r[1].variance, 0.0);
  // a NaN fold, or folds of both infinities (a NaN mean), cannot be ordered
  EXPECT_FALSE(r[3].valid);
  EXPECT_FALSE(r[4].valid);
  // an infinite fold is summed: its mean is infinite, and the comparers order it
  EXPECT_TRUE(r[5].valid);
  EXPECT_EQ(r[5].mean, -inf);
  EXPECT_EQ(chooseOptimal(r, std::greater<double>()), 5u);
  r[5].folds = {{inf, true}, {1.0, true}};
  EXPECT_EQ(chooseOptimal(r, std::less<double>()), 5u);
  SearchResults none(2);
  // With nothing to choose from, the return value is the number of results, an index past the end.
  // Callers must compare it with the size before they use it.
  EXPECT_EQ(chooseOptimal(none, std::less<double>()), 2u);
  ParameterSearchCommon<MockCfg> s(root());
  // Choosing on an empty search is allowed and selects nothing. Asking for the optimum afterwards
  // is the error.
  s.choose();
  EXPECT_NE(textOf([&] { s.optimalEvaluateResult(); }).find("Internal error"), std::string::npos);
  EXPECT_EQ(errorOf([&] { s.saveOptimalParameter(nullptr, 3); }), kInternal);
  EXPECT_EQ(errorOf([&] { s.setEvaluateResultCmp({}); }), kInternal);
  // surplus writer vectors are ignored
  CandidateList w(3);
  // Two fold lists against three writer lists: the fold lists decide how many results are added.
  qtk::vector<FoldSlots> f(2, FoldSlots{{1.0, true}});
  s.appendResults(std::move(w), std::move(f));
  EXPECT_EQ(s.results().size(), 2u);
  // random candidates: the same seed, the same list
  SearchFixture fx;
  RandomParameterSelector r1(7), r2(7);
  const auto c1 = s.genPrmCmbs(&fx.gk, &r1, 5), c2 = s.genPrmCmbs(&fx.gk, &r2, 5);
  ASSERT_EQ(c1.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(buildMsg(c1[i]), buildMsg(c2[i]));
  EXPECT_EQ(buildMsg(c1[0]).find("METHOD"), std::string::npos);  // fixed values are not searched
  // job and inner thread split
  EXPECT_EQ(splitThreads(3, 8), (std::pair<std::size_t, std::size_t>{3, 3}));
  EXPECT_EQ(splitThreads(3, 10), (std::pair<std::size_t, std::size_t>{3, 4}));
  EXPECT_EQ(splitThreads(3, 7), (std::pair<std::size_t, std::size_t>{3, 2}));
  EXPECT_EQ(splitThreads(20, 4), (std::pair<std::size_t, std::size_t>{4, 1}));
}

namespace {
// The size of a search job, and a trainer that records the most its
// search's node holds while tasks train.
struct Probe : ParameterMultipleSearch<MockCfg> {
  using ParameterMultipleSearch<MockCfg>::ParameterMultipleSearch;
  static constexpr std::size_t kJobBytes = sizeof(CrossValidationJob);
};
struct Watch : MockCfg {
  // The trainer's functions are static, so the allocator to watch is static too. It must be set
  // before the search starts, since train() dereferences it.
  static inline const qtk::allocator* watched = nullptr;
  static inline std::atomic<std::uint64_t> most{0};
  static Model train(const LoadArgs& l, const std::size_t* b, const std::size_t* e,
                     const KoltCommonObjects::InternalTable* params, const TrainArgs& a, std::size_t t) {
    const std::uint64_t held = watched->bytes_in_use();
    // Raises the maximum without a lock. A failed exchange reloads m with the value another thread
    // stored, and the loop ends once the value is stored or a larger one is already there.
    for (std::uint64_t m = most.load(); held > m && !most.compare_exchange_weak(m, held);) {
    }
    return MockCfg::train(l, b, e, params, a, t);
  }
};
}  // namespace

// The search works in the allocator it is made with: over 4000 rows in 4
// folds with 8 candidates on 4 threads, while a task trains the node holds
// the strata and the folds (4000 row positions each, 2 x 32000 bytes), the
// folds twice in a row for the contiguous ranges (64000), the 32 tasks and
// slots (32 x (24 + 16)) and the 4 jobs; afterwards only the results, and
// nothing once the search is gone. A node too small for the lists refuses
// the search before any task runs.
TEST(CVSearch, ListsAndJobsLiveInTheSearchsAllocator) {
  constexpr int n = 4000;
  std::vector<std::int32_t> ids(n);
  for (int i = 0; i < n; ++i) ids[i] = i;
  Col id{"ID", 73, {}};
  for (const int v : ids) id.cells.push_back(v);
  const TableHandle data = makeTable("D", {id});
  const ZFN_KIB::Utility::DataTableAdaptView view(data.get());
  SearchFixture f;
  // The fixture's own load arguments hold ten values, but the folds here refer to rows up to 3999,
  // so a longer list is needed.
  MockCfg::LoadArgs load{std::vector<double>(n, 1.0)};
  int settings = 0;
  // A child node counts the search's memory apart from whatever else uses the root allocator. It
  // is declared before the searches and so outlives them.
  const qtk::refcounted_handle<qtk::allocator> node = root().create_child("CVSearchTestAllocator", settings);
  Watch::watched = node.get();
  MockCfg::TrainArgs ta;
  MockCfg::EvaluateArgs ea;
  SequentialParameterSelector seq;
  {
    ParameterMultipleSearch<Watch> s(*node);
    s.kFoldSearch(view, 99, 4, 1, &load, &ta, &ea, &f.gk, &seq, 8, 5, 4);
    EXPECT_GE(Watch::most.load(), 2u * 32000 + 64000 + 32 * (24 + 16) + 4 * Probe::kJobBytes);
    EXPECT_GT(node->bytes_in_use(), 8u * 4 * 16);  // the results: writers and fold slots
    // Less than a single list of 4000 row positions, so the strata, the folds and the contiguous
    // ranges were given back when the run ended.
    EXPECT_LT(node->bytes_in_use(), 32000u);
  }
  // Checked after the closing brace, because the results are held until the search is destroyed.
  EXPECT_EQ(node->bytes_in_use(), 0u);
  // The strata, folds and ranges alone need 2 * 32000 + 64000 = 128000 bytes, so this limit cannot
  // hold them.
  node->set_limit(100000);
  std::atomic<int> calls{0};
  ta.calls = &calls;
  ParameterMultipleSearch<MockCfg> small(*node);
  EXPECT_NE(textOf([&] {
              small.kFoldSearch(view, 99, 4, 1, &load, &ta, &ea, &f.gk, &seq, 8, 5, 4);
            }).find("parameter search of 8 candidates over 4000 rows"),
            std::string::npos);
  EXPECT_EQ(calls.load(), 0);
}

TEST(CVSearch, TimeoutLeavesSlotsUnevaluated) {
  zfnhost::test::setNowMicros(2000000000ull * 1000000ull);
  SearchFixture f;
  std::atomic<int> calls{0};
  MockCfg::TrainArgs ta;
  ta.calls = &calls;
  MockCfg::EvaluateArgs ea;
  ParameterMultipleSearch<MockCfg> s(root());
  // A limit of one second, no progress indicator, and 16 tasks for the 8 candidates with 2 folds.
  // The clock is moved on before the search begins, so the tasks already find the time used up.
  s.startGuards(1, nullptr, 16);
  zfnhost::test::setNowMicros(2000000005ull * 1000000ull);  // the limit has passed
  SequentialParameterSelector seq;
  s.kFoldSearch(f.view, 99, 2, 1, &f.load, &ta, &ea, &f.gk, &seq, 8, 3, 2);
  EXPECT_TRUE(s.finishGuards());
  EXPECT_EQ(calls.load(), 0);
  // The results exist, but their slots were never evaluated, so there is no optimum. The result
  // row below is therefore written from results()[0] and not from optimalResult(), which needs a
  // choice.
  s.choose();
  EXPECT_FALSE(s.hasOptimal());
  auto stats = statsTable();
  writeTimeoutInformation(s.timeoutGuard().isTimeout(), stats.get());
  writeOptimalParameterResult(s.results()[0], METRIC_ACCURACY, 1, stats.get());
  EXPECT_EQ(text(stats.get(), 0, 0), "timeout");
  EXPECT_EQ(text(stats.get(), 1, 0), "TRUE");
  EXPECT_EQ(text(stats.get(), 0, 1), "TEST_ACCURACY");
  EXPECT_EQ(text(stats.get(), 1, 1), "n/a, n/a");
  // One timeout row and one row of fold texts. The mean and variance rows are left out when the
  // folds have no values.
  EXPECT_EQ(stats->size64(), 2u);
  zfnhost::test::resetClock();
}

TEST(CVSearch, CancellationStopsTheRun) {
  SearchFixture f;
  std::atomic<int> calls{0};
  MockCfg::TrainArgs ta;
  ta.calls = &calls;
  MockCfg::EvaluateArgs ea;
  ParameterMultipleSearch<MockCfg> s(root());
  SequentialParameterSelector seq;
  Execution::Context::createSelf();
  zfnhost::test::setCancelFlag(true);  // the caller's transaction is cancelled
  EXPECT_EQ(errorOf([&] { s.kFoldSearch(f.view, 99, 5, 1, &f.load, &ta, &ea, &f.gk, &seq, 8, 3, 4); }), kCancel);
  // The flag is shared, so it has to be cleared before the second run below, which would otherwise
  // be cancelled as well.
  zfnhost::test::setCancelFlag(false);
  EXPECT_EQ(calls.load(), 0);
  EXPECT_TRUE(s.results().empty());
  // without the flag the same search runs
  s.kFoldSearch(f.view, 99, 5, 1, &f.load, &ta, &ea, &f.gk, &seq, 8, 3, 4);
  // A cancelled search leaves its object usable: the same one now runs all 8 * 5 tasks.
  EXPECT_EQ(calls.load(), 40);
}

TEST(CVSearch, NotEnoughDataAndNoRepeats) {
  SearchFixture f;
  MockCfg::TrainArgs ta;
  MockCfg::EvaluateArgs ea;
  ParameterMultipleSearch<MockCfg> s(root());
  SequentialParameterSelector seq;
  EXPECT_NE(
      textOf([&] { s.kFoldSearch(f.view, 99, 11, 1, &f.load, &ta, &ea, &f.gk, &seq, 8, 3, 1); }).find("Internal error"),
      std::string::npos);
  EXPECT_TRUE(s.results().empty());
  // No repeats means no tasks and no error. The eight candidates are still listed, with empty
  // slots, so none of them can be chosen.
  s.kFoldSearch(f.view, 99, 5, 0, &f.load, &ta, &ea, &f.gk, &seq, 8, 3, 1);
  ASSERT_EQ(s.results().size(), 8u);
  s.choose();
  EXPECT_FALSE(s.hasOptimal());
}

// ---- load option 1 ----------------------------------------------------------------

namespace {
// LoadOption 1: the search calls the three loaders on views of a resample's rows, and the trainer
// works on the loaded objects instead of row positions. The model is the mean of the target plus
// the candidate's shift.
struct LoadedCfg {
  struct LoadArgs {};
  struct TrainArgs {};
  struct EvaluateArgs {};
  struct TrainData {
    double mean = 0;
  };
  struct PredictData {
    std::size_t rows = 0;
    std::uint64_t cols = 0;
  };
  struct CompareData {
    std::vector<double> y;
  };
  using Model = double;
  static constexpr int LoadOption = 1;
  static std::unique_ptr<TrainData> loadTrainData(const ZFN_KIB::DataTableViewBase& v, const LoadArgs*) {
    auto d = std::make_unique<TrainData>();
    for (std::uint64_t r = 0; r < v.size(); ++r) {
      double y = 0;
      // The training view still has both columns, with the target at 1. The comparison view holds
      // the target alone, which is why loadCompareData() reads column 0.
      v.get(1, r, y);
      d->mean += y / static_cast<double>(v.size());
    }
    return d;
  }
  static std::unique_ptr<PredictData> loadPredictData(const ZFN_KIB::DataTableViewBase& v, const LoadArgs*) {
    return std::make_unique<PredictData>(PredictData{v.size(), v.getNumColumns()});
  }
  static std::unique_ptr<CompareData> loadCompareData(const ZFN_KIB::DataTableViewBase& v, const LoadArgs*) {
    auto d = std::make_unique<CompareData>();
    for (std::uint64_t r = 0; r < v.size(); ++r) {
      double y = 0;
      v.get(0, r, y);
      d->y.push_back(y);
    }
    return d;
  }
  static Model train(const TrainData& t, const KoltCommonObjects::InternalTable* params, const TrainArgs&,
                     std::size_t) {
    double shift = 0;
    // SHIFT is the single parameter, so its value is in row 0, in the column for doubles. A
    // candidate with more parameters would need a search by name as in MockCfg.
    params->getColumn(2)->get(0, shift);
    return t.mean + shift;
  }
  static double evaluate(const Model& m, const PredictData& p, const CompareData& c, const EvaluateArgs&, std::size_t) {
    EXPECT_EQ(p.cols, 1u);  // the target column is dropped
    EXPECT_EQ(p.rows, c.y.size());
    double s = 0;
    for (double y : c.y) s += (y - m) * (y - m);
    return std::sqrt(s / static_cast<double>(c.y.size()));
  }
};
}  // namespace

TEST(CVSearch, LoadedDataPerResample) {
  auto t = makeTable(
      "D", {Col{"ID", 73, {0, 1, 2, 3, 4, 5, 6, 7}}, Col{"Y", 100, {1.0, 1.0, 1.0, 1.0, 3.0, 3.0, 3.0, 3.0}}});
  ZFN_KIB::Utility::DataTableAdaptView v(t.get());
  CandidateDiscreteParameter<double> shift("SHIFT", {-1.0, 0.0, 1.0});
  ParameterGroup g(&shift, {});
  SequentialParameterSelector seq;
  LoadedCfg::LoadArgs la;
  LoadedCfg::TrainArgs ta;
  LoadedCfg::EvaluateArgs ea;
  ParameterMultipleSearch<LoadedCfg> s(root());
  // The score is an error, so the comparer is turned round and the smaller mean wins.
  s.setEvaluateResultCmp([](const double& b, const double& c) { return b > c; });
  s.kFoldSearch(v, 99, 1, 2, 2, 1, &la, &ta, &ea, &g, &seq, 3, 9, 2);
  // A second search on the same object appends: results 0 to 2 come from the folds, 3 to 5 from
  // the bootstrap, and choose() compares all six.
  s.bootstrapSearch(v, 99, 1, 2, 2, &la, &ta, &ea, &g, &seq, 3, 9, 2);
  ASSERT_EQ(s.results().size(), 6u);
  s.choose();
  ASSERT_TRUE(s.hasOptimal());
  for (const auto& r : s.results()) {
    EXPECT_TRUE(r.valid);
    EXPECT_LE(s.optimalEvaluateResult(), r.mean);  // the smaller mean wins
  }
  EXPECT_EQ(s.results()[0].folds.size(), 2u);  // k-fold: K x R slots
  EXPECT_EQ(s.results()[3].folds.size(), 2u);  // bootstrap: R slots
  const std::string json = genStatisticsJson(s.results(), METRIC_RMSE, 1);
  EXPECT_EQ(json.substr(0, 25), "{\"candidates\":[{\"TEST_RMS");
  EXPECT_NE(json.find("\"parameters\":\"SHIFT=0;\""), std::string::npos);
  EXPECT_EQ(json.back(), '\n');
}

// ---- statistics text ----------------------------------------------------------------

TEST(CVOutput, StatisticsJsonAndPieces) {
  SearchResults r(2);
  r[0].writers.emplace_back(std::make_unique<ParameterWriter<int>>(2, "K", 5));
  // This writer's first argument is 4, and "F" does not appear in the "parameters" text expected
  // below.
  r[0].writers.emplace_back(std::make_unique<ParameterWriter<int>>(4, "F", 1));
  r[0].folds = {{0.85, true}, {2.5, true}};
  r[1].writers.emplace_back(std::make_unique<ParameterWriter<int>>(2, "K", 7));
  r[1].folds = {{1.0, true}, {0.0, false}};
  // Called for its side effect: it fills in valid, mean and variance, which the texts below print.
  // The mean is (0.85 + 2.5) / 2 = 1.675 and the variance 2 * 0.825 * 0.825 = 1.36125, divided by
  // n - 1.
  chooseOptimal(r, std::less<double>());
  EXPECT_EQ(genStatisticsJson(r, METRIC_RMSE, 1),
            "{\"candidates\":[{\"TEST_RMSE\":[[0.850,2.50]],\"TEST_RMSE.MEAN\":1.6750,\"TEST_RMSE.VAR\":"
            "1.361250,\"parameters\":\"K=5;\"},{\"TEST_RMSE\":[[1.0,\"n/a\"]],\"TEST_RMSE.MEAN\":\"n/a\","
            "\"TEST_RMSE.VAR\":\"n/a\",\"parameters\":\"K=7;\"}],\"version\":\"1.0\"}\n");
  // No results give a null list and not an empty one, while zero repeats, in the next check, give
  // no text at all.
  EXPECT_EQ(genStatisticsJson({}, METRIC_RMSE, 1), "{\"candidates\":null,\"version\":\"1.0\"}\n");
  EXPECT_EQ(genStatisticsJson(r, METRIC_RMSE, 0), "");
  EXPECT_EQ(formatJsonDouble(0.0), "0.0");
  EXPECT_EQ(formatJsonDouble(1e-20), "9.999999999999999e-21");

  // 2,345 characters in pieces of 1000
  SearchResults many(1);
  many[0].writers.emplace_back(std::make_unique<ParameterWriter<std::string>>(2, "S", std::string(2000, 'q')));
  many[0].folds = {{1.0, true}};
  chooseOptimal(many, std::less<double>());
  // This local hides the helper text(), so the cells below are read through getColumn().
  const std::string text = genStatisticsJson(many, METRIC_AUC, 1);
  auto stats = statsTable();
  writeStatisticsJson(many, METRIC_AUC, 1, stats.get(), 1000);
  // The number of pieces is rounded up, so a shorter last piece gets its own row. The rows are
  // numbered from 1, and joining the values without a separator must restore the text exactly.
  const std::size_t rows = (text.size() + 999) / 1000;
  ASSERT_EQ(stats->size64(), rows);
  std::string joined;
  for (std::size_t i = 0; i < rows; ++i) {
    std::string name, value;
    stats->getColumn(0)->get(i, name);
    stats->getColumn(1)->get(i, value);
    EXPECT_EQ(name, "EVAL_RESULTS_" + std::to_string(i + 1));
    joined += value;
  }
  EXPECT_EQ(joined, text);

  // A table without a value column still gets its three rows of names, and one without columns
  // gets none. Neither is an error.
  auto one = makeTable("S", {Col{"N", 83, {}}});
  writeOptimalParameterResult(r[0], METRIC_MAE, 1, one.get());
  EXPECT_EQ(one->size64(), 3u);
  auto none = makeTable("S", {});
  writeTimeoutInformation(true, none.get());
  EXPECT_EQ(none->size64(), 0u);
}

// Result-row numbers: a default text stream's general notation, with the
// digits needed to read the same value back (expected texts: Python's "%.*g"
// at the smallest precision from 6 on that reads the value back).
TEST(CVOutput, ResultRowNumbers) {
  const std::vector<std::pair<double, std::string>> cases = {
      {20.0, "20"},
      {100.0, "100"},
      {1500.0, "1500"},
      {123456.0, "123456"},
      {1234567.0, "1234567"},
      {1e6, "1e+06"},
      {1e20, "1e+20"},
      {0.1, "0.1"},
      {0.30000000000000004, "0.30000000000000004"},
      {2.5, "2.5"},
      {-42.0, "-42"},
      {0.0, "0"},
      {1e-5, "1e-05"},
      {0.0001234, "0.0001234"},
      {1.0 / 3.0, "0.3333333333333333"},
  };
  for (const auto& [v, text] : cases) {
    EXPECT_EQ(formatResultDouble(v), text) << text;
    // The short text must read back as the same double. For 0.1 one digit is enough, while
    // 0.30000000000000004 needs 17.
    EXPECT_EQ(std::strtod(formatResultDouble(v).c_str(), nullptr), v) << text;
  }
  EXPECT_EQ(formatResultDouble(std::numeric_limits<double>::infinity()), "inf");
  // The optimal-result rows: iteration-like values stay plain integers.
  SearchResults r(1);
  r[0].folds = {{20.0, true}, {30.0, true}};
  chooseOptimal(r, std::less<double>());
  auto stats = statsTable();
  writeOptimalParameterResult(r[0], METRIC_RMSE, 1, stats.get());
  ASSERT_EQ(stats->size64(), 3u);
  const std::vector<std::string> want = {"20, 30", "25", "50"};
  for (std::size_t i = 0; i < 3; ++i) {
    std::string value;
    stats->getColumn(1)->get(i, value);
    EXPECT_EQ(value, want[i]) << i;
  }
}

// The "TEST_" rows of the chosen candidate: each fold value, the mean and the
// variance as a default text stream writes them, six significant digits
// (expected texts: Python's "%g" of the values and of statistics.mean and
// statistics.variance).
TEST(CVOutput, OptimalRowsUseTheStreamsDefaultDigits) {
  SearchResults r(1);
  r[0].folds = {{1.0 / 3.0, true}, {0.9, true}, {1.0 / 7.0, true}};
  // Fills in the mean and the variance, which writeOptimalParameterResult() takes from the result.
  chooseOptimal(r, std::less<double>());
  auto stats = statsTable();
  writeOptimalParameterResult(r[0], METRIC_ACCURACY, 1, stats.get());
  ASSERT_EQ(stats->size64(), 3u);
  const std::vector<std::pair<std::string, std::string>> want = {{"TEST_ACCURACY", "0.333333, 0.9, 0.142857"},
                                                                 {"TEST_ACCURACY.MEAN", "0.45873"},
                                                                 {"TEST_ACCURACY.VAR", "0.15511"}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(text(stats.get(), 0, i), want[i].first) << i;
    EXPECT_EQ(text(stats.get(), 1, i), want[i].second) << i;
  }
  EXPECT_EQ(formatStreamDouble(1e-5), "1e-05");
  // This format rounds to six digits and can lose information; formatResultDouble() writes the
  // same number in full as 1234567.
  EXPECT_EQ(formatStreamDouble(1234567.0), "1.23457e+06");
}

TEST(CVOutput, SplitFeatures) {
  std::map<std::string, int> m{{"A", 4}};
  // Empty pieces are skipped, repeated names fall together, and blanks are kept, so " C" is a name
  // of its own. A name already in the map has its value replaced: A goes from 4 to -1.
  splitFeatures(m, ",A,,B, C,A");
  EXPECT_EQ(m, (std::map<std::string, int>{{"A", -1}, {"B", -1}, {" C", -1}}));
  // Names are added to the map and it is not cleared first, so an empty text changes nothing.
  splitFeatures(m, "");
  EXPECT_EQ(m.size(), 3u);
}

}  // namespace cv_search_test
