// MULTIVARSTAT(_ANY) through the area object: covariance and correlation of
// the four iris columns against numpy.cov / numpy.corrcoef.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/KIBObj.h"
#include "ServiceTestTables.h"
#include "frame/ZFNKIBException.h"

namespace stat_multivar_test {

using namespace kibtest;

namespace {
// the iris columns (scikit-learn 1.2 load_iris), as in UnivarScipyFixtures.inc (first four)
const std::vector<std::vector<double>> kColumns =
#include "UnivarScipyFixtures.inc"
    ;
// expected: numpy 1.24 np.cov(X, rowvar=False) and np.corrcoef(X, rowvar=False), row-major 4 x 4
const std::vector<double> kCov = {0.6856935123042505,  -0.0424340044742729,  1.2743154362416103,   0.5162706935123044,
                                  -0.0424340044742729, 0.1899794183445188,   -0.32965637583892626, -0.12163937360178978,
                                  1.2743154362416103,  -0.32965637583892626, 3.116277852348994,    1.2956093959731536,
                                  0.5162706935123044,  -0.12163937360178978, 1.2956093959731536,   0.5810062639821029};
const std::vector<double> kCor = {
    1.0, -0.11756978413300205, 0.8717537758865829,   0.817941126271576,   -0.11756978413300205,
    1.0, -0.42844010433054003, -0.36612593253643955, 0.8717537758865829,  -0.42844010433054003,
    1.0, 0.9628654314027957,   0.817941126271576,    -0.3661259325364395, 0.9628654314027956,
    1.0};

TableHandle irisTable(const std::string& name) {
  std::vector<Col> c;
  for (std::size_t j = 0; j < 4; ++j) {
    Col col{"X" + std::to_string(j), 100, {}};
    for (double v : kColumns[j]) col.cells.push_back(v);
    c.push_back(col);
  }
  return makeTable(name, c);
}

TableHandle result(std::size_t p) {
  std::vector<Col> c{{"NAME", 83, {}}};
  for (std::size_t j = 0; j < p; ++j) c.push_back({"V" + std::to_string(j), 100, {}});
  return makeTable("RESULT", c);
}

std::string run(const TableHandle& data, const std::vector<ParamRow>& p, TableHandle& out, bool any = false) {
  CKIB kib;
  TableHandle params = makeParams(p);
  try {
    any ? kib.MULTIVARSTAT_ANY(data, params, out) : kib.MULTIVARSTAT(data, params, out);
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    return e.what();
  }
  return "";
}
}  // namespace

TEST(StatMultivar, CovarianceAndCorrelationMatchNumpy) {
  for (int type : {0, 1}) {
    for (int ds : {0, 1}) {
      TableHandle out = result(4);
      ASSERT_EQ(run(irisTable("DATA"), {{"RESULT_TYPE", type, {}, {}}, {"DATASET_TYPE", ds, {}, {}}}, out, ds == 1),
                "");
      const std::vector<double>& want = type == 0 ? kCov : kCor;
      ASSERT_EQ(out->size64(), 4u);
      for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(textAt(out.get(), 0, i), "X" + std::to_string(i));
        for (std::size_t j = 0; j < 4; ++j) {
          double v = 0;
          ASSERT_TRUE(out->getColumn(j + 1)->get(i, v));
          EXPECT_NEAR(v, want[i * 4 + j], 1e-9 * std::fabs(want[i * 4 + j]) + 1e-15) << type << " " << i << j;
        }
      }
    }
  }
}

// Both matrices are symmetric to the bit: entry (i, j) is entry (j, i).
TEST(StatMultivar, MatricesAreSymmetric) {
  std::vector<Col> small{{"A", 100, {}}, {"B", 100, {}}, {"C", 100, {}}};
  const double rows[4][3] = {{1, 2.5, 3}, {2, 1.5, 7}, {4, 0.5, 2}, {3, 3.0, 9}};
  for (const auto& r : rows)
    for (std::size_t j = 0; j < 3; ++j) small[j].cells.push_back(r[j]);
  for (const TableHandle& data : {irisTable("DATA"), makeTable("DATA", small)}) {
    const std::size_t p = data->getColumnCount();
    for (int type : {0, 1}) {
      TableHandle out = result(p);
      ASSERT_EQ(run(data, {{"RESULT_TYPE", type, {}, {}}}, out), "");
      for (std::size_t i = 0; i < p; ++i)
        for (std::size_t j = 0; j < i; ++j) {
          double a = 0, b = 0;
          ASSERT_TRUE(out->getColumn(j + 1)->get(i, a));
          ASSERT_TRUE(out->getColumn(i + 1)->get(j, b));
          EXPECT_EQ(a, b) << type << " " << i << j;
        }
    }
  }
}

// A NaN or an infinite cell is taken as it is: the centred products put NaN
// in its variable's own row and column only; every other entry is the one
// of the other columns alone. expected: numpy 1.24 np.cov / np.corrcoef
// (rowvar=False) of the table below, B holding NaN in row 2 and D inf in row 3.
TEST(StatMultivar, NotFiniteCellsMakeOnlyTheirVariableNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> columns = {
      {1, 2, 4, 7, 11}, {2, nan, 1, 5, 3}, {0.5, 1.5, -2, 4, 3}, {3, 1, inf, 2, 2}};
  std::vector<Col> c;
  for (std::size_t j = 0; j < columns.size(); ++j) {
    Col col{std::string(1, static_cast<char>('A' + j)), 100, {}};
    for (double v : columns[j]) col.cells.push_back(v);
    c.push_back(col);
  }
  // (A, A), (A, C), (C, C): every entry of B or D is NaN
  const double cov[3] = {16.5, 5.375, 5.425000000000001}, cor[3] = {0.9999999999999998, 0.5681154827915358, 1.0};
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    TableHandle out = result(4);
    ASSERT_EQ(run(makeTable("DATA", c), {{"RESULT_TYPE", type, {}, {}}}, out, type == 1), "");
    ASSERT_EQ(out->size64(), 4u);
    const double* want = type == 0 ? cov : cor;
    for (std::size_t i = 0; i < 4; ++i)
      for (std::size_t j = 0; j < 4; ++j) {
        double v = 0;
        ASSERT_TRUE(out->getColumn(j + 1)->get(i, v)) << i << j;
        if (i % 2 == 1 || j % 2 == 1) {
          EXPECT_TRUE(std::isnan(v)) << i << j << ": " << v;
        } else {
          const double w = want[(i == 2) + (j == 2)];
          EXPECT_NEAR(v, w, 1e-12 * std::fabs(w)) << i << j;
        }
      }
  }
}

TEST(StatMultivar, Refused) {
  TableHandle out = result(1);
  EXPECT_NE(run(makeTable("", {{"A", 100, {1.0, {}}}}), {}, out).find("Input Data Table"), std::string::npos);
  EXPECT_NE(run(makeTable("", {{"A", 100, {}}}), {}, out).find("Input Data Table"), std::string::npos);
  EXPECT_NE(run(makeTable("D", {{"A", 100, {1.0, 1.0}}}), {{"RESULT_TYPE", 1, {}, {}}}, out).find("constant"),
            std::string::npos);
  EXPECT_NE(run(makeTable("D", {{"A", 100, {1.0, 2.0}}}), {{"DATASET_TYPE", 2, {}, {}}}, out).find("DATASET_TYPE"),
            std::string::npos);
  TableHandle wide = result(2);
  EXPECT_NE(run(makeTable("D", {{"A", 100, {1.0, 2.0}}}), {}, wide).find("73001063"), std::string::npos);
}

}  // namespace stat_multivar_test
