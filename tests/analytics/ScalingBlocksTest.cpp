// SCALINGRANGE scales whole columns on several jobs: its results, model and
// statistics are bit for bit those of one column scaler run over each whole
// column, whatever the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <KoltCommonObjects/ColumnBase.h>

#include "DataPreProcessing/Binning/KIBBinning.h"
#include "DataPreProcessing/ScalingRange/ColumnScaler.h"
#include "frame/KIBObj.h"
#include "ServiceTestTables.h"
#include "frame/ZFNKIBException.h"
#include "services/kibDefines.h"

namespace scaling_blocks_test {

using namespace kibtest;

namespace {

// Rows spanning several blocks and a partial last one.
constexpr int kRows = 70001;

// ID; A doubles whose minimum 0 occurs as -0.0 and +0.0 and whose maximum
// repeats; B integers; C doubles written into an integer result column; D a
// NaN among doubles; E constant (ignored under min-max and z-score).
TableHandle blockData() {
  // Type code 73 marks an integer column and 100 a double one, so B is read as integers while its
  // result column takes doubles.
  Col id{"ID", 73, {}}, a{"A", 100, {}}, b{"B", 73, {}}, c{"C", 100, {}}, d{"D", 100, {}}, e{"E", 100, {}};
  for (int i = 0; i < kRows; ++i) {
    id.cells.push_back(i);
    double va = std::fabs(std::sin(0.37 * i)) * 7.0;
    // Row 7 gets -0.0 and row 40007 gets +0.0. Row 0 is already +0.0 because sin(0) is 0, so the
    // two zeros tie for the minimum and only the sign bit tells which row was picked.
    if (i % 40000 == 7) va = (i / 40000) % 2 ? 0.0 : -0.0;
    // Rows 5, 33338 and 66671 hold 7.5, above the 7.0 that the sine term can reach, so the maximum
    // is known and stands far apart in the column.
    if (i % 33333 == 5) va = 7.5;
    a.cells.push_back(va);
    b.cells.push_back((i * 7919) % 1001 - 500);
    c.cells.push_back(std::cos(0.11 * i) * 3.0e4 + (i % 17));
    // The one NaN stands near the end, so a job that handles a late part of the column has to make
    // it count for the whole column.
    d.cells.push_back(i == 65600 ? std::numeric_limits<double>::quiet_NaN() : 1.0 + std::sin(0.5 * i));
    e.cells.push_back(2.5);
  }
  return makeTable("DATA", {id, a, b, c, d, e});
}

TableHandle blockResult() {
  // C is an integer column here although its source holds doubles, so the conversion on writing is
  // compared too. The reference scalers and the service each fill a fresh table of this shape.
  return makeTable("RESULT",
                   {{"ID", 73, {}}, {"A", 100, {}}, {"B", 100, {}}, {"C", 73, {}}, {"D", 100, {}}, {"E", 100, {}}});
}

// The cells of a column as bit patterns (NULL as a marker), so that -0.0 and NaN compare exactly.
std::vector<std::uint64_t> bits(const KoltCommonObjects::ColumnBase* col) {
  std::vector<std::uint64_t> out;
  for (std::uint32_t r = 0; r < col->size(); ++r) {
    double v = 0;
    if (!col->get(r, v)) {
      // The marker is a NaN pattern with the quiet bit clear, so it matches neither a finite
      // number nor the quiet NaN stored in D.
      out.push_back(0x7ff0dead0000beefULL);
      continue;
    }
    std::uint64_t u = 0;
    // Comparing doubles with == would call -0.0 and +0.0 equal and a NaN unequal to itself; the
    // copied bytes avoid both.
    std::memcpy(&u, &v, sizeof u);
    out.push_back(u);
  }
  return out;
}

// The zscore member matters for scaling 1 alone; the other methods carry 0 and the test does not
// pass it on.
struct Method {
  int scaling;
  int zscore;
};

}  // namespace

TEST(ScalingRange, BlocksMatchTheWholeColumnScalerAtEveryThreadCount) {
  auto d = blockData();
  auto& alloc = ZFN_KIB::getGlobalKIBAllocator();
  for (const Method m : {Method{0, 0}, Method{1, 0}, Method{1, 1}, Method{1, 2}, Method{2, 0}}) {
    SCOPED_TRACE("SCALING_METHOD " + std::to_string(m.scaling) + " Z-SCORE_METHOD " + std::to_string(m.zscore));
    // Expected: each whole column through its scaler in one sweep.
    auto want = blockResult();
    // The code picks the reference scaler below: 0 is min-max, 4 decimal, 1 mean/SD, 2 mean/MAD,
    // and whatever is left falls to median/MAD.
    const int code = ZFN_KIB::getScalingType(m.scaling, m.zscore);
    std::vector<int> wantIgnored;
    // Column 0 is the ID, which is not scaled and is compared with the source directly further
    // down.
    for (std::size_t c = 1; c < d->getColumnCount(); ++c) {
      const auto* src = d->getColumn(c);
      bool ignored = false;
      if (code == 0) {
        ZFN_KIB::MinMaxColumnScaler sc(alloc, src);
        sc.readDataFromColumn(src);
        sc.initialize();
        // The target range has to be the one passed as NEW_MIN and NEW_MAX below, or the two
        // results would differ for a reason unrelated to blocks.
        sc.m_newMin = -1.0;
        sc.m_newMax = 3.0;
        // IGNORE_COLUMN is the counterpart of DIVISION_BY_ZERO_HANDLER 0 in the service call; the
        // flag reports whether the column was left unscaled.
        sc.scale(want->getColumn(c), ZFN_KIB::ColumnScalerBase::IGNORE_COLUMN, ignored);
      } else if (code == 4) {
        ZFN_KIB::DecimalColumnScaler sc(alloc, src);
        sc.readDataFromColumn(src);
        sc.initialize();
        sc.scale(want->getColumn(c), ZFN_KIB::ColumnScalerBase::IGNORE_COLUMN, ignored);
      } else {
        std::unique_ptr<ZFN_KIB::ZscoreColumnScaler> sc;
        if (code == 1)
          sc = std::make_unique<ZFN_KIB::MeanSDColumnScaler>(alloc, src);
        else if (code == 2)
          sc = std::make_unique<ZFN_KIB::MeanMADColumnScaler>(alloc, src);
        else
          sc = std::make_unique<ZFN_KIB::MedianMADColumnScaler>(alloc, src);
        sc->readDataFromColumn(src);
        sc->initialize();
        sc->scale(want->getColumn(c), ZFN_KIB::ColumnScalerBase::IGNORE_COLUMN, ignored);
      }
      wantIgnored.push_back(ignored);
    }
    std::string model1;
    std::vector<std::string> stats1;
    // The single-threaded run must come first: its model and statistics are stored and become the
    // reference for the run with 8 threads.
    for (int threads : {1, 8}) {
      SCOPED_TRACE("THREAD_NUMBER " + std::to_string(threads));
      auto r = blockResult();
      auto mt = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"CONTENT", 83, {}}});
      auto st = makeTable("STAT", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
      auto ph = makeTable("PH", {});
      std::vector<ParamRow> rows{{"SCALING_METHOD", m.scaling, {}, {}},
                                 {"DIVISION_BY_ZERO_HANDLER", 0, {}, {}},
                                 {"THREAD_NUMBER", threads, {}, {}}};
      if (m.scaling == 0) {
        rows.push_back({"NEW_MIN", {}, -1.0, {}});
        rows.push_back({"NEW_MAX", {}, 3.0, {}});
      }
      if (m.scaling == 1) rows.push_back({"Z-SCORE_METHOD", m.zscore, {}, {}});
      auto p = makeParams(rows);
      CKIB kib;
      ASSERT_NO_THROW(kib.SCALINGRANGE_ANY(d, p, r, mt, st, ph));
      EXPECT_EQ(bits(r->getColumn(0)), bits(d->getColumn(0)));
      for (std::size_t c = 1; c < d->getColumnCount(); ++c)
        EXPECT_EQ(bits(r->getColumn(c)), bits(want->getColumn(c))) << "column " << c;
      std::vector<std::string> stats;
      int ignoredRows = 0;
      for (std::uint32_t row = 0; row < st->size(); ++row) {
        stats.push_back(textAt(st.get(), 0, row) + "=" + textAt(st.get(), 1, row));
        // The comparison adds 1 for each IGNORED_COLUMN row. The expected count comes from the
        // reference scalers, since which columns are ignored depends on the method.
        ignoredRows += textAt(st.get(), 0, row) == "IGNORED_COLUMN";
      }
      int wantIgnoredRows = 0;
      for (int i : wantIgnored) wantIgnoredRows += i;
      EXPECT_EQ(ignoredRows, wantIgnoredRows);
      const std::string model = ZFN_KIB::readModelPieces(mt.get());
      if (threads == 1) {
        model1 = model;
        stats1 = stats;
      } else {
        EXPECT_EQ(model, model1);
        EXPECT_EQ(stats, stats1);
      }
    }
  }
}

TEST(ScalingRange, ZeroDivisorRaisesForTheFirstColumnInOrder) {
  // Two constant columns: the error names the first, at any thread count.
  Col id{"ID", 73, {}}, a{"A", 100, {}}, b{"B", 100, {}}, c{"C", 100, {}};
  // A cycles through 0 to 10 and scales normally, while B and C are constant. C may be met by
  // another job before B is, yet the message has to name B.
  for (int i = 0; i < 40000; ++i) {
    id.cells.push_back(i);
    a.cells.push_back(static_cast<double>(i % 11));
    b.cells.push_back(4.0);
    c.cells.push_back(-1.0);
  }
  auto d = makeTable("DATA", {id, a, b, c});
  for (int threads : {1, 8}) {
    auto r = makeTable("RESULT", {{"ID", 73, {}}, {"A", 100, {}}, {"B", 100, {}}, {"C", 100, {}}});
    // DIVISION_BY_ZERO_HANDLER is left out, so the default applies and a zero range raises an
    // error.
    auto p = makeParams({{"SCALING_METHOD", 0, {}, {}},
                         {"NEW_MIN", {}, 0.0, {}},
                         {"NEW_MAX", {}, 1.0, {}},
                         {"THREAD_NUMBER", threads, {}, {}}});
    CKIB kib;
    // If nothing is thrown the text stays empty and the search below fails, so a missing error is
    // caught as well as a wrong one.
    std::string err;
    try {
      kib.SCALINGRANGE(d, p, r);
    } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
      err = e.what();
    }
    EXPECT_NE(err.find("'Min-max' on column 'B' will cause division by zero"), std::string::npos) << err;
  }
}

// The block extremes are std::minmax_element's picks (first smallest, last
// largest, bit for bit), over every tail length and with signed zeros,
// infinities and NaNs.
TEST(ScalingRange, BlockRangeIsMinmaxElementsPick) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::vector<double>> cases = {
      {3.5},
      {-0.0, 0.0},
      {0.0, -0.0},
      {1.0, -0.0, 2.0, 0.0, -0.0, 0.5, 0.0},
      {-1.0, -2.0, -0.0, -3.0, 0.0},
      {0.0, 0.0, -0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0},
      {5.0, -inf, 2.0, inf, 1.0, 4.0},
      {2.0, 1.0, 1.0, 2.0, 3.0, 3.0, 0.5, 0.5},
  };
  const auto bitsOf = [](double v) {
    std::uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    return u;
  };
  for (const auto& base : cases)
    for (std::size_t rotate = 0; rotate < base.size(); ++rotate) {
      std::vector<double> x(base.begin() + static_cast<std::ptrdiff_t>(rotate), base.end());
      // Moving the first elements to the back brings each value to each position. For {-0.0, 0.0}
      // the smallest is -0.0 and the largest 0.0; rotated by one it is the other way round.
      x.insert(x.end(), base.begin(), base.begin() + static_cast<std::ptrdiff_t>(rotate));
      const auto [a, b] = std::minmax_element(x.begin(), x.end());
      // No case contains 9.0, so a bound that blockRange leaves unwritten shows up as a mismatch.
      double lo = 9.0, hi = 9.0;
      EXPECT_FALSE(ZFN_KIB::MinMaxColumnScaler::blockRange(x.data(), x.size(), lo, hi));
      EXPECT_EQ(bitsOf(lo), bitsOf(*a)) << "rows " << x.size() << " rotation " << rotate;
      EXPECT_EQ(bitsOf(hi), bitsOf(*b)) << "rows " << x.size() << " rotation " << rotate;
      for (std::size_t at = 0; at < x.size(); ++at) {
        // A fresh copy for each position keeps exactly one NaN in the block. The returned flag
        // alone is checked then, not the two bounds.
        std::vector<double> y = x;
        y[at] = nan;
        EXPECT_TRUE(ZFN_KIB::MinMaxColumnScaler::blockRange(y.data(), y.size(), lo, hi)) << "NaN at " << at;
      }
    }
}

}  // namespace scaling_blocks_test
