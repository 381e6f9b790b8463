// What zfncall says about a call whose common input means something else than its user most
// likely thinks, and about a refusal that leaves out what to do: one line each, the call's own
// result unchanged. Each case is a call, its exit code, a line zfncall must write on standard error
// and one it must not (a call that needs no word).
#include <gtest/gtest.h>

#ifdef ZFNCALL_PATH

#include <string>
#include <vector>

#include "../support/ZfncallRun.h"

namespace zfncall_says_what_happened_test {

namespace {

const std::string kLib = ZFNKIB_LIBRARY_PATH;
const std::string kParams = "NAME,INTARGS,DOUBLEARGS,STRINGARGS\n";

struct Case {
  std::string what;
  std::vector<std::string> args;  // after "call LIB"
  int exit;
  std::string said;     // a line (or its start) on standard error; empty: none asked
  std::string notSaid;  // a text standard error must not hold; empty: none
};

}  // namespace

TEST(ZfncallSaysWhatHappened, OneLineForEachSilentResultAndUnhelpfulRefusal) {
  zfntest::ZfncallRunner runner(ZFNCALL_PATH);
  // Kaplan-Meier data in R's status coding (1 censored, 2 dead), and without rows
  runner.file("km.csv", "T:DOUBLE,S:INTEGER,N:INTEGER,G:VARCHAR\n1,1,1,a\n2,2,1,a\n3,1,1,b\n4,2,1,b\n5,1,1,a\n");
  runner.file("km01.csv", "T:DOUBLE,S:INTEGER,N:INTEGER,G:VARCHAR\n1,1,1,a\n2,0,1,a\n3,1,1,b\n4,0,1,b\n");
  runner.file("km0.csv", "T:DOUBLE,S:INTEGER,N:INTEGER,G:VARCHAR\n");
  runner.file("km2.csv", kParams + "EVENT_INDICATOR,2,,\n");
  // NULL cells in a feature and in a label
  runner.file("mv.csv", "ID:INTEGER,AGE:DOUBLE,SURVIVED:VARCHAR\n1,20,Yes\n2,,No\n3,30,\n4,40,No\n5,,\n");
  runner.file("mvid.csv", kParams + "HAS_ID,1,,\n");
  runner.file("mvlabel.csv", kParams + "HAS_ID,1,,\nSURVIVED_IMPUTATION_TYPE,0,,\n");
  // a Cox fit with a NULL covariate in row 8: 11 of the 12 rows are fitted
  runner.file("cox.csv",
              "ID:INTEGER,TIME:DOUBLE,STATUS:INTEGER,X:DOUBLE\n1,5,1,0.3\n2,8,0,-1.2\n3,3,1,1.1\n4,9,1,-0.4\n"
              "5,2,1,0.8\n6,7,0,-0.1\n7,4,1,0.2\n8,6,1,\n9,10,0,-0.9\n10,1,1,0.5\n11,12,1,-1.5\n12,11,0,0.4\n");
  runner.file("coxfull.csv",
              "ID:INTEGER,TIME:DOUBLE,STATUS:INTEGER,X:DOUBLE\n1,5,1,0.3\n2,8,0,-1.2\n3,3,1,1.1\n4,9,1,-0.4\n"
              "5,2,1,0.8\n6,7,0,-0.1\n7,4,1,0.2\n8,6,1,0.6\n9,10,0,-0.9\n10,1,1,0.5\n11,12,1,-1.5\n12,11,0,0.4\n");
  runner.file("tie.csv", kParams + "TIE_METHOD,,,exact\n");
  // a support-vector search given the documented CV_METRIC row
  runner.file("svm.csv",
              "ID:INTEGER,A:DOUBLE,B:DOUBLE,CLASS:VARCHAR\n1,1,2,x\n2,2,1,y\n3,1.5,2.5,x\n4,2.5,0.5,y\n5,1.2,2.2,x\n"
              "6,2.2,0.7,y\n7,0.9,2.1,x\n8,2.4,1.1,y\n");
  runner.file("svmcv.csv", kParams +
                               "TYPE,1,,\nRESAMPLING_METHOD,,,cv\nFOLD_NUM,2,,\nPARAM_SEARCH_STRATEGY,,,grid\n"
                               "GAMMA_VALUES,,,\"{0.1,1}\"\nCV_METRIC,,,ACCURACY\n");
  // a density fit without rows
  runner.file("fit.csv", "ID:INTEGER,X1:DOUBLE\n1,0.5\n2,1\n");
  runner.file("nofit.csv", "ID:INTEGER,X1:DOUBLE\n");
  // a series with a NULL time
  runner.file("ts.csv", "T:INTEGER,X:DOUBLE\n1,2\n2,3\n,4\n4,5\n5,3\n6,4\n");
  const std::vector<Case> cases = {
      {"R's status coding under EVENT_INDICATOR 1",
       {"KMSURV_ANY", "--in", "DATA=km.csv", "--out", "SURVIVAL_ESTIMATES=/dev/null"},
       0,
       "zfncall: warning: KMSURV_ANY counts the 3 rows of status 1 as events and the 2 rows of status 2 as censored "
       "(EVENT_INDICATOR 1, the default); every status of S is 1 or 2, as in R's coding of 1 censored and 2 dead, for "
       "which the row EVENT_INDICATOR,2,, counts the deaths\n",
       ""},
      {"R's status coding with EVENT_INDICATOR 2",
       {"KMSURV_ANY", "--in", "DATA=km.csv", "--in", "PARAMETERS=km2.csv", "--out", "SURVIVAL_ESTIMATES=/dev/null"},
       0,
       "",
       "KMSURV_ANY counts"},
      {"status 0 and 1",
       {"KMSURV_ANY", "--in", "DATA=km01.csv", "--out", "SURVIVAL_ESTIMATES=/dev/null"},
       0,
       "",
       "KMSURV_ANY counts"},
      {"Kaplan-Meier on an empty table",
       {"KMSURV_ANY", "--in", "DATA=km0.csv", "--out", "SURVIVAL_ESTIMATES=/dev/null"},
       0,
       "zfncall: KMSURV_ANY wrote its outputs without rows: the input table DATA has no rows\n",
       ""},
      {"NULL labels filled",
       {"MISSING_VALUE_HANDLING_ANY", "--in", "DATA=mv.csv", "--in", "PARAMETERS=mvid.csv", "--out",
        "RESULT=/dev/null"},
       0,
       "zfncall: MISSING_VALUE_HANDLING_ANY filled the NULLs of the columns AGE (2) and SURVIVED (2); a row "
       "[column]_IMPUTATION_TYPE,0,, keeps a column's NULLs (a label's, for a trainer that refuses or leaves out NULL "
       "labels)\n",
       ""},
      {"a label spared",
       {"MISSING_VALUE_HANDLING_ANY", "--in", "DATA=mv.csv", "--in", "PARAMETERS=mvlabel.csv", "--out",
        "RESULT=/dev/null"},
       0,
       "zfncall: MISSING_VALUE_HANDLING_ANY filled the NULLs of the column AGE (2); ",
       "SURVIVED ("},
      {"a Cox fit leaving out a row with a NULL covariate",
       {"COXPH_ANY", "--in", "DATA=cox.csv", "--out", "STATS=/dev/null"},
       0,
       "zfncall: warning: COXPH_ANY left out the 1 of 12 rows of DATA that hold a NULL (STATS' n is 11)\n",
       ""},
      {"a Cox fit of every row",
       {"COXPH_ANY", "--in", "DATA=coxfull.csv", "--out", "STATS=/dev/null"},
       0,
       "",
       "left out"},
      {"a refused value without the valid ones",
       {"COXPH_ANY", "--in", "DATA=coxfull.csv", "--in", "PARAMETERS=tie.csv", "--out", "STATS=/dev/null"},
       1,
       "zfncall: COXPH_ANY failed: KIB error[73001043]:Value [exact] of parameter TIE_METHOD is invalid. \n"
       "zfncall: COXPH_ANY takes TIE_METHOD in {breslow,efron} (describe's valid values); exact is not one of them\n",
       ""},
      {"a search given CV_METRIC",
       {"SVMTRAIN_ANY", "-q", "--in", "DATA=svm.csv", "--in", "PARAMETERS=svmcv.csv", "--out", "MODEL=/dev/null"},
       1,
       "zfncall: SVMTRAIN_ANY failed: KIB error[73001041]:Could not find parameter EVALUATION_METRIC\n"
       "zfncall: SVMTRAIN_ANY needs the parameter row EVALUATION_METRIC here: write EVALUATION_METRIC,,,ACCURACY (the "
       "row CV_METRIC it was given is not read for EVALUATION_METRIC)\n",
       ""},
      {"a density fit without rows",
       {"KDE_ANY", "--in", "FITTING_DATA=nofit.csv", "--in", "SCORING_DATA=fit.csv", "--out", "RESULT=/dev/null"},
       1,
       "zfncall: KDE_ANY failed: Model table is empty and state ID is not provided.\n"
       "zfncall: KDE_ANY: the input table FITTING_DATA is empty (no rows); a prediction needs rows to predict and a "
       "model of rows or a STATE_ID row naming a kept model\n",
       ""},
      {"a NULL time",
       {"ARIMA_ANY", "--in", "DATA=ts.csv", "--out", "MODEL=/dev/null"},
       1,
       "zfncall: ARIMA_ANY failed: KIB error[73001020]:Column $COL$ in table DATA contains NULL value(s). Remove such "
       "rows or set corresponding parameters.\n"
       "zfncall: ARIMA_ANY: 1 row of DATA (the first: row 3) holds a NULL in T; describe lists no parameter of "
       "ARIMA_ANY for NULL cells: remove those rows, or fill them first (MISSING_VALUE_HANDLING_ANY)\n",
       ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"call", kLib};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const zfntest::ZfncallResult r = runner.run(args);
    EXPECT_EQ(r.exit, c.exit) << c.what << ": " << r.err;
    if (!c.said.empty()) {
      EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << ": " << r.err;
    }
    if (!c.notSaid.empty()) {
      EXPECT_EQ(r.err.find(c.notSaid), std::string::npos) << c.what << ": " << r.err;
    }
    // --quiet hides the warnings of a call that succeeds
    if (c.exit == 0 && !c.said.empty()) {
      args.push_back("--quiet");
      EXPECT_EQ(runner.run(args).err, "") << c.what;
    }
  }
}

// A per-group call whose groups fail succeeds, and its error table, when it is not written,
// is said in one line: how many of the groups failed, and the first one's error; a group's
// refusal that names a row of its group names the row of the table given too; a data table
// without rows is refused as the plain forms refuse it (the empty-table error naming it), not as
// an internal failure of the split.
TEST(ZfncallSaysWhatHappened, FailedGroupsAreCountedWhenTheErrorTableIsNotWritten) {
  zfntest::ZfncallRunner runner(ZFNCALL_PATH);
  const std::string dir = runner.dir();
  runner.file("two.csv",
              "G:VARCHAR,ID:INTEGER,Y:DOUBLE,X:DOUBLE\nA,1,2.7,1\nA,2,7.4,2\nA,3,20.1,3\nA,4,54.6,4\n"
              "B,1,3,1\nB,2,9,2\nB,3,27,3\nB,4,81,4\n");
  // group B has one row, group C a value below 0: both fail, A is fitted
  runner.file("three.csv",
              "G:VARCHAR,ID:INTEGER,Y:DOUBLE,X:DOUBLE\nA,1,2.7,1\nA,2,7.4,2\nA,3,20.1,3\nA,4,54.6,4\nB,1,3,1\n"
              "C,1,-1,1\nC,2,-9,2\nC,3,27,3\n");
  runner.file("none.csv", "G:VARCHAR,ID:INTEGER,Y:DOUBLE,X:DOUBLE\n");
  runner.file("z.csv", "GROUP_ID,NAME,INTARGS,DOUBLEARGS,STRINGARGS\nZ,PMML_EXPORT,1,,\n");
  runner.file("all.csv",
              "GROUP_ID,NAME,INTARGS,DOUBLEARGS,STRINGARGS\nKIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,PMML_EXPORT,0,,\n");
  const std::string entry = "MASSIVE_EXPREGRESSION";
  const auto call = [&](const std::string& data, const std::string& params, bool errors) {
    std::vector<std::string> args{
        "call", kLib, entry, "--in", "data=" + data, "--in", "iargs=" + params, "--out", "coefficient=c.csv"};
    if (errors) args.insert(args.end(), {"--out", "ErrorMsgTBL=e.csv"});
    return runner.run(args);
  };
  // the parameter rows of a group id no group has: every group fails for want of its rows
  zfntest::ZfncallResult r = call("two.csv", "z.csv", false);
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.err.find("zfncall: warning: MASSIVE_EXPREGRESSION: 2 of 2 groups failed (the first, group A: 73001021 "
                       "\"KIB error[73001021]:Input table iargs is empty\"); the call succeeds, and --out "
                       "ErrorMsgTBL=FILE writes the error rows\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(zfntest::slurp(dir + "/c.csv"), "GROUP_ID:VARCHAR,VARIABLE_NAME:VARCHAR,COEFFICIENT_VALUE:DOUBLE\n");
  r = call("three.csv", "all.csv", false);
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.err.find("zfncall: warning: MASSIVE_EXPREGRESSION: 2 of 3 groups failed (the first, group B: 73001245 "),
            std::string::npos)
      << r.err;
  // the error table written: no word
  r = call("three.csv", "all.csv", true);
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // a group's refusal that names a row of the group names it as the row of the table given too
  const std::string refusals = zfntest::slurp(dir + "/e.csv");
  EXPECT_NE(refusals.find(",73001246,KIB error[73001246]:Column Y: row 1 contains value -1. This value should be "
                          "greater than zero (group C: its row 1 is row 6 of table data)\n"),
            std::string::npos)
      << refusals;
  // an empty data table: the empty-table error, in the error table or said
  r = call("none.csv", "all.csv", true);
  EXPECT_EQ(r.exit, 0) << r.err;
  const std::string rows = zfntest::slurp(dir + "/e.csv");
  EXPECT_NE(rows.find("\nKIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,"), std::string::npos) << rows;
  EXPECT_NE(rows.find(",73001021,KIB error[73001021]:Input table data is empty"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("splitting"), std::string::npos) << rows;
  r = call("none.csv", "all.csv", false);
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.err.find("zfncall: warning: MASSIVE_EXPREGRESSION ran no group: 73001021 \"KIB error[73001021]:Input "
                       "table data is empty\"; the call succeeds, and --out ErrorMsgTBL=FILE writes the error rows\n"),
            std::string::npos)
      << r.err;
}

}  // namespace zfncall_says_what_happened_test

#endif  // ZFNCALL_PATH
