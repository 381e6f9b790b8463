// The business library as a user meets it through zfncall: one call of
// every catalogue function on small input columns and tables, each of which
// runs and fills its output. tools/zfncall/probe_parameters.py --stop-sweep
// reads these files and calls as the base calls of its business sweep.
#include <gtest/gtest.h>

#ifdef ZFNCALL_PATH

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/ZfncallRun.h"

namespace zfncall_business_entries_test {

namespace {

using zfntest::ZfncallResult;

// The library under test, passed both to the "list" command and to each "call", so the catalogue
// and the functions come from the same build. ZFNDOQ_LIBRARY_PATH has to be defined by the build
// whenever ZFNCALL_PATH is, because the guard at the top tests only the latter. Being a
// std::string, it can sit next to plain literals in the argument lists below.
const std::string kLib = ZFNDOQ_LIBRARY_PATH;

// One call of the sweep: the function and its arguments. "--columns F" reads
// every input column of that name from F; "NAME=F" is "--in NAME=F" (a
// column shorter than the others, or an input table); "--scalar N=V" an
// integer scalar.
struct SweepCase {
  // Name of the catalogue function. It is used twice: as the argument that selects the function
  // and as the key compared with the names printed by "list". The spelling must therefore match
  // the listing exactly, upper case included, and a name may occur in one row of the table only.
  const char* entry;
  // Arguments as one string, later cut at whitespace with no quoting, so no file name or value may
  // contain a space. Where a row spreads them over several adjacent literals, every piece but the
  // last has to end in a space; otherwise the compiler joins two arguments into one word, as in
  // "START=cycles_start.csv" running straight into "FUNCTION=cycles_function.csv".
  const char* args;
};

// Input files of the sweep.
const std::map<std::string, std::string> kFiles = {
    {"agents.csv", "METHOD,SLA,ST,SRPH,AHT\n0,0.8,20,120,180\n0,0.9,20,240,180\n"},
    {"annual.csv", "METHOD:INTEGER,ASSET,RATE,INDICATOR,ASSETTYPE,PERIODS\n2,1000,0.2,0,0,3\n"},
    {"cashflow.csv", "TIME:VARCHAR\n2019\n2020\n2021\n"},
    {"cashflow_apr.csv", "APR\n0\n"},
    {"cashflow_prime.csv", "PRIME\n100\n"},
    {"cashflow_rate.csv", "RATE\n5\n"},
    {"cashflow_switchover.csv", "SWITCHOVER\n1\n"},
    {"cashflow_switchoverdate.csv", "SWITCHOVERDATE:VARCHAR\n2018\n"},
    {"complex.csv", "ORIGINAL\n2\n4\n6\n8\n2\n4\n6\n8\n"},
    {"complex_config.csv", "CONFIG\n141111\n4\n4\n"},
    {"complex_cycle.csv", "CYCLE\n0\n"},
    {"complex_override.csv", "OVERRIDE\n0\n0\n0\n0\n"},
    {"config0.csv", "CF\n0\n"},
    {"cycles.csv", "TIME\n1\n2\n3\n4\n"},
    {"cycles_amplitude.csv", "AMPLITUDE\n1\n2\n"},
    {"cycles_function.csv", "FUNCTION:INTEGER\n0\n1\n"},
    {"cycles_length.csv", "LENGTH\n4\n6\n"},
    {"cycles_start.csv", "START\n0\n1\n"},
    {"days.csv",
     "FROMDATE:VARCHAR,TODATE:VARCHAR,CONFIG\n20200101,20200301,0\n20191231,20200101,0\n"
     "20190301,20200301,0\n"},
    {"db.csv", "ASSET,RATE,INDICATOR,ASSETTYPE,PERIODS\n1000,0.2,0,0,3\n2400,0.2,0,0,3\n"},
    {"debt.csv", "INVOICE,DURATION,LEVEL,DAYS\n50,0,1,30\n60,0,1,30\n70,0,1,30\n"},
    {"debt_indicator.csv", "INDICATOR\n0\n"},
    {"debt_prime.csv", "PRIME\n100\n"},
    {"delaystock.csv", "DEMAND,LEVEL,DAYS\n5,1,30\n6,1,30\n7,1,30\n"},
    {"delaystock_indicator.csv", "INDICATOR\n0\n"},
    {"delaystock_prime.csv", "PRIME\n10\n20\n"},
    {"dinvoice.csv", "I\n10\n20\n30\n40\n"},
    {"dpaid.csv", "A,B,C\n0,50,50\n0,50,50\n0,50,50\n0,50,50\n"},
    {"dprime.csv", "P\n100\n"},
    {"drivers.csv", "D1\n100\n110\n121\n"},
    {"empty.csv", "X\n"},
    {"feed.csv", "IN,OUT\n10,5\n10,30\n"},
    {"feed_prime.csv", "PRIME\n100\n"},
    {"forecast.csv",
     "PERIOD:VARCHAR,BUDGET,ACTUAL,AFFLAG:INTEGER,PERIODSNUM:INTEGER,OVERRIDE,DAYS:INTEGER,PERIODSFLAG:INTEGER\n"
     "JAN,10,12,0,0,0,30,0\nFEB,10,8,0,0,0,30,0\nMAR,10,,1,0,0,30,0\nAPR,10,,1,0,0,30,0\n"},
    {"funds.csv", "ASSETS\n10\n15\n12\n"},
    {"funds_sign.csv", "SIGN:INTEGER\n1\n"},
    {"future.csv", "PERIODS,RATE,ORIGINAL,PAYMENT,TYPE\n3,10,100,0,0\n"},
    {"grow.csv", "VALUES\n5\n6\n100\n8\n"},
    {"grow_growperiods.csv", "GROWPERIODS\n3\n"},
    {"grow_growrate.csv", "GROWRATE\n10\n"},
    {"grow_growtype.csv", "GROWTYPE\n0\n"},
    {"grow_switchoverdate.csv", "SWITCHOVERDATE:VARCHAR\n20240301\n"},
    {"grow_switchovertype.csv", "SWITCHOVERTYPE\n1\n"},
    {"history.csv", "H\n50\n"},
    {"irr.csv", "VALUES,FLAG,DATE:VARCHAR,DAYS\n-100,3,,365\n60,3,,365\n70,3,,365\n"},
    {"irr_method.csv", "METHOD\n0\n"},
    {"kind3.csv", "S:INTEGER\n3\n"},
    {"lag.csv", "VALUES,PAD,PERIOD\n10,-1,1\n20,-1,1\n30,-1,-1\n40,-1,0\n"},
    {"last.csv", "PRIME\n0\n5\n0\n0\n7\n0\n"},
    {"lease.csv",
     "ADVANCE,RESIDUAL,PERIODS,WHENTOPAY,RATE,REDEMPTIONREATE\n1000,0,3,0,0.1,0\n0,0,0,0,0.1,0\n"
     "0,0,0,0,0.1,0\n0,0,0,0,0.1,0\n"},
    {"leasevar.csv",
     "ADVANCE,RESIDUAL,PERIODS,WHENTOPAY,RATE,REDEMPTIONREATE,COMPOUND,RECALCULATE\n"
     "1000,0,3,0,0.1,0,1,0\n0,0,0,0,0.1,0,1,0\n0,0,0,0,0.1,0,1,0\n"},
    {"median.csv", "VALUE,LENGTH,OFFSET,EXCLUDE\n1,3,0,0\n2,3,0,0\n3,3,0,0\n4,3,0,0\n5,3,0,0\n6,3,0,0\n"},
    {"method0.csv", "METHOD\n0\n"},
    {"mix.csv", "ACTUAL,FORECAST\n1,10\n2,20\n3,30\n4,40\n5,50\n"},
    {"mix_forecastmixperiods.csv", "FORECASTMIXPERIODS\n2\n"},
    {"mix_switchover.csv", "SWITCHOVER\n2\n"},
    {"mix_switchoverdate.csv", "SWITCHOVERDATE:VARCHAR\n20240315\n"},
    {"month1.csv", "M:INTEGER\n1\n"},
    {"months.csv", "T:VARCHAR\n20240101\n20240201\n20240301\n"},
    {"nper.csv", "RATE,PRESENT,PAYMENT,FUTURE,METHOD\n5,0,100,1000,0\n"},
    {"npv.csv",
     "RATE,VALUES,FLAG,PAYDATE:VARCHAR,DAYS\n0.08,1000,3,,365\n0.08,-300,3,,365\n0.08,400,3,,365\n"
     "0.08,500,3,,365\n0.08,-200,3,,365\n"},
    {"outlook.csv", "PLAN\n100\n100\n100\n100\n100\n100\n"},
    {"outlook_actual.csv", "ACTUAL\n90\n95\n110\n"},
    {"outlook_method.csv", "METHOD\n0\n"},
    {"outlook_switchover.csv", "SWITCHOVER\n2\n"},
    {"outlook_switchoverdate.csv", "SWITCHOVERDATE:VARCHAR\n20240315\n"},
    {"overflow.csv", "IN,FACTOR\n0,10\n0,10\n"},
    {"overflow_indicator.csv", "INDICATOR\n0\n"},
    {"overflow_prime.csv", "PRIME\n100\n"},
    {"payment.csv", "RATE,PERIODS,PRESENT,FUTURE,METHOD\n5,12,1000,0,0\n"},
    {"periods3.csv", "PERIODS\n3\n"},
    {"prime1.csv", "PRIME\n1\n"},
    {"proportion.csv", "YEAR:VARCHAR,START:VARCHAR,STOP:VARCHAR\n2024,20240304,20240610\n2024,20240101,20241231\n"},
    {"pv.csv", "RATE,PERIODS,PAYMENT,FUTURE,METHOD\n5,12,100,0,0\n"},
    {"qmethods.csv", "A,B,C\n0,1,0\n0,2,0\n"},
    {"quarter.csv", "N\n3\n3\n3\n3\n3\n3\n"},
    {"rate.csv", "PRESENT,PERIODS,PAYMENT,FUTURE,METHOD\n1000,12,-100,0,0\n"},
    {"repeat.csv", "INPUT\n7\n8\n9\n10\n"},
    {"repeat_number.csv", "NUMBER\n3\n"},
    {"rounding.csv", "DATE,PRECISION,METHOD\n1234.5678,0.05,0\n1234.5678,0.05,1\n-1234.5678,1,2\n-2.5,1,0\n"},
    {"sales.csv", "SALES\n120\n135\n150\n128\n160\n142\n"},
    {"sensitivity.csv", "AGENTS,SRPH,AHT,ST,CQT,CQL\n8,120,180,20,60,2\n"},
    {"simple.csv", "ORIGINAL\n2\n4\n6\n8\n2\n4\n6\n8\n2\n4\n6\n8\n"},
    {"simple_actflag.csv", "ACTFLAG\n7\n7\n"},
    {"simple_forecatperiod.csv", "FORECATPERIOD\n4\n"},
    {"simple_method.csv", "METHOD\n140113\n"},
    {"simple_periodnumber.csv", "PERIODNUMBER\n4\n"},
    {"simulation.csv", "PERIODS\n1\n2\n3\n"},
    {"simulation_method.csv", "METHOD\n0\n"},
    {"simulation_param.csv", "PARAM\n2.5\n"},
    {"sl.csv", "ASSET,INDICATOR\n1000,0\n0,0\n0,0\n0,0\n0,0\n"},
    {"sl_life.csv", "LIFE\n4\n"},
    {"soy.csv", "ASSET,LIFE,INDICATOR\n1500,5,0\n60,3,0\n"},
    {"stockflow.csv",
     "TIME:VARCHAR,FORECASTSALES,FORECASTCOVER,ACTUALSALES,ACTUALSUPPLY,ACTUALCLOSING,PERIODLENGTH:INTEGER,MAXSUPPLY,"
     "MINSUPPLY,WASTAGERATE\n"
     "20240101,10,1,5,1,80,1,0,0,0\n20240201,20,1,5,1,70,1,0,0,0\n20240301,30,1,5,1,60,1,0,0,0\n"
     "20240401,40,1,5,1,50,1,0,0,0\n"},
    {"stockflow_coverunits.csv", "COVERUNITS:INTEGER\n1\n"},
    {"stockflow_endmethod.csv", "ENDMETHOD:INTEGER\n2\n"},
    {"stockflow_outlookmethod.csv", "OUTLOOKMETHOD:INTEGER\n0\n"},
    {"stockflow_prime.csv", "PRIME\n100\n"},
    {"stockflow_roundmethod.csv", "ROUNDMETHOD:INTEGER\n0\n"},
    {"stockflow_switchover.csv", "SWITCHOVER:INTEGER\n3\n"},
    {"stockflow_switchoverdate.csv", "SWITCHOVERDATE:VARCHAR\n-1\n"},
    {"stockrev.csv",
     "TIME:VARCHAR,FORECASTSALES,FORECASTCOVER,ACTUALSALES,ACTUALSUPPLY,ACTUALCLOSING,FORECASTFLAG:INTEGER,"
     "PERIODLENGTH:INTEGER,MAXSUPPLY,MINSUPPLY,BATCHQUANTITY,WASTAGERATE\n"
     "20240101,10,1,5,1,80,0,1,0,0,0,0\n20240201,20,1,5,1,70,0,1,0,0,0,0\n"
     "20240301,30,1,5,1,60,1,1,0,0,0,0\n20240401,40,1,5,1,50,1,1,0,0,0,0\n"},
    {"stockrev_coverunits.csv", "COVERUNITS:INTEGER\n1\n"},
    {"stockrev_endmethod.csv", "ENDMETHOD:INTEGER\n2\n"},
    {"stockrev_outlookmethod.csv", "OUTLOOKMETHOD:INTEGER\n0\n"},
    {"stockrev_prime.csv", "PRIME\n100\n"},
    {"stockrev_roundmethod.csv", "ROUNDMETHOD:INTEGER\n0\n"},
    {"style0.csv", "STYLE\n0\n"},
    {"time.csv", "TIMESCALE,STARTDATE,SWITCHOVER,TIMEINFORMATION\n0,20240401,20240515,2\n"},
    {"transform.csv", "INPUT,METHOD\n90,8\n45,8\n"},
    {"value.csv", "VALUE\n3\n9\n-2\n4\n"},
    {"volume.csv", "PERCENT\n1\n2\n3\n"},
    {"volume_bandwidth.csv", "BANDWIDTH\n1000\n2000\n"},
    {"volume_salary.csv", "SALARY\n1500\n2500\n"},
    {"weights.csv", "W1,W2,W3\n1,2,1\n"},
    {"yoy.csv", "BASE\n100\n110\n99\n"},
    {"yoy_style.csv", "STYLE\n0\n"},
    {"ytd.csv", "SALES\n1\n2\n3\n4\n"},
    {"ytd_startdate.csv", "STARTDATE\n0\n"},
    {"ytdstat.csv", "YEARTODATESERIES\n1\n3\n6\n10\n"},
    {"ytdstat_startdate.csv", "STARTDATE:INTEGER\n0\n"},
};

// One row per function; the order is free, since the final check compares sorted sets. A function
// added to the library needs a row here, and a removed one must lose its row, or the test fails.
// Inputs of different lengths live in files of their own: CYCLES reads four TIME rows through
// --columns, but two rows each for AMPLITUDE, LENGTH, START and FUNCTION. An input that is to have
// no rows is given empty.csv, which holds just a header, as ESTIMATE is for INTERNALRATE.
const SweepCase kSweep[] = {
    {"CYCLES",
     "--columns cycles.csv AMPLITUDE=cycles_amplitude.csv LENGTH=cycles_length.csv START=cycles_start.csv "
     "FUNCTION=cycles_function.csv"},
    {"CUMULATE_DECUMULATE", "--columns value.csv --scalar FLAG=1"},
    {"MAX_MIN_VALUE", "--columns value.csv --scalar FLAG=1"},
    {"TRANSFORM", "--columns transform.csv"},
    {"ROUNDING", "--columns rounding.csv"},
    {"REPEAT", "--columns repeat.csv NUMBER=repeat_number.csv"},
    {"DAYS", "--columns days.csv"},
    {"LAST", "--columns last.csv"},
    {"PROPORTION", "--columns proportion.csv"},
    {"FUNDS", "--columns funds.csv SIGN=funds_sign.csv"},
    {"SEASONALSIMULATION", "--columns simulation.csv METHOD=simulation_method.csv PARAM=simulation_param.csv"},
    {"TIME", "--columns time.csv"},
    {"DELAYSTOCK", "--columns delaystock.csv PRIME=delaystock_prime.csv INDICATOR=delaystock_indicator.csv"},
    {"DELAYDEBT", "--columns debt.csv INDICATOR=debt_indicator.csv PRIME=debt_prime.csv --scalar FLAG=0"},
    {"DAYSOUTSTANDING", "--columns debt.csv INDICATOR=debt_indicator.csv PRIME=debt_prime.csv --scalar FLAG=0"},
    {"FEED", "--columns feed.csv PRIME=feed_prime.csv"},
    {"FEEDOVERFLOW", "--columns overflow.csv PRIME=overflow_prime.csv INDICATOR=overflow_indicator.csv"},
    {"LEASEVARIABLE", "--columns leasevar.csv"},
    {"LEASE", "--columns lease.csv"},
    {"STOCKFLOW",
     "--columns stockflow.csv PRIME=stockflow_prime.csv SWITCHOVER=stockflow_switchover.csv "
     "SWITCHOVERDATE=stockflow_switchoverdate.csv COVERUNITS=stockflow_coverunits.csv "
     "ROUNDMETHOD=stockflow_roundmethod.csv ENDMETHOD=stockflow_endmethod.csv "
     "OUTLOOKMETHOD=stockflow_outlookmethod.csv"},
    {"STOCKFLOWREVERSE",
     "--columns stockrev.csv PRIME=stockrev_prime.csv COVERUNITS=stockrev_coverunits.csv "
     "ROUNDMETHOD=stockrev_roundmethod.csv ENDMETHOD=stockrev_endmethod.csv OUTLOOKMETHOD=stockrev_outlookmethod.csv"},
    {"STOCKFLOWBATCH",
     "--columns stockrev.csv PRIME=stockrev_prime.csv COVERUNITS=stockrev_coverunits.csv "
     "ROUNDMETHOD=stockrev_roundmethod.csv ENDMETHOD=stockrev_endmethod.csv OUTLOOKMETHOD=stockrev_outlookmethod.csv"},
    {"LAG", "--columns lag.csv"},
    {"DELAY", "PRIME=dprime.csv INVOICE=dinvoice.csv PAID=dpaid.csv"},
    {"LINEARAVERAGE", "--columns sales.csv"},
    {"MOVINGMEDIAN", "--columns median.csv"},
    {"SEASONALSIMPLE",
     "--columns simple.csv METHOD=simple_method.csv ACTFLAG=simple_actflag.csv PERIODNUMBER=simple_periodnumber.csv "
     "FORECATPERIOD=simple_forecatperiod.csv"},
    {"SEASONALCOMPLEX",
     "--columns complex.csv CYCLE=complex_cycle.csv OVERRIDE=complex_override.csv CONFIG=complex_config.csv "
     "WORKINGDAYS=empty.csv OVERRIDEVALUE=empty.csv"},
    {"MOVINGAVERAGEANDSUM",
     "ORIGINAL=sales.csv AVERAGESTYLE=style0.csv AVERAGEMETHOD=method0.csv PRIME=prime1.csv "
     "AVERAGEPERIODS=periods3.csv WEIGHTINGS=weights.csv"},
    {"ANNUALDEPRECIATION", "--columns annual.csv"},
    {"DBDEPRECIATION", "--columns db.csv"},
    {"SLDEPRECIATION", "--columns sl.csv LIFE=sl_life.csv"},
    {"SOYDEPRECIATION", "--columns soy.csv"},
    {"NUMBERPERIODS", "--columns nper.csv"},
    {"PAYMENT", "--columns payment.csv"},
    {"PRESENTVALUE", "--columns pv.csv"},
    {"INTERNALRATE", "--columns irr.csv METHOD=irr_method.csv ESTIMATE=empty.csv"},
    {"NETPRESENTVALUE", "--columns npv.csv"},
    {"RATE", "--columns rate.csv"},
    {"FUTURE", "--columns future.csv"},
    {"DISCOUNTEDCASHFLOW",
     "--columns cashflow.csv PRIME=cashflow_prime.csv RATE=cashflow_rate.csv APR=cashflow_apr.csv "
     "SWITCHOVER=cashflow_switchover.csv SWITCHOVERDATE=cashflow_switchoverdate.csv"},
    {"INFLATEDCASHFLOW",
     "--columns cashflow.csv PRIME=cashflow_prime.csv RATE=cashflow_rate.csv APR=cashflow_apr.csv "
     "SWITCHOVER=cashflow_switchover.csv SWITCHOVERDATE=cashflow_switchoverdate.csv"},
    {"VOLUMEDRIVER", "--columns volume.csv SALARY=volume_salary.csv BANDWIDTH=volume_bandwidth.csv"},
    {"DRIVER",
     "HISTORY=history.csv TIME=months.csv SWITCHOVER=kind3.csv SWITCHOVERDATE=month1.csv DRIVERS=drivers.csv"},
    {"TIMESUM", "DATA=sales.csv NUMPERIODS=quarter.csv METHODS=qmethods.csv DAYS=empty.csv CONFIG=config0.csv"},
    {"GROW",
     "--columns grow.csv GROWPERIODS=grow_growperiods.csv GROWRATE=grow_growrate.csv GROWTYPE=grow_growtype.csv "
     "SWITCHOVERTYPE=grow_switchovertype.csv SWITCHOVERDATE=grow_switchoverdate.csv"},
    {"FORECASTMIX",
     "--columns mix.csv FORECASTMIXPERIODS=mix_forecastmixperiods.csv SWITCHOVER=mix_switchover.csv "
     "SWITCHOVERDATE=mix_switchoverdate.csv"},
    {"OUTLOOK",
     "--columns outlook.csv ACTUAL=outlook_actual.csv METHOD=outlook_method.csv SWITCHOVER=outlook_switchover.csv "
     "SWITCHOVERDATE=outlook_switchoverdate.csv"},
    {"FORECASTAGENTS", "--columns agents.csv"},
    {"FORECASTSENSITIVITY", "--columns sensitivity.csv"},
    {"FORECAST", "--columns forecast.csv --scalar METHOD=2 --scalar INDICATOR=0"},
    {"YEARTODATESTATISTICAL", "--columns ytdstat.csv STARTDATE=ytdstat_startdate.csv"},
    {"YEAROVERYEARDIFFERENCE", "--columns yoy.csv STYLE=yoy_style.csv"},
    {"YEARTODATE", "--columns ytd.csv STARTDATE=ytd_startdate.csv"},
};

}  // namespace

// Runs in three stages: take the function names from the library's own listing, run every row of
// the sweep table while collecting its name, then require both name sets to be equal. The last
// stage makes the sweep complete by construction, as no count or second list of names has to be
// kept up to date. The date is pinned before anything runs so that results depending on "today" do
// not change from day to day.
TEST(ZfncallBusinessEntries, EveryFunctionRunsOnItsSweepCall) {
  // the dates of the switch-over kind "today"
  setenv("ZFN_TODAY", "2024-03-15", 1);
  // A single runner serves the whole test, so the input files handed to it once are there for all
  // the calls.
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  // All files are supplied before the first call because several are shared: sales.csv feeds
  // LINEARAVERAGE, MOVINGAVERAGEANDSUM and TIMESUM, and the stockrev files feed both
  // STOCKFLOWREVERSE and STOCKFLOWBATCH. Check every user of a file before editing it. The names
  // are map keys, and a std::map built from a list keeps the first of two equal keys silently, so
  // a new file needs a name not yet taken.
  for (const auto& [name, text] : kFiles) runner.file(name, text);
  ZfncallResult list = runner.run({"list", kLib});
  // An assertion that ends the test, unlike the expectations further down: without a listing there
  // are no names to compare with, and the closing check would report every function as a mismatch
  // instead of showing the real error.
  ASSERT_EQ(list.exit, 0) << list.err;
  // "functions" holds what the library offers, "called" what the sweep has covered. As sets they
  // ignore order, and a name listed more than once counts once.
  std::set<std::string> functions, called;
  std::istringstream lines(list.out);
  std::string line;
  // Dropped unread, so that a column title can never be taken for a function name.
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string index, name, in;
    // Keeps a line only if it has at least three words and the third starts with a digit; other
    // lines of the listing are skipped and need no row in the sweep. A line such as "4 LAG 3 1"
    // would add LAG, while "4 LAG - 1" would not. The extraction comes first in the condition,
    // which guarantees that in[0] exists, and the cast is needed because std::isdigit is undefined
    // for negative char values.
    if (words >> index >> name >> in && std::isdigit(static_cast<unsigned char>(in[0]))) functions.insert(name);
  }
  for (const SweepCase& c : kSweep) {
    // insert() returns false in "second" when the name is already present, which is how a repeated
    // row shows up; the set comparison at the end could not reveal it. The call itself still runs
    // after such a failure.
    EXPECT_TRUE(called.insert(c.entry).second) << c.entry << " is called twice";
    // Built afresh for each row, so no argument carries over from the previous call. For
    // SLDEPRECIATION the finished list is: call, the library path, SLDEPRECIATION, --columns,
    // sl.csv, --in, LIFE=sl_life.csv, --print-all.
    std::vector<std::string> argv{"call", kLib, c.entry};
    std::istringstream words(c.args);
    for (std::string w; words >> w;) {
      // rfind with start position 0 can match only at the very beginning, so this is a prefix
      // test: "--scalar" passes, and dashes later in a word do not count.
      if (w.rfind("--", 0) == 0) {
        argv.push_back(w);
        // Takes the option's value from the same stream, so the loop does not see it again and
        // mistake "FLAG=1" after "--scalar" for an input file. Every option in the table must
        // therefore be followed by exactly one value; a bare switch would swallow the next
        // argument.
        words >> w;
        argv.push_back(w);
      } else {
        // A bare NAME=FILE word is passed on whole as the value of its own --in, which spares the
        // table from repeating that option for every input.
        argv.insert(argv.end(), {"--in", w});
      }
    }
    // Common to all calls, hence added here and not in the rows. The row check below counts lines
    // in what the call prints.
    argv.push_back("--print-all");
    const ZfncallResult r = runner.run(argv);
    // An expectation, not an assertion, so one failing function does not hide the results of those
    // after it; the message names the function and carries its error output.
    EXPECT_EQ(r.exit, 0) << c.entry << ": " << r.err;
    // the output's header and at least one row
    EXPECT_GE(std::count(r.out.begin(), r.out.end(), '\n'), 3) << c.entry << ": " << r.out;
  }
  // The variable belongs to the whole process, so it is removed once the last call is done; tests
  // that run later in the same binary would otherwise inherit the pinned date.
  unsetenv("ZFN_TODAY");
  // Fails in both directions: for a listed function without a row in the sweep, and for a row
  // whose name the listing does not contain. Names enter "called" whether or not their call
  // succeeded, so this checks coverage alone, and a failed run is reported by the expectations in
  // the loop.
  EXPECT_EQ(called, functions);
}

}  // namespace zfncall_business_entries_test

#endif  // ZFNCALL_PATH
