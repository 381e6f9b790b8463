// CROSTON and its forms through the area object: fitted values and forecasts
// against a numpy transcription (SmoothingFixtures.py), the finite start of a
// history with one demand or with demands that cancel, the per-group form and
// the refusals.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EntryTestSupport.h"
#include "../support/JobCapture.h"
#include "frame/KIBObj.h"

namespace croston_test {

using namespace kibtest;

namespace {

// The fixture file fills this struct by position, so the order of the fields must match it. fitted
// has one value per entry of x, and the length of forecast sets how many periods are asked for.
struct CrostonCase {
  double alpha;
  int method, smoothLast;
  std::vector<double> x, fitted, forecast;
};

// expected: numpy transcription (SmoothingFixtures.py)
const std::vector<CrostonCase> kCroston = {
#define SMOOTH_CROSTON_CASES
#include "SmoothingFixtures.inc"
#undef SMOOTH_CROSTON_CASES
};

// IDs are consecutive from first: three values with first = 11 get 11, 12 and 13.
TableHandle demandTable(const std::vector<double>& v, int first = 1) {
  Col id{"TS_ID", 73, {}}, val{"TS_DATA", 100, {}};
  for (std::size_t i = 0; i < v.size(); ++i) {
    id.cells.push_back(first + static_cast<int>(i));
    val.cells.push_back(v[i]);
  }
  return makeTable("DATA", {id, val});
}
TableHandle result() { return makeTable("RESULT", {{"TS_ID", 73, {}}, {"TS_DATA", 100, {}}}); }
TableHandle stats() { return makeTable("STATS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 100, {}}}); }

}  // namespace

TEST(CrostonEntry, MatchesTranscription) {
  CKIB kib;
  for (const CrostonCase& c : kCroston) {
    const int H = static_cast<int>(c.forecast.size());
    const auto p = makeParams({{"ALPHA", {}, c.alpha, {}},
                               {"METHOD", c.method, {}, {}},
                               {"SMOOTH_DISTANCE_IN_LAST_PERIOD", c.smoothLast, {}, {}},
                               {"FORECAST_NUM", H, {}, {}},
                               {"MEASURE_NAME", {}, {}, "MAD"}});
    // Each case gets empty tables, as the row counts below are exact.
    TableHandle r = result(), s = stats();
    ASSERT_EQ(nonFatal([&] { kib.CROSTON(demandTable(c.x, 11), p, r, s); }), "<none>");
    const std::size_t n = c.x.size();
    // Fitted rows come first, then the forecasts, with the IDs running on: 10 observations from ID
    // 11 and 3 forecasts would end at ID 23.
    ASSERT_EQ(r->size64(), n + H);
    double mad = 0;
    for (std::size_t k = 0; k < n; ++k) {
      EXPECT_EQ(doubleAt(r, 0, k), 11.0 + k);
      EXPECT_NEAR(doubleAt(r, 1, k), c.fitted[k], 1e-12) << k;
      // The error is summed from the fixture's fitted values and not from the returned ones, so
      // the reported MAD is checked independently.
      mad += std::fabs(c.x[k] - c.fitted[k]);
      EXPECT_TRUE(std::isfinite(doubleAt(r, 1, k)));
    }
    for (int j = 0; j < H; ++j) {
      EXPECT_EQ(doubleAt(r, 0, n + j), 11.0 + n + j);
      EXPECT_NEAR(doubleAt(r, 1, n + j), c.forecast[j], 1e-12) << j;
    }
    ASSERT_EQ(s->size64(), 1u);
    EXPECT_EQ(textAt(s.get(), 0, 0), "MAD");
    EXPECT_NEAR(doubleAt(s, 1, 0), mad / n, 1e-12);
  }
}

TEST(CrostonEntry, OneDemandForecastsDemandNotZero) {
  // one demand of 5 in period 4: the interval starts at 4 periods, and the
  // sporadic forecast repeats 5 every 4 periods after it
  CKIB kib;
  TableHandle r = result(), s = stats();
  // With EXPOST_FLAG 0 the fitted rows are left out, so the result has the six forecasts only and
  // starts at ID 7.
  kib.CROSTON(demandTable({0, 0, 0, 5, 0, 0}), makeParams({{"FORECAST_NUM", 6, {}, {}}, {"EXPOST_FLAG", 0, {}, {}}}), r,
              s);
  ASSERT_EQ(r->size64(), 6u);
  // The forecasts cover periods 7 to 12. Four periods after the demand in period 4 is period 8,
  // then 12, which are entries 1 and 5.
  const double expected[] = {0, 5, 0, 0, 0, 5};
  for (int j = 0; j < 6; ++j) EXPECT_DOUBLE_EQ(doubleAt(r, 1, j), expected[j]) << j;
  EXPECT_EQ(doubleAt(r, 0, 0), 7.0);
  EXPECT_EQ(s->size64(), 0u);  // no MEASURE_NAME
}

// The series and its fitted values live in the call's "KIBCrostonAllocator";
// the accuracy measures work in a second node of that name.
TEST(CrostonEntry, SeriesAndMeasuresInTheirAllocators) {
  CKIB kib;
  std::vector<double> x(1000, 0.0);
  // Every third period has a demand; the added 1 keeps it above zero where k is a multiple of 7.
  for (std::size_t k = 0; k < x.size(); k += 3) x[k] = 1.0 + static_cast<double>(k % 7);
  TableHandle r = result(), s = stats();
  const auto report = zfntest::allocatorReportOf([&] {
    kib.CROSTON(demandTable(x), makeParams({{"FORECAST_NUM", 2, {}, {}}, {"MEASURE_NAME", {}, {}, "MAD"}}), r, s);
  });
  ASSERT_EQ(s->size64(), 1u);
  std::vector<std::uint64_t> peaks;
  for (const auto& a : report)
    if (a.name == "KIBCrostonAllocator") peaks.push_back(a.peakBytes);
  // The nodes are told apart by their order in the report: the series first, the measures second.
  ASSERT_EQ(peaks.size(), 2u);
  // For 1,000 periods this is 2 * 1000 * 8 = 16,000 bytes.
  EXPECT_GE(peaks[0], 2 * x.size() * sizeof(double));  // observed and fitted values
  EXPECT_GT(peaks[1], 0u);                             // the measures' name maps
  // without MEASURE_NAME the calculator is still built there first: its
  // dictionary of the nine names, a tree node (three links and a colour,
  // 32 bytes) and a key string (32 bytes) each
  TableHandle r2 = result(), s2 = stats();
  const auto unasked = zfntest::allocatorReportOf([&] {
    kib.CROSTON(demandTable(x), makeParams({{"FORECAST_NUM", 2, {}, {}}}), r2, s2);
  });
  EXPECT_EQ(s2->size64(), 0u);
  peaks.clear();
  for (const auto& a : unasked)
    if (a.name == "KIBCrostonAllocator") peaks.push_back(a.peakBytes);
  ASSERT_EQ(peaks.size(), 2u);
  // At least 9 * 64 = 576 bytes, although no measure was asked for.
  EXPECT_GE(peaks[1], 9u * (32 + 32));
}

TEST(CrostonEntry, CallerTableUnchangedAndRefusals) {
  CKIB kib;
  // Cell() is a null. Here it leads the series, and the run starts at the first value after it.
  Col id{"TS_ID", 73, {1, 2, 3, 4}}, val{"TS_DATA", 100, {Cell(), 2.0, 0.0, 3.0}};
  TableHandle data = makeTable("DATA", {id, val});
  TableHandle r = result(), s = stats();
  ASSERT_EQ(nonFatal([&] { kib.CROSTON(data, makeParams({{"FORECAST_NUM", 1, {}, {}}}), r, s); }), "<none>");
  // The leading null is skipped for the calculation only; the caller's table keeps its four rows.
  EXPECT_EQ(data->size64(), 4u);
  EXPECT_EQ(r->size64(), 4u);  // three observed periods from ID 2, one forecast
  EXPECT_EQ(doubleAt(r, 0, 0), 2.0);

  // Returns the error text of a run on a valid series, so that the parameters alone can cause the
  // refusal.
  auto refused = [&](const std::vector<ParamRow>& rows) {
    TableHandle rr = result(), ss = stats();
    return nonFatal([&] { kib.CROSTON(demandTable({1, 0, 2}), makeParams(rows), rr, ss); });
  };
  // Each set breaks one rule. ALPHA is refused at both 0 and 1, so it must lie strictly between
  // them. RAW_DATA_COL is refused at the ID column, 0, and at 2, one past the last column of a
  // two-column table.
  for (const auto& rows : std::vector<std::vector<ParamRow>>{{{"ALPHA", {}, 0.0, {}}},
                                                             {{"ALPHA", {}, 1.0, {}}},
                                                             {{"RAW_DATA_COL", 2, {}, {}}},
                                                             {{"RAW_DATA_COL", 0, {}, {}}},
                                                             {{"METHOD", 2, {}, {}}},
                                                             {{"FORECAST_NUM", 2147483647, {}, {}}}})
    EXPECT_NE(refused(rows).find("[73001043]"), std::string::npos) << rows[0].name;
  EXPECT_NE(refused({}).find("[73001021]"), std::string::npos);  // empty parameter table
  // This null lies between two values. Unlike the leading null above, it is refused, and with a
  // code of its own.
  Col bid{"TS_ID", 73, {1, 2, 3}}, bval{"TS_DATA", 100, {1.0, Cell(), 3.0}};
  TableHandle rr = result(), ss = stats();
  EXPECT_NE(nonFatal([&] {
              kib.CROSTON(makeTable("DATA", {bid, bval}), makeParams({{"METHOD", 0, {}, {}}}), rr, ss);
            }).find("[73001020]"),
            std::string::npos);
  // NOEXCEPT: the error row instead of the exception
  TableHandle errors = makeTable("ERR", {{"T", 83, {}}, {"E", 73, {}}, {"M", 83, {}}});
  EXPECT_EQ(nonFatal([&] {
              kib.CROSTONNOEXCEPT(demandTable({1, 0, 2}), makeParams({{"ALPHA", {}, 2.0, {}}}), rr, ss, errors);
            }),
            "<none>");
  // The code in the error row is the one that the throwing form reports for a bad ALPHA.
  ASSERT_EQ(errors->size64(), 1u);
  EXPECT_EQ(doubleAt(errors, 1, 0), 73001043.0);
}

TEST(CrostonEntry, MassiveEqualsSingleGroupRuns) {
  CKIB kib;
  // The index needs at least three cases in the fixture file.
  const std::vector<double> a = kCroston[2].x, b = {0, 3, 0, 0, 4, 0, 0, 0, 2};
  Col g{"G", 83, {}}, id{"T", 73, {}}, val{"V", 100, {}};
  Col pg{"G", 83, {}}, pn{"NAME", 83, {}}, pi{"I", 73, {}}, pd{"D", 100, {}}, ps{"S", 83, {}};
  std::vector<TableHandle> single;
  const std::vector<ParamRow> prm = {{"FORECAST_NUM", 4, {}, {}}, {"ALPHA", {}, 0.25, {}}};
  // Group A is run first and B second, so single[0] and single[1] line up with got[0] and got[1]
  // below.
  for (const auto& [group, v] : {std::pair<std::string, std::vector<double>>{"A", a}, {"B", b}}) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      g.cells.push_back(group);
      // IDs start again at 1 in each group, so the same ID occurs in both and only the group
      // column separates the series.
      id.cells.push_back(static_cast<int>(i + 1));
      val.cells.push_back(v[i]);
    }
    // The parameters are repeated under each group's name. Cells a parameter does not use stay
    // null, such as the integer cell of ALPHA.
    for (const ParamRow& row : prm) {
      pg.cells.push_back(group);
      pn.cells.push_back(row.name);
      pi.cells.push_back(row.i);
      pd.cells.push_back(row.d);
      ps.cells.push_back(row.s);
    }
    TableHandle r = result(), s = stats();
    // The single run gets the same values and parameters as the group, which makes it the expected
    // result.
    kib.CROSTON(demandTable(v), makeParams(prm), r, s);
    single.push_back(r);
  }
  TableHandle r = makeTable("R", {{"G", 83, {}}, {"T", 73, {}}, {"V", 100, {}}});
  TableHandle s = makeTable("S", {{"G", 83, {}}, {"N", 83, {}}, {"V", 100, {}}});
  TableHandle errors = makeTable("ERR", {{"G", 83, {}}, {"T", 83, {}}, {"E", 73, {}}, {"M", 83, {}}});
  ASSERT_EQ(nonFatal([&] {
              kib.MASSIVE_CROSTON(makeTable("DATA", {g, id, val}), makeTable("P", {pg, pn, pi, pd, ps}), r, s, errors);
            }),
            "<none>");
  EXPECT_EQ(errors->size64(), 0u);
  std::vector<double> got[2];
  // Rows are sorted by their group name, so the check does not depend on which group is written
  // first, only on the order within a group.
  for (std::uint64_t i = 0; i < r->size64(); ++i)
    got[textAt(r.get(), 0, i) == "A" ? 0 : 1].push_back(doubleAt(r, 2, i));
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(got[k].size(), single[k]->size64());
    // The group column comes first in the massive result, so the value in column 2 there is in
    // column 1 of the single run.
    for (std::size_t i = 0; i < got[k].size(); ++i) EXPECT_DOUBLE_EQ(got[k][i], doubleAt(single[k], 1, i));
  }
}

}  // namespace croston_test
