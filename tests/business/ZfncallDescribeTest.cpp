// zfncall describe on the business library, whose catalogue has no texts:
// every function's signature, the notes on its columns (units of the rates)
// and the bundled example calls, which run as shown.
#include <gtest/gtest.h>

#ifdef ZFNCALL_PATH

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/ZfncallRun.h"

namespace zfncall_describe_test {

namespace {

using zfntest::ZfncallResult;

const std::string kLib = ZFNDOQ_LIBRARY_PATH;
const std::string kSource = ZFN_SOURCE_DIR;

class ZfncallDescribeBusiness : public ::testing::Test {
protected:
  // The catalogue's names as zfncall list prints them.
  std::vector<std::string> functions() {
    ZfncallResult r = runner.run({"list", kLib});
    EXPECT_EQ(r.exit, 0) << r.err;
    std::vector<std::string> names;
    std::istringstream in(r.out);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string index, name, in;  // the closing "N functions in LIB" line has no count of inputs
      if (words >> index >> name >> in && std::isdigit(static_cast<unsigned char>(in[0]))) names.push_back(name);
    }
    return names;
  }
  std::string describe(const std::string& fn) {
    ZfncallResult r = runner.run({"describe", kLib, fn});
    EXPECT_EQ(r.exit, 0) << fn << ": " << r.err;
    return r.out;
  }

  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
};

TEST_F(ZfncallDescribeBusiness, SignaturesNotesAndExamples) {
  struct Case {
    const char* function;
    std::vector<std::string> shown;
  } cases[] = {
      {"PRESENTVALUE",
       {"\nSignature (the catalogue has no texts for PRESENTVALUE):\n"
        "  PRESENTVALUE(RATE, PERIODS, PAYMENT, FUTURE, METHOD) -> result(ORIGINAL, PAYMENT, OPENNING, CLOSING, "
        "INTEREST, PERIODS)\n      RATE: interest rate per period in percent (5 means 5 %)\n"}},
      {"NETPRESENTVALUE",
       {"  NETPRESENTVALUE(RATE, VALUES, FLAG, PAYDATE, DAYS) -> RESULT(NETPRESENTVALUE)\n"
        "      RATE: discount rate per 365 days as a fraction (0.1 means 10 %)\n",
        "\nExample (as examples/business/run.sh calls it, paths from the source tree's root):\n"
        "  zfncall call " +
            kLib + " NETPRESENTVALUE --columns examples/business/finance/npv.csv\n"}},
      {"CUMULATE_DECUMULATE",
       {"  CUMULATE_DECUMULATE(VALUE, FLAG) -> result(CUMULATED_DECUMULATE)\n",
        " CUMULATE_DECUMULATE --columns examples/business/column_utilities/cumulate.csv --scalar FLAG=1\n"}},
      {"DELAY",
       {"  DELAY(PRIME, INVOICE, PAID) -> result\n",
        " DELAY --in PRIME=examples/business/lag_delay_feed/delay_prime.csv --in "
        "INVOICE=examples/business/lag_delay_feed/delay_invoice.csv --in "
        "PAID=examples/business/lag_delay_feed/delay_paid.csv\n"}},
      {"FUTURE", {"  FUTURE(PERIODS, RATE, ORIGINAL, PAYMENT, TYPE) -> result(FUTURE, ", "      RATE: interest rate"}},
      {"INTERNALRATE", {"-> RESULT(INTERNALRATE)\n      INTERNALRATE: the rate per 365 days as a fraction"}},
      // What the inputs mean where the signature alone misleads.
      {"NETPRESENTVALUE",
       {"      PAYDATE: read only where FLAG is 4: a day and month (DD.MM, a year after it is not read) inside the "
        "row's own period",
        "      FLAG: when in the row's period a value is paid: 1 at its start, 2 in its middle, 3 at its end, 4 on its "
        "PAYDATE; "}},
      {"MOVINGAVERAGEANDSUM",
       {"      ORIGINAL: the values averaged or summed; every average or sum written is rounded to a whole number",
        "      result: one INTEGER or DOUBLE column: the function checks the pattern [Id], not the catalogue's [ID]+",
        "(1, 4) takes any odd number of columns from AVERAGEPERIODS - 2 on"}},
      {"MOVINGMEDIAN", {"      RESULTS: the median of each window (or the mean of two medians), not rounded"}},
      // The valid values of the inputs, and what the sweep's calls find beside them.
      {"DBDEPRECIATION",
       {"\nValid values of the inputs (every cell of the column, or the scalar):\n", "  RATE  valid (0,1]\n",
        "  INDICATOR  valid {0,1}\n", "  ASSETTYPE  valid {0,1}\n"}},
      {"NETPRESENTVALUE", {"  FLAG  valid {1,2,3,4}\n"}},
      {"DISCOUNTEDCASHFLOW", {"  APR  valid {0,1,2,3}\n"}},
      {"PAYMENT", {"  METHOD  valid {0,1}\n"}},
      {"MOVINGAVERAGEANDSUM", {"  PRIME  valid (0,+INF)\n  AVERAGEPERIODS  valid [1,+INF)\n"}},
      {"DELAYDEBT", {"  INDICATOR  valid {0,1,2}\n  FLAG", "2 needs a FLAG other than 0"}},
      {"STOCKFLOW",
       {"  ROUNDMETHOD  valid {0,1,2,3}\n  ENDMETHOD  valid [1,n], n the rows of TIME (less 1 where COVERUNITS is 0)\n"
        "  OUTLOOKMETHOD  valid {0,1}\n",
        "      ENDMETHOD: row 0: how many of the last periods are averaged to extend the series beyond its last row, "
        "from 1 to the number of periods, the TIME rows"}},
      {"YEAROVERYEARDIFFERENCE", {"  STYLE  valid {0,1,2}\n"}},
      {"FORECAST", {"  AFFLAG  valid {0,1}\n  METHOD  valid {0,1,2,3,4,5,6,7,8}\n  INDICATOR  valid {0,1}\n"}},
      {"GROW",
       {"  GROWPERIODS  valid (-1,2147483648)\n  GROWRATE  valid (0,+INF]\n  GROWTYPE  valid {0,1}\n",
        "      GROWRATE: row 0, the growth per period as a fraction (0.1 means 10 %), above 0 (\"Grow rate should be "
        "greater than 0\"): +inf is taken, and so is NaN",
        "      GROWPERIODS: row 0, the rows grown from the switch-over month's value, read as a whole number cut "
        "toward "
        "zero: 2.9 grows 2 rows, a value above -1 (-0.5 too) none"}},
      {"FORECASTMIX", {"  FORECASTMIXPERIODS  valid (-1,2147483648)\n"}},
      {"VOLUMEDRIVER", {"  PERCENT  valid [0,+INF)\n"}},
      {"TIMESUM", {"  METHODS  valid {0,1}\n"}},
      {"SEASONALSIMPLE",
       {"  PERIODNUMBER  valid [1,n], n the rows of ORIGINAL\n  FORECATPERIOD  valid [1,+INF)\n",
        "  METHOD  valid {110111,110112,", ",144113,144114}\n  ACTFLAG  valid (-INF,+INF)\n",
        "      METHOD: row 0, six digits 1 a b 1 1 c:", "      ACTFLAG: its types are checked, its values never read"}},
      {"SOYDEPRECIATION", {"  LIFE  valid [0,+INF)\n"}},
      // switch-over kinds called with the SWITCHOVERDATE each needs (the month kind 3 only where that
      // input may be a number column), and ranges whose end is a row count
      {"OUTLOOK",
       {"  SWITCHOVER  valid {1,2}\n",
        "so 3 is refused (\"Data type of column SWITCHOVERDATE is not supported\"); 0 (none) is refused"}},
      {"GROW", {"  SWITCHOVERTYPE  valid {0,1,2}\n"}},
      {"FORECASTMIX",
       {"  SWITCHOVER  valid {0,1,2}\n",
        "      FORECASTMIXPERIODS: row 0, read as a whole number cut toward zero (2.9 as 2, a value above -1 as 0), "
        "not "
        "below 0",
        "so FORECAST needs at least that many rows"}},
      {"DRIVER", {"  SWITCHOVER  valid {0,1,2,3}\n", "3 the month in SWITCHOVERDATE (an INTEGER or DOUBLE column"}},
      {"INFLATEDCASHFLOW",
       {"  SWITCHOVER  valid {1,3}\n",
        "      SWITCHOVER: row 0: the TIME row that keeps PRIME, each later row "
        "inflated once more"}},
      {"DISCOUNTEDCASHFLOW", {"  SWITCHOVER  valid {1,3}\n", "0 and 2 are refused"}},
      {"STOCKFLOW",
       {"  SWITCHOVER  valid {0,1,2,3,4}\n",
        "      SWITCHOVER: row 0: where the history ends: 0 every period is history"}},
      {"STOCKFLOWREVERSE", {"  ENDMETHOD  valid [1,n], n the rows of TIME (less 1 where COVERUNITS is 0)\n"}},
      {"REPEAT", {"  NUMBER  valid [0,n], n the rows of INPUT\n"}},
      {"YEARTODATE", {"  STARTDATE  valid [0,n-1], n the rows of SALES\n"}},
      {"YEARTODATESTATISTICAL", {"  STARTDATE  valid [0,n-1], n the rows of YEARTODATESERIES\n"}},
      // column utilities: codes, and switches whose other values work as one of them
      {"TRANSFORM",
       {"  METHOD  valid {-7,-6,-5,-4,-3,-2,-1,0,1,2,3,4,5,6,7,8,9}\n",
        "any other code is refused (\"Method should be between -7 and 9\")"}},
      {"ROUNDING",
       {"  METHOD  valid {0,1,2,3,4}\n      Taken also, beside the valid values: -1, 5.\n",
        "a value below 0 or above 4 rounds as 0"}},
      {"DAYS", {"  CONFIG  valid {0,1}\n      Taken also, beside the valid values: -1, 2.\n"}},
      {"FUNDS", {"  SIGN  valid {0,1}\n", "above 0 each row's rise from the row before"}},
      {"MAX_MIN_VALUE", {"  FLAG  valid {0,1}\n", "      FLAG: 0 the minimum of VALUE, any other value the maximum"}},
      {"CUMULATE_DECUMULATE", {"  FLAG  valid {0,1}\n", "any other value cumulates"}},
      // lag and feed: the indicators (other values work as one of them) and the lag's periods
      {"DELAYSTOCK", {"  INDICATOR  valid {0,1}\n", "any other value gives no cover"}},
      {"FEEDOVERFLOW",
       {"  INDICATOR  valid {0,1,2}\n      Taken also, beside the valid values: -1, 3.\n",
        "any other value (0 too) opening x FACTOR / 100"}},
      {"LAG", {"  PERIOD  valid (-INF,+INF)\n", "where that row is not in VALUES, the row's PAD"}},
      // switches whose other values work as one of them, inputs never read, and INTERNALRATE's
      // and SEASONALCOMPLEX's values probed with the other inputs they need
      {"OUTLOOK", {"  METHOD  valid {0,1}\n      Taken also, beside the valid values: -1, 2.\n"}},
      {"FORECASTAGENTS",
       {"  METHOD  valid (-INF,+INF)\n", "      METHOD: its types are checked, its values never read"}},
      {"TIME", {"  TIMESCALE  valid {0}\n", "any other value writes no rows (and is no error)"}},
      {"INTERNALRATE", {"  METHOD  valid {0,1}\n", "where any row holds 1, one rate per row"}},
      {"LEASEVARIABLE", {"  COMPOUND  valid {0,1}\n", "  RECALCULATE  valid {0,1}\n", "1 recalculates the payments"}},
      {"SLDEPRECIATION", {"  LIFE  valid [1,+INF)\n"}},
      {"SOYDEPRECIATION", {"  INDICATOR  valid (-INF,+INF)\n"}},
      {"ANNUALDEPRECIATION", {"  RATE  valid (0,1]\n  INDICATOR  valid {0,1}\n  ASSETTYPE  valid {0,1}\n"}},
      {"SEASONALCOMPLEX", {"  OVERRIDE  valid {0,1}\n", "1 replaces that period's FORECAST by OVERRIDEVALUE's row"}},
      {"MOVINGMEDIAN", {"  LENGTH  valid [0,+INF)\n"}},
      {"TIMESUM", {"  NUMPERIODS  valid (-INF,+INF)\n", "0 or less gives the row 0 and takes no METHODS row"}},
      {"DELAYDEBT", {"  FLAG  valid {0,1}\n", "      FLAG: 0 refuses INDICATOR 2"}},
      {"STOCKFLOWBATCH",
       {"  FORECASTFLAG  valid (-INF,+INF)\n", "      PERIODLENGTH: per period, read only where COVERUNITS is 2"}},
      // counts: the periods of the schedules and the cycles' lengths
      {"DBDEPRECIATION", {"  PERIODS  valid (-INF,+INF)\n"}},
      {"PAYMENT", {"  PERIODS  valid [0,+INF)\n"}},
      {"CYCLES", {"  LENGTH  valid (-INF,+INF)\n", "0 makes the cycle the constant AMPLITUDE"}},
      {"LINEARAVERAGE",
       {"      AVERAGED_RESULT: row k is the mean of the values of rows 0 to k weighted 1, 2, ..., k + 1, so the "
        "latest "
        "weighs most (10, 20, 30 give 10, 17, 23); every running average written is rounded to a whole number (halves "
        "away from zero)"}},
  };
  for (const Case& c : cases) {
    const std::string out = describe(c.function);
    for (const std::string& s : c.shown) EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
  }
}

// Every function shows its signature; every call of the example script is
// shown once, under its function, and runs as shown from the source tree's
// root.
TEST_F(ZfncallDescribeBusiness, EveryFunctionHasItsSignatureAndEveryExampleRuns) {
  ASSERT_EQ(symlink((kSource + "/examples").c_str(), (runner.dir() + "/examples").c_str()), 0);
  const std::vector<std::string> names = functions();
  ASSERT_EQ(names.size(), 54u);
  size_t examples = 0;
  for (const std::string& fn : names) {
    const std::string out = describe(fn);
    EXPECT_NE(out.find("\nSignature (the catalogue has no texts for " + fn + "):\n  " + fn + "("), std::string::npos)
        << out;
    const std::string call = "  zfncall call " + kLib + " " + fn + " ";
    for (size_t at = out.find(call); at != std::string::npos; at = out.find(call, at + 1)) {
      ++examples;
      std::istringstream words(out.substr(at + 15, out.find('\n', at) - at - 15));
      std::vector<std::string> args = {"call"};
      for (std::string w; words >> w;) args.push_back(w);
      ZfncallResult r = runner.run(args);
      EXPECT_EQ(r.exit, 0) << fn << ": " << r.err;
      EXPECT_FALSE(r.out.empty()) << fn;
    }
  }
  std::ifstream script(kSource + "/examples/business/run.sh");
  size_t calls = 0;
  for (std::string line; std::getline(script, line);) calls += line.rfind("run ", 0) == 0;
  EXPECT_EQ(examples, calls);
}

// Each note of the business library names a column or an output table of its
// function's signature.
TEST_F(ZfncallDescribeBusiness, NotesNameColumnsOfTheSignature) {
  std::ifstream notes(kSource + "/tools/zfncall/data/notes.tsv");
  size_t checked = 0;
  for (std::string line; std::getline(notes, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string library, fn, column, note;
    std::getline(fields, library, '\t');
    std::getline(fields, fn, '\t');
    std::getline(fields, column, '\t');
    std::getline(fields, note);
    if (library != "zfndoq") continue;
    ++checked;
    const std::string out = describe(fn);
    const size_t sig = out.find("\n  " + fn + "(");
    ASSERT_NE(sig, std::string::npos) << fn;
    const std::string signature = out.substr(sig, out.find('\n', sig + 1) - sig);
    bool named = false;
    for (const char* before : {"(", ", "})
      for (const char* after : {",", ")"})
        named = named || signature.find(before + column + after) != std::string::npos;
    const size_t output = signature.find("-> " + column);
    const size_t end = output + 3 + column.size();
    named = named || (output != std::string::npos &&
                      (end == signature.size() || signature[end] == '(' || signature[end] == ','));
    EXPECT_TRUE(named) << fn << " has no column " << column << ": " << signature;
    EXPECT_NE(out.find("      " + column + ": " + note + "\n"), std::string::npos) << out;
  }
  EXPECT_GE(checked, 6u);
}

// The notes on a schedule's rows, a rate's unit and a window's ends, each
// held against a call: describe says it, and the function does it.
TEST_F(ZfncallDescribeBusiness, NotesHoldAgainstRuns) {
  struct Case {
    const char* function;
    std::string note;            // a part of what describe shows
    std::string columns, rows;   // the --columns file and the result rows the call writes
    std::string out = "result";  // the output table
  };
  // PERIODS 13: 13 / 12 + 1 = 2 years, twelve monthly rows of the first year's 120, then twelve of the
  // second year's 108
  std::string monthly;
  for (int m = 0; m < 12; ++m) monthly += "0,10\n";
  for (int m = 0; m < 12; ++m) monthly += "0,9\n";
  std::string oneYear;
  for (int m = 0; m < 12; ++m) oneYear += "1,10\n";
  std::string values = "VALUE,LENGTH,OFFSET,EXCLUDE\n";
  for (int i = 1; i <= 10; ++i)
    values += std::to_string(i) + "," + (i == 6 ? "4,0.5" : "3,0") + "," + (i == 8 ? "1" : "0") + "\n";
  const std::vector<Case> cases = {
      // two input rows: blocks of 2 and 3 rows, PERIODS counting down in each
      {"PRESENTVALUE", "each input row writes a block of PERIODS rows (rounded up; none for PERIODS 0 or less)",
       "RATE,PERIODS,PAYMENT,FUTURE,METHOD\n10,2,0,121,0\n0,3,-10,30,0\n",
       "99.99999999999999,0,99.99999999999999,109.99999999999999,10,2\n"
       "99.99999999999999,0,109.99999999999999,120.99999999999999,11,1\n60,-10,60,50,0,3\n60,-10,50,40,0,2\n"
       "60,-10,40,30,0,1\n"},
      // NUMBER and STARTDATE cut toward zero: -0.01 and -0.5 as 0 (no row copied; one running total), 2.9 as 2,
      // 2.5 as 2 (the total starts again at the second row: 1, 2, 2 + 3, 5 + 4)
      {"REPEAT", "(2.9 as 2; -0.01 and -0.5 as 0, which copies no row)", "NUMBER,INPUT\n-0.5,7\n0,8\n0,9\n0,10\n", ""},
      {"REPEAT", "how many of the first INPUT rows are copied", "NUMBER,INPUT\n-0.01,7\n0,8\n0,9\n0,10\n", ""},
      {"REPEAT", "a whole number below 0 (-1: \"Number should not be negative\")",
       "NUMBER,INPUT\n2.9,7\n0,8\n0,9\n0,10\n", "7\n8\n"},
      {"YEARTODATE", "(2.5 as 2; -0.01 and -0.5 as 0)", "SALES,STARTDATE\n1,-0.5\n2,0\n3,0\n4,0\n", "1\n3\n6\n10\n",
       "RESULT"},
      {"YEARTODATE", "0 and 1 give one running total from the first row", "SALES,STARTDATE\n1,-0.01\n2,0\n3,0\n4,0\n",
       "1\n3\n6\n10\n", "RESULT"},
      {"YEARTODATE", "k from 2 on starts it again at row k", "SALES,STARTDATE\n1,2.5\n2,0\n3,0\n4,0\n", "1\n2\n5\n9\n",
       "RESULT"},
      // WHENTOPAY 2 and 7 on the rows without an advance, not read: the schedule of 1000 over 3 periods at 10 %
      // paid at the end of each (the annuity 402.11; interest 100, 70, 37 on the opening 1000, 698, 366)
      {"LEASE", "the cells of the rows without an advance are not read",
       "ADVANCE,RESIDUAL,PERIODS,WHENTOPAY,RATE,REDEMPTIONREATE\n1000,0,3,0,0.1,0\n0,0,0,2,0.1,0\n0,0,0,7,0.1,0\n",
       "1000,1000,100,402,0,302,0,698,2,0\n698,698,70,402,0,332,0,366,1,0\n366,366,37,402,0,366,0,0,0,0\n", "RESULTS"},
      // the same on two rows of LEASEVARIABLE compounding, its last row's CLOSING 0
      {"LEASEVARIABLE", "the cells of the rows without an advance are not read",
       "ADVANCE,RESIDUAL,PERIODS,WHENTOPAY,RATE,REDEMPTIONREATE,COMPOUND,RECALCULATE\n1000,0,3,0,0.1,0,1,0\n"
       "0,0,0,5,0.1,0,1,0\n",
       "1000,1000,100,0,402,0,302,0,698,2,0\n698,698,70,0,402,0,332,0,0,1,0\n", "RESULTS"},
      // RATE a fraction; a row with ASSET 0 writes no rows, VALUEINDEX names the input row
      {"DBDEPRECIATION", "as a fraction (0.2 means 20 %)",
       "ASSET,RATE,INDICATOR,ASSETTYPE,PERIODS\n1000,0.2,0,0,3\n0,0.2,0,0,2\n500,0.1,0,0,1\n",
       "0,200\n0,160\n0,128\n2,50\n"},
      {"DBDEPRECIATION", "each year's amount spread evenly over its 12 months",
       "ASSET,RATE,INDICATOR,ASSETTYPE,PERIODS\n1200,0.1,1,0,13\n", monthly},
      // PERIODS -3: no yearly rows, one year of twelve monthly rows of 1200 x 0.1 / 12, no monthly steps
      {"DBDEPRECIATION", "(PERIODS -3 writes no rows, and the call succeeds)",
       "ASSET,RATE,INDICATOR,ASSETTYPE,PERIODS\n1000,0.2,0,0,-3\n1200,0.1,1,0,-3\n500,0.1,1,1,-3\n", oneYear},
      // the window cut at the ends (rows 0 and 9), a half-row offset (row 5, LENGTH 4: rows 4 to 7) and the
      // 8 of row 7 left out of every window that holds it (rows 5 to 8)
      {"MOVINGMEDIAN", "cut at the first and the last row rather than filled", values,
       "1.5\n2\n3\n4\n5\n6\n6.5\n8\n9.5\n9.5\n"},
      // EXCLUDE 0.5 and 1.5 read as 0 and 1: the 2 of row 1 is left out (rows 0 to 1: 1; 0 to 2: 1, 3; ...)
      // OFFSET 1e300 at row 0 and 1e19 at row 1: shifted past the last row; LENGTH 1e19 at row 2: every row
      {"MOVINGMEDIAN", "a window shifted wholly past the last row gives 0",
       "VALUE,LENGTH,OFFSET,EXCLUDE\n1,3,1e300,0\n2,3,1e19,0\n3,1e19,0,0\n5,3,0,0\n", "0\n0\n2.5\n4\n"},
      {"MOVINGMEDIAN", "a fraction is cut toward zero (0.5 as 0, 1.5 as 1)",
       "VALUE,LENGTH,OFFSET,EXCLUDE\n1,3,0,0.5\n2,3,0,1.5\n3,3,0,0\n4,3,0,0\n", "1\n2\n3.5\n3.5\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char ch : describe(c.function)) shown += ch == '\n' ? ' ' : ch;
    std::string flat;
    for (size_t i = 0; i < shown.size(); ++i)
      if (!(shown[i] == ' ' && i > 0 && shown[i - 1] == ' ')) flat += shown[i];
    EXPECT_NE(flat.find(c.note), std::string::npos) << c.function << "\n" << flat;
    runner.file("note_columns.csv", c.columns);
    ZfncallResult r = runner.run({"call", kLib, c.function, "--columns", "note_columns.csv", "--out", c.out + "=-"});
    ASSERT_EQ(r.exit, 0) << c.function << ": " << r.err;
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), c.rows) << c.function;
  }
}

// TIMESUM's tables take fractions where its notes speak of whole numbers: a
// NUMPERIODS of 2.9 is a window of 2 periods, a direction of 0.5 is 0. DATA 1
// to 5: the last row's window backward over rows 3 and 4 sums 4 + 5.
TEST_F(ZfncallDescribeBusiness, TimeSumFractionsAreCutAsTheNotesSay) {
  std::string shown;
  for (const char ch : describe("TIMESUM")) shown += ch == '\n' ? ' ' : ch;
  std::string flat;
  for (size_t i = 0; i < shown.size(); ++i)
    if (!(shown[i] == ' ' && i > 0 && shown[i - 1] == ' ')) flat += shown[i];
  for (const char* note : {"any whole number (a fraction is cut toward zero: 2.9 as 2)",
                           "0 the window ends at the row, 1 it starts there (a fraction is cut toward zero: 0.5 as 0)"})
    EXPECT_NE(flat.find(note), std::string::npos) << note << "\n" << flat;
  runner.file("ts_data.csv", "D\n1\n2\n3\n4\n5\n");
  runner.file("ts_periods.csv", "P:DOUBLE\n0\n0\n0\n0\n2.9\n");
  runner.file("ts_methods.csv", "A:DOUBLE,B:DOUBLE,C:DOUBLE\n0.5,0,0\n");
  runner.file("ts_days.csv", "DY:DOUBLE\n");
  runner.file("ts_config.csv", "C:DOUBLE\n");
  ZfncallResult r = runner.run({"call", kLib, "TIMESUM", "--in", "DATA=ts_data.csv", "--in",
                                "NUMPERIODS=ts_periods.csv", "--in", "METHODS=ts_methods.csv", "--in",
                                "DAYS=ts_days.csv", "--in", "CONFIG=ts_config.csv", "--out", "RESULT=-"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "0\n0\n0\n0\n9\n");
}

}  // namespace

#endif  // ZFNCALL_PATH

}  // namespace zfncall_describe_test
