// Refusals as a user meets them through zfncall: each names what is wrong
// (the column holding a NULL, the table that is empty, what is wrong with a
// value list, the distributions a function takes), with no placeholder of its
// message left as written (but the $COL$ of the NULL refusals that name the
// table alone); and the raise path's check of the placeholders.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "services/kibDefines.h"

#ifdef ZFNCALL_PATH
#include "../support/ZfncallRun.h"
#endif

namespace refusal_messages_test {
namespace {

// What the raise check reported: record and placeholders, one line per raise.
std::string g_unfilled;

void collectUnfilled(const char* /*file*/, int /*line*/, const char* record, const char* unfilled) {
  g_unfilled += std::string(record) + ": " + unfilled + "\n";
}

template <class F>
void raising(F&& f) {
  try {
    f();
  } catch (const qtk::exception&) {
  }
}

}  // namespace

TEST(RefusalMessages, RaiseCheckReportsThePlaceholdersLeftWithoutValue) {
  using namespace ZFN_KIB::impl_kib;
  const auto previous = setUnfilledRaiseObserver(&collectUnfilled);
  g_unfilled.clear();
  raising([] { KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "TAB", "DATA"); });
  raising([] { KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "COL", "X", "TAB", "DATA"); });
  raising([] { KIB_RAISE(ERR_KIB_CLUSTER_TAB_NO_MATCH, "TAB", "DATA", "APPEND", ""); });
  raising([] { KIB_RAISE(ERR_KIB_CLUSTER_TAB_NO_MATCH, "TAB", "DATA", "TAB", "MODEL", "APPEND", ""); });
  raising([] { KIB_RAISE(ERR_KIB_INVALID_VALUE, "VAL", "{0.2,}"); });
  raising([] { KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "", "DATA"); });
  setUnfilledRaiseObserver(previous);
  EXPECT_EQ(g_unfilled,
            "ERR_KIB_COMM_NULL_VALUES_IN_TABLE: COL\n"
            "ERR_KIB_CLUSTER_TAB_NO_MATCH: TAB\n"
            "ERR_KIB_INVALID_VALUE: MSG\n"
            "ERR_KIB_COMM_TABLE_EMPTY: TAB\n");
  // switched off, nothing is reported
  g_unfilled.clear();
  raising([] { KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "TAB", "DATA"); });
  EXPECT_EQ(g_unfilled, "");
}

#ifdef ZFNCALL_PATH

namespace {

const std::string kLib = ZFNKIB_LIBRARY_PATH;
const std::string kParams = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n";

struct RefusalCase {
  std::string what;
  std::vector<std::string> args;  // after "call LIB"
  std::string message;            // what zfncall writes on standard error
  std::string below = {};         // zfncall's own line after it, where the message leaves out what it knows
};

}  // namespace

TEST(RefusalMessages, RefusalsNameWhatIsWrong) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  runner.file("null.csv", "ID:INTEGER,X1:DOUBLE,X2:DOUBLE,Y:DOUBLE\n1,1,2,3\n2,,1,4\n3,3,5,9\n4,4,2,7\n");
  runner.file("classes.csv", "ID:INTEGER,X1:DOUBLE,X2:DOUBLE,Y:VARCHAR\n1,1,2,a\n2,,1,b\n3,3,5,a\n4,4,2,b\n");
  runner.file("empty.csv", "ID:INTEGER,cyl:DOUBLE,disp:DOUBLE,mpg:DOUBLE\n");
  runner.file("emptyclasses.csv", "X1:DOUBLE,X2:DOUBLE,Y:VARCHAR\n");
  runner.file("emptyseries.csv", "ID:INTEGER,X:DOUBLE\n");
  runner.file("emptynumbers.csv", "X1:DOUBLE,X2:DOUBLE,Y:DOUBLE\n");
  runner.file("lr.csv",
              "ID:INTEGER,X1:DOUBLE,X2:DOUBLE,Y:DOUBLE\n1,1,2,3\n2,2,1,4\n3,3,5,9\n4,4,2,7\n5,5,7,13\n6,6,1,8\n");
  runner.file("scaling.csv", kParams + "SCALING_METHOD,0,,\nZ-SCORE_METHOD,0,,\nNEW_MAX,,1,\nNEW_MIN,,0,\n");
  runner.file("logistic.csv", kParams + "CLASS_MAP0,,,a\nCLASS_MAP1,,,b\nHANDLE_MISSING,0,,\n");
  runner.file("tree.csv", kParams + "ALGORITHM,2,,\n");
  runner.file("keepconst.csv", kParams + "IGNORE_CONST_COL,1,,\n");
  runner.file("alpha.csv", kParams + "ALPHA,,2,\n");
  runner.file("mds.csv", kParams + "INPUT_TYPE,0,,\n");
  runner.file("search.csv", kParams +
                                "RESAMPLING_METHOD,,,cv\nFOLD_NUM,2,,\nEVALUATION_METRIC,,,RMSE\n"
                                "PARAM_SEARCH_STRATEGY,,,grid\nENET_LAMBDA_VALUES,,,\"{0.2,}\"\nENET_ALPHA,,0.5,\n");
  runner.file("values.csv", "X:DOUBLE\n1\n2\n4\n7\n3\n");
  runner.file("fit.csv", "ID:INTEGER,X1:DOUBLE\n1,0.5\n2,-1\n3,2\n4,0\n5,1.25\n6,0.3\n");
  const std::string bandwidthSearch = kParams + "RESAMPLING_METHOD,,,loocv\nEVALUATION_METRIC,,,NLL\n";
  for (const auto& [file, strategy, range] : {std::tuple{"pairrange.csv", "random", "[inf,inf]"},
                                              {"stepless.csv", "random", "[1, , 2"},
                                              {"emptyend.csv", "grid", "[0.5, 0.1, ]"},
                                              {"nanstart.csv", "grid", "[nan, 0.1, 1]"},
                                              {"infend.csv", "random", "[0.5, , inf]"},
                                              {"infgrid.csv", "grid", "[0.5, 0.1, inf]"}})
    runner.file(file, bandwidthSearch + "PARAM_SEARCH_STRATEGY,,," + strategy +
                          "\nRANDOM_SEARCH_TIMES,3,,\nBANDWIDTH_RANGE,,,\"" + range + "\"\n");
  runner.file("probabilities.csv", "P:DOUBLE\n0.5\n");
  runner.file("exponential.csv", kParams + "DISTRIBUTIONNAME,,,EXPONENTIAL\n");
  runner.file("poisson.csv", kParams + "DISTRIBUTIONNAME,,,POISSON\n");
  // the fits hand their laws on as DISTRPROB and DISTRQUANTILE read them
  for (const char* law : {"exponential", "poisson"}) {
    const zfntest::ZfncallResult fit = runner.run(
        {"call", kLib, "DISTRFIT_ANY", "--in", "DATA=values.csv", "--in", std::string("PARAMETERS=") + law + ".csv",
         "--out", std::string("RESULT=") + law + "_fit.csv", "--out", "STATISTICS=stats.csv"});
    ASSERT_EQ(fit.exit, 0) << fit.err;
  }
  std::vector<RefusalCase> cases = {
      {"NULL in a scaled column: the message names the table, zfncall's line the column",
       {"SCALINGRANGE_ANY", "--in", "DATA=null.csv", "--in", "PARAMETERS=scaling.csv"},
       "KIB error[73001020]:Column $COL$ in table DATA contains NULL value(s). Remove such rows or set corresponding "
       "parameters.",
       "zfncall: SCALINGRANGE_ANY: 1 row of DATA (the first: row 2) holds a NULL in X1; describe lists no parameter of "
       "SCALINGRANGE_ANY for NULL cells: remove those rows, or fill them first (MISSING_VALUE_HANDLING_ANY)\n"},
      {"NULL in a logistic regression feature",
       {"LOGISTICREGRESSION", "-q", "--in", "DATA=classes.csv", "--in", "PARAMETERS=logistic.csv"},
       "KIB error[73001020]:Column X1 in table DATA contains NULL value(s). Remove such rows or set corresponding "
       "parameters.",
       "zfncall: LOGISTICREGRESSION: 1 row of DATA (the first: row 2) holds a NULL in X1; the parameters describe "
       "lists for missing values: HANDLE_MISSING and IMPUTATION_TYPE\n"},
      {"a value list with an empty item: the whole text, nothing else",
       {"LRREGRESSION_ANY", "-q", "--in", "DATA=lr.csv", "--in", "PARAMETERS=search.csv"},
       "Invalid value:{0.2,}, .",
       "zfncall: LRREGRESSION_ANY could not read the value {0.2,} of ENET_LAMBDA_VALUES: a _VALUES row takes a list "
       "in braces of values parted by commas, none of them empty\n"},
  };
  // a range text the search could not read: the library's message is the text
  // alone, zfncall's line says what keeps it from reading as a range; a range
  // read whole but ending at infinity is refused by the range's own check
  const std::string rangeForm =
      "a _RANGE row takes \"[start, step, end]\" in brackets, numbers with end not below "
      "start and a step above 0 (a random search may leave the step out: \"[start, , end]\")\n";
  for (const auto& [file, range, fault] :
       {std::tuple{"pairrange.csv", "[inf,inf]", "it holds 2 values where a range holds 3"},
        {"stepless.csv", "[1, , 2", "it is not in brackets"},
        {"emptyend.csv", "[0.5, 0.1, ]", "its end is empty"},
        {"nanstart.csv", "[nan, 0.1, 1]", "its start is nan, which has no order"}})
    cases.push_back({std::string("the range ") + range,
                     {"KDE_CV_ANY", "--in", "FITTING_DATA=fit.csv", "--in", std::string("PARAMETERS=") + file},
                     std::string("Invalid value:") + range + ", .",
                     std::string("zfncall: KDE_CV_ANY could not read the value ") + range +
                         " of BANDWIDTH_RANGE: " + fault + "; " + rangeForm});
  for (const char* file : {"infend.csv", "infgrid.csv"})
    cases.push_back({std::string("a bandwidth range ending at inf in ") + file,
                     {"KDE_CV_ANY", "--in", "FITTING_DATA=fit.csv", "--in", std::string("PARAMETERS=") + file},
                     "KIB error[73001013]:Invalid Parameter: range of BANDWIDTH is invalid."});
  // an empty DATA table meets each function's own checks: the fit that needs
  // more rows than coefficients, the classes a classifier needs, the tester's
  // count of values, the range of a parameter bounded by the row count; a
  // regression forest over no rows is refused as empty
  const std::string noClasses = "KIB error[73001258]:The number of classes less than 2.";
  const std::string shortData =
      "KIB error[73001245]:No enough observation data in data table for fitting 3 coefficients";
  const std::string noValues = "KIB error[73001085]:wrong:: error code is: 0";
  const std::vector<std::pair<std::vector<std::string>, std::string>> empties = {
      {{"LRREGRESSION", "--in", "DATA=empty.csv"}, shortData},
      {{"LRREGRESSION_ANY", "--in", "DATA=empty.csv"}, shortData},
      {{"LRREGRESSION", "--in", "DATA=empty.csv", "--in", "PARAMETERS=keepconst.csv"}, shortData},
      {{"RANDOMFOREST_ANY", "--in", "DATA=emptyclasses.csv"}, noClasses},
      {{"RANDOMFOREST_ANY", "--in", "DATA=emptynumbers.csv"}, "KIB error[73001021]:Input table DATA is empty"},
      {{"GRUBBSTEST", "--in", "DATA=emptyseries.csv"}, noValues},
      {{"GRUBBSTEST_ANY", "--in", "DATA=emptyseries.csv"}, noValues},
      {{"GRUBBSTEST_ANY", "--in", "DATA=emptyseries.csv", "--in", "PARAMETERS=alpha.csv"},
       "KIB error[73001043]:Value 2 of parameter ALPHA is invalid. ALPHA must belong to (0.0, 1.0)"},
      {{"DECISIONTREE_ANY", "--in", "DATA=emptyclasses.csv", "--in", "PARAMETERS=tree.csv"}, noClasses},
      // the number of dimensions is bounded by the row count: none is in range
      {{"MDS", "--in", "DATA=emptyseries.csv", "--in", "PARAMETERS=mds.csv"},
       "KIB error[73001043]:Value [2] of parameter K is invalid. "}};
  for (const auto& [args, message] : empties) cases.push_back({"an empty table of " + args[0], args, message});
  // the univariate statistics need two rows; the imputation of an empty
  // table fails where a column needs a mean or a mode of its values
  cases.push_back({"an empty table of UNIVARSTAT",
                   {"UNIVARSTAT", "--in", "DATA=empty.csv"},
                   "Function executes failed:Internal error: the input dataset is too small.."});
  cases.push_back({"an empty table of SUBSTITUTE_MISSING_VALUES_ANY",
                   {"SUBSTITUTE_MISSING_VALUES_ANY", "--in", "DATA=empty.csv"},
                   "KIB error[73001422]:MISSINGS HANDLER: The values in column ID are all nulls. Hence not suitable "
                   "for imputation type 'MODE', 'MEAN', 'MEDIAN', or 'ALS'. Please choose other imputation type for "
                   "this column."});
  // a fitted law the two functions do not compute
  for (const auto& [entry, data] :
       {std::pair{"DISTRPROB_ANY", "values.csv"}, {"DISTRQUANTILE_ANY", "probabilities.csv"}})
    for (const char* law : {"exponential", "poisson"})
      cases.push_back({std::string(entry) + " on a " + law + " fit",
                       {entry, "--in", std::string("DATA=") + data, "--in",
                        std::string("DISTRIBUTION_PARAMETERS=") + law + "_fit.csv"},
                       "KIB error[73001810]:Unknown distribution name"});
  for (const RefusalCase& c : cases) {
    std::vector<std::string> args{"call", kLib};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const zfntest::ZfncallResult r = runner.run(args);
    EXPECT_EQ(r.exit, 1) << c.what << ": " << r.err;
    EXPECT_EQ(r.err, "zfncall: " + c.args[0] + " failed: " + c.message + "\n" + c.below) << c.what;
  }
}

// The functions whose NULL refusal names the table alone: the record's
// "Column $COL$" stays as written, and zfncall's line below the message names
// the column and the first row.
TEST(RefusalMessages, NullRefusalsThatNameTheTableAlone) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  runner.file("series.csv", "ID:INTEGER,X:DOUBLE\n1,1\n2,\n3,3\n4,2\n5,5\n6,4\n7,6\n8,5\n9,7\n10,8\n11,6\n12,9\n");
  runner.file("one.csv", "X:DOUBLE\n1\n\n3\n4\n");
  runner.file("y.csv", "Y:DOUBLE\n1\n2\n5\n");
  runner.file("fit.csv", "ID:VARCHAR,OBSERVED:DOUBLE,P:DOUBLE\na,10,0.5\nb,,0.5\n");
  runner.file("counts.csv", "ID:VARCHAR,A:DOUBLE,B:DOUBLE\nr1,1,2\nr2,,4\n");
  runner.file("model.csv", "ROW_INDEX:INTEGER,CONTENT:VARCHAR\n0,{}\n");
  runner.file("nullmodel.csv", "ROW_INDEX:INTEGER,CONTENT:VARCHAR\n0,{}\n1,\n");
  runner.file("rvm.csv", "ID:INTEGER,A:INTEGER,B:INTEGER,V:DOUBLE\n1,1,1,2\n2,1,2,\n3,1,3,4\n");
  runner.file("orig.csv", "NAME:VARCHAR,TS:INTEGER,V:DOUBLE,R:DOUBLE\nt,1,1,0\nt,2,2,0\n");
  runner.file("pred.csv", "NAME:VARCHAR,TS:INTEGER,VALUE:DOUBLE\nt,3,3\nt,4,\n");
  runner.file("struct.csv", "L:INTEGER,NAME:VARCHAR,C:INTEGER\n1,t,0\n");
  runner.file("threads.csv", kParams + "THREAD_NUMBER,1,,\n");
  runner.file("clean.csv", "ID:INTEGER,X:DOUBLE\n1,1\n2,2\n");
  runner.file("coefficients.csv", "ID:INTEGER,COEFFICIENT:DOUBLE\n0,0.5\n,1.2\n");
  runner.file("binning.csv", kParams + "BINNING_METHOD,0,,\nSMOOTH_METHOD,0,,\n");
  runner.file("multiple.csv", kParams + "BINNING_VARIABLE,,,X\nMETHOD,0,,\n");
  runner.file("range.csv", kParams + "SCALING_METHOD,0,,\nZ-SCORE_METHOD,0,,\nNEW_MAX,,1,\nNEW_MIN,,0,\n");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"FFT", "--in", "DATA=series.csv"}, "DATA"},
      {{"TTEST", "--in", "data=one.csv"}, "data"},
      {{"VAREQUALTEST", "--in", "INPUT_1=one.csv", "--in", "INPUT_2=y.csv"}, "INPUT_1"},
      {{"CHISQTESTFIT", "--in", "DATA=fit.csv"}, "DATA"},
      {{"CHISQTESTIND", "--in", "DATA=counts.csv"}, "DATA"},
      {{"MULTIVARSTAT", "--in", "DATA=one.csv"}, "DATA"},
      {{"UNIVARSTAT", "--in", "DATA=one.csv"}, "DATA"},
      {{"BINNING", "--in", "DATA=series.csv", "--in", "PARAMETERS=binning.csv"}, "DATA"},
      {{"BINNINGASSIGNMENT", "--in", "DATA=series.csv", "--in", "MODEL=model.csv"}, "DATA"},
      {{"MULTIPLEBINNING_ANY", "--in", "DATA=series.csv", "--in", "PARAMETERS=multiple.csv"}, "DATA"},
      {{"MULTIPLEBINNINGASSIGNMENT_ANY", "--in", "DATA=series.csv", "--in", "MODEL=model.csv"}, "DATA"},
      {{"SCALINGRANGE", "--in", "DATA=series.csv", "--in", "PARAMETERS=range.csv"}, "DATA"},
      {{"POSTERIORSCALING", "--in", "DATA=series.csv", "--in", "MODEL=nullmodel.csv"}, "MODEL"},
      {{"POSTERIORSCALING", "--in", "DATA=series.csv", "--in", "MODEL=model.csv"}, "DATA"},
      {{"SVMPREDICT_ANY", "--in", "DATA=clean.csv", "--in", "MODEL=nullmodel.csv"}, "MODEL"},
      {{"SVMPREDICT__OVERLOAD_3_1", "--in", "DATA=clean.csv", "--in", "MODEL=nullmodel.csv"}, "MODEL"},
      {{"CREATE_KIB_MODEL_STATE", "--in", "MODEL=nullmodel.csv"}, "MODEL"},
      {{"CPDETECTION_ANY", "--in", "DATA=series.csv"}, "DATA"},
      {{"WHITENOISETEST", "--in", "DATA=series.csv"}, "DATA"},
      {{"SEASONALITYTEST", "--in", "DATA=series.csv"}, "DATA"},
      {{"HTS_ANY", "--in", "ORIGINAL=orig.csv", "--in", "PREDICT=pred.csv", "--in", "STRUCT=struct.csv"}, "PREDICT"},
      {{"TRENDTEST", "--in", "DATA=series.csv"}, "DATA"},
      {{"RVMTRAIN", "--in", "dataset=rvm.csv"}, "dataset"},
      {{"ARIMATRAIN", "--in", "DATA=series.csv"}, "DATA"},
      {{"FORECASTWITHLOGISTICR", "--in", "DATA=clean.csv", "--in", "PARAMETERS=threads.csv", "--in",
        "COEFFICIENTS=coefficients.csv"},
       "COEFFICIENTS"},
  };
  for (const auto& [call, table] : cases) {
    std::vector<std::string> args{"call", kLib};
    args.insert(args.end(), call.begin(), call.end());
    const zfntest::ZfncallResult r = runner.run(args);
    EXPECT_EQ(r.exit, 1) << call[0] << ": " << r.err;
    const std::string line = "zfncall: " + call[0] + " failed: KIB error[73001020]:Column $COL$ in table " + table +
                             " contains NULL value(s). Remove such rows or set corresponding parameters.\n";
    EXPECT_EQ(r.err.substr(0, line.size()), line) << call[0] << " " << table;
    const std::string rows = "zfncall: " + call[0] + ": 1 row of " + table + " (the first: row 2) holds a NULL in ";
    EXPECT_EQ(r.err.substr(line.size(), rows.size()), rows) << call[0] << ": " << r.err;
  }
}

// Empty tables the functions take: imputing nothing succeeds with empty
// outputs; a column that needs a mean or a mode of its values fails as all
// NULL (see RefusalsNameWhatIsWrong).
TEST(RefusalMessages, AnEmptyTableWithNothingToImputeSucceeds) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  runner.file("empty.csv", "ID:INTEGER,X:DOUBLE,C:VARCHAR\n");
  for (const char* type : {"0", "5"}) {
    SCOPED_TRACE(type);
    runner.file("p.csv", kParams + "IMPUTATION_TYPE," + type + ",,\n");
    for (const char* entry : {"SUBSTITUTE_MISSING_VALUES", "SUBSTITUTE_MISSING_VALUES_ANY"}) {
      const zfntest::ZfncallResult r =
          runner.run({"call", kLib, entry, "--in", "DATA=empty.csv", "--in", "PARAMETERS=p.csv", "--out", "RESULT=-"});
      EXPECT_EQ(r.exit, 0) << entry << ": " << r.err;
      EXPECT_EQ(r.out, "ID:INTEGER,X:DOUBLE,C:VARCHAR\n") << entry;
    }
  }
}

#endif

}  // namespace refusal_messages_test
