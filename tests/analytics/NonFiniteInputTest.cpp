// What a call refuses before it computes: a double data cell that is NaN or
// infinite (named by table, column and row), a number literal of a CSV file
// beyond the range of a double (named by file, line and column), and the
// parameter rows that do not give one finite value (a double parameter that
// is not finite, a single-valued parameter on two rows, a row filling two
// value columns), named by parameter and rows. A function that says what it
// does with such values (the scalers) still takes them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../support/ZfncallRun.h"
#include "EntryTestSupport.h"
#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"
#include "services/kibParameters.h"

namespace non_finite_input_test {

using kibtest::Cell;
using kibtest::Col;
using kibtest::makeParams;
using kibtest::makeTable;
using kibtest::nonFatal;
using kibtest::ParamRow;
using kibtest::TableHandle;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Eight rows of two well-separated groups, with `bad` in row `row` (0-based)
// of column `column` (0 A, 1 B).
TableHandle groups(std::size_t column = 0, std::size_t row = 0, std::optional<double> bad = std::nullopt) {
  Col id{"ID", 73, {}}, a{"A", 100, {}}, b{"B", 100, {}};
  for (int r = 0; r < 8; ++r) {
    id.cells.push_back(r + 1);
    a.cells.push_back(r < 4 ? 0.1 * r : 10.0 + 0.1 * r);
    b.cells.push_back(r < 4 ? 1.0 : 20.0);
  }
  if (bad) (column == 0 ? a : b).cells[row] = Cell(*bad);
  return makeTable("DATA", {id, a, b});
}

std::string kmeans(const TableHandle& data, const std::vector<ParamRow>& rows) {
  CKIB kib;
  TableHandle result = makeTable("RESULT", {{"ID", 73, {}}, {"CLUSTER_ID", 73, {}}, {"DISTANCE", 100, {}}});
  TableHandle centers = makeTable("CENTER_POINTS", {{"CLUSTER_ID", 73, {}}, {"A", 100, {}}, {"B", 100, {}}});
  return nonFatal([&] { kib.KMEANS(data, makeParams(rows), result, centers); });
}

// The reader's error text; "<none>" when it raises none.
std::string readerError(const std::function<void()>& f) {
  const std::string e = kibtest::textOf(f);
  return e.empty() ? "<none>" : e;
}

}  // namespace

TEST(NonFiniteInput, DataCellsAreRefusedNamingTableColumnAndRow) {
  struct Case {
    std::size_t column, row;
    double value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0, 0, kNaN, "Invalid value:nan, row 1 of column A of table DATA is not a finite number."},
      {1, 5, kInf, "Invalid value:inf, row 6 of column B of table DATA is not a finite number."},
      {0, 7, -kInf, "Invalid value:-inf, row 8 of column A of table DATA is not a finite number."},
  };
  const std::vector<ParamRow> params = {{"GROUP_NUMBER", 2, {}, {}}};
  ASSERT_EQ(kmeans(groups(), params), "<none>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TableHandle data = groups(c.column, c.row, c.value);
    EXPECT_EQ(kmeans(data, params), c.text);
    // the caller's table as it was
    double v = 0;
    const bool isNull = !data->getColumn(c.column + 1)->get(c.row, v);
    EXPECT_FALSE(isNull);
    EXPECT_EQ(std::isnan(v), std::isnan(c.value));
    if (!std::isnan(c.value)) {
      EXPECT_EQ(v, c.value);
    }
  }
  // a NULL cell is no value, not a refused one
  TableHandle withNull = groups();
  withNull->getColumn(1)->setNull(2);
  EXPECT_EQ(kmeans(withNull, params).find("not a finite number"), std::string::npos);
}

TEST(NonFiniteInput, AFunctionThatSaysWhatItDoesWithThemStillTakesThem) {
  // min-max scaling keeps a NaN cell where it was
  CKIB kib;
  TableHandle data = makeTable("DATA", {{"ID", 73, {1, 2, 3}}, {"X", 100, {1.0, kNaN, 3.0}}});
  TableHandle result = makeTable("RESULT", {{"ID", 73, {}}, {"X", 100, {}}});
  TableHandle model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"CONTENT", 83, {}}});
  TableHandle stat = makeTable("STAT", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
  TableHandle placeholder = makeTable("PH", {});
  const auto params = makeParams({{"SCALING_METHOD", 0, {}, {}}, {"NEW_MIN", {}, 0.0, {}}, {"NEW_MAX", {}, 1.0, {}}});
  EXPECT_EQ(nonFatal([&] { kib.SCALINGRANGE_ANY(data, params, result, model, stat, placeholder); }), "<none>");
  ASSERT_EQ(result->size64(), 3u);
  double v = 0;
  ASSERT_TRUE(result->getColumn(1)->get(1, v));
  EXPECT_TRUE(std::isnan(v));
}

TEST(NonFiniteInput, ParameterRowsGiveOneFiniteValue) {
  using ZFN_KIB::KibParameters;
  struct Case {
    std::vector<ParamRow> rows;
    std::string text;
  };
  const std::string invalid = "KIB error[73001043]:Value ";
  const std::vector<Case> doubles = {
      {{{"GROUP_NUMBER", 2, {}, {}}, {"EXIT_THRESHOLD", {}, kNaN, {}}},
       invalid + "nan of parameter EXIT_THRESHOLD is invalid. Row 2 of the parameter table gives a number that is "
                 "not finite."},
      {{{"EXIT_THRESHOLD", {}, kInf, {}}},
       invalid + "inf of parameter EXIT_THRESHOLD is invalid. Row 1 of the parameter table gives a number that is "
                 "not finite."},
      {{{"EXIT_THRESHOLD", {}, -kInf, {}}},
       invalid + "-inf of parameter EXIT_THRESHOLD is invalid. Row 1 of the parameter table gives a number that is "
                 "not finite."},
      {{{"EXIT_THRESHOLD", {}, 1e-6, {}}, {"X", {}, {}, {}}, {"EXIT_THRESHOLD", {}, 1e-3, {}}},
       invalid + "[1e-06, 0.001] of parameter EXIT_THRESHOLD is invalid. The parameter takes one value; rows 1 and 3 "
                 "of the parameter table both give it."},
      {{{"EXIT_THRESHOLD", 1, 1e-6, {}}},
       invalid + "[1, 1e-06] of parameter EXIT_THRESHOLD is invalid. Row 1 of the parameter table fills more than one "
                 "value column."},
  };
  for (const Case& c : doubles) {
    SCOPED_TRACE(c.text);
    auto p = makeParams(c.rows);
    KibParameters<double> dp(p.get());
    EXPECT_EQ(readerError([&] { dp.registerParameter("EXIT_THRESHOLD", 1e-6); }), c.text);
    double v = 0;
    EXPECT_EQ(readerError([&] { ZFN_KIB::getFloatArgValue(v, "EXIT_THRESHOLD", 1e-6, p.get()); }) == "<none>",
              c.text.find("both give it") != std::string::npos);
  }
  // the same through an entry, and for a coded integer parameter and a text
  const std::vector<Case> entry = {
      {{{"GROUP_NUMBER", 2, {}, {}}, {"EXIT_THRESHOLD", {}, kNaN, {}}},
       invalid + "nan of parameter EXIT_THRESHOLD is invalid. Row 2 of the parameter table gives a number that is "
                 "not finite."},
      {{{"GROUP_NUMBER", 2, {}, {}}, {"GROUP_NUMBER", 3, {}, {}}},
       invalid + "[2, 3] of parameter GROUP_NUMBER is invalid. The parameter takes one value; rows 1 and 2 of the "
                 "parameter table both give it."},
      {{{"GROUP_NUMBER", 2, {}, {}}, {"DISTANCE_LEVEL", 2, {}, "2"}},
       invalid + "[2, 2] of parameter DISTANCE_LEVEL is invalid. Row 2 of the parameter table fills more than one "
                 "value column."},
  };
  for (const Case& c : entry) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kmeans(groups(), c.rows), c.text);
  }
  // a list takes several rows: the smallest first, each value once a row
  auto list = makeParams({{"K", 5, {}, {}}, {"K", 3, {}, {}}});
  KibParameters<int> ip(list.get());
  EXPECT_TRUE(ip.registerParameterList("K"));
  EXPECT_EQ(ip.getParameterVec("K"), (std::vector<int>{3, 5}));
  KibParameters<int> single(list.get());
  EXPECT_EQ(readerError([&] { single.registerParameter("K"); }),
            invalid +
                "[5, 3] of parameter K is invalid. The parameter takes one value; rows 1 and 2 of the parameter "
                "table both give it.");
  // THREAD_RATIO that is not a number runs on one thread
  auto ratio = makeParams({{"GROUP_NUMBER", 2, {}, {}}, {"THREAD_RATIO", {}, kNaN, {}}});
  KibParameters<double> rp(ratio.get());
  EXPECT_EQ(readerError([&] { rp.registerParameter("THREAD_RATIO", 0.0); }), "<none>");
}

#ifdef ZFNCALL_PATH
TEST(NonFiniteInput, ZfncallRefusesLiteralsBeyondADoubleAndPassesNotANumberToTheFunction) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  const std::string params = runner.file("p.csv", "NAME,INTARGS,DOUBLEARGS,STRINGARGS\nGROUP_NUMBER,2,,\n");
  struct Case {
    std::string header, cell;
    int exit;  // 2: the input file is refused; 1: the function refuses the value
    std::string text;
  };
  const std::vector<Case> cases = {
      {"ID,A,B", "1e400", 2, "d.csv line 4, column A: \"1e400\" is beyond the range of a DOUBLE"},
      {"ID,A:DOUBLE,B", "-1e400", 2, "d.csv line 4, column A: \"-1e400\" is beyond the range of a DOUBLE"},
      {"ID,A,B", "1e-400", 2, "d.csv line 4, column A: \"1e-400\" is beyond the range of a DOUBLE"},
      {"ID,A:DOUBLE,B", "nan", 1, "Invalid value:nan, row 3 of column A of table DATA is not a finite number."},
      {"ID,A:DOUBLE,B", "-inf", 1, "Invalid value:-inf, row 3 of column A of table DATA is not a finite number."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    std::string rows = c.header + "\n";
    for (int r = 0; r < 8; ++r)
      rows += std::to_string(r + 1) + "," + (r == 2 ? c.cell : std::to_string(r < 4 ? r : 10 + r)) + "," +
              (r < 4 ? "1" : "20") + "\n";
    const std::string data = runner.file("d.csv", rows);
    const zfntest::ZfncallResult r =
        runner.run({"call", ZFNKIB_LIBRARY_PATH, "KMEANS", "--in", "DATA=d.csv", "--in", "PARAMETERS=p.csv"});
    EXPECT_EQ(r.exit, c.exit) << r.err;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
  }
}
#endif

}  // namespace non_finite_input_test
