// UNIVARSTAT over many columns sharing one working array: every column gets
// its own statistics, and of several failing columns the first one (in column
// order) is reported with nothing written.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/KIBObj.h"
#include "ServiceTestTables.h"
#include "frame/ZFNKIBException.h"

namespace univar_columns_test {

using namespace kibtest;

namespace {

TableHandle table(const std::vector<std::vector<double>>& cols) {
  std::vector<Col> c;
  for (std::size_t j = 0; j < cols.size(); ++j) {
    Col col{"X" + std::to_string(j), 100, {}};
    for (double v : cols[j]) col.cells.push_back(Cell(v));
    c.push_back(col);
  }
  return makeTable("DATA", c);
}

TableHandle resultFor(std::size_t m) {
  std::vector<Col> c{{"STATISTICS_NAME", 83, {}}};
  for (std::size_t j = 0; j < m; ++j) c.push_back({"R" + std::to_string(j), 100, {}});
  return makeTable("RESULT", c);
}

std::string run(const TableHandle& data, TableHandle& out) {
  CKIB kib;
  TableHandle params = makeParams({});
  try {
    kib.UNIVARSTAT(data, params, out);
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(UnivarColumns, EachColumnItsOwnStatistics) {
  // Column j holds 1 .. 5 scaled by j + 1 and shifted by j: mean 3 (j + 1) + j,
  // variance 2.5 (j + 1)^2, skewness 0, kurtosis -1.2 (types 1).
  std::vector<std::vector<double>> cols;
  for (int j = 0; j < 17; ++j) {
    std::vector<double> v;
    for (int i = 1; i <= 5; ++i) v.push_back(i * (j + 1.0) + j);
    cols.push_back(v);
  }
  const TableHandle data = table(cols);
  for (int rep = 0; rep < 3; ++rep) {
    TableHandle out = resultFor(cols.size());
    ASSERT_EQ(run(data, out), "");
    for (std::size_t j = 0; j < cols.size(); ++j) {
      const double s = j + 1.0;
      const double want[8] = {3 * s + j, 3 * s + j, 1.5 * s + j, 4.5 * s + j, 2.5 * s * s, std::sqrt(2.5) * s, 0, -1.2};
      for (int r = 0; r < 8; ++r) {
        double got = std::numeric_limits<double>::quiet_NaN();
        out->getColumn(j + 1)->get(r, got);
        EXPECT_NEAR(got, want[r], 1e-12 * std::fabs(want[r]) + 1e-13) << "column " << j << " row " << r;
      }
    }
  }
}

TEST(UnivarColumns, FirstFailingColumnIsReported) {
  std::vector<std::vector<double>> cols(12, std::vector<double>{1, 2, 3, 4, 5});
  // Column 7: finite mean, squared sum beyond the double range.
  cols[7] = {1e308, -1e308, 1e308, -1e308, 1e308};
  // Columns 9 and 11: infinite values, the mean fails.
  cols[9] = {1, std::numeric_limits<double>::infinity(), 3, 4, 5};
  cols[11] = {1, std::numeric_limits<double>::infinity(), 3, 4, 5};
  const TableHandle data = table(cols);
  for (int rep = 0; rep < 10; ++rep) {
    TableHandle out = resultFor(cols.size());
    const std::string err = run(data, out);
    EXPECT_NE(err.find("statSquaredSum"), std::string::npos) << err;
    EXPECT_EQ(out->size64(), 0u);
  }
}

}  // namespace univar_columns_test
