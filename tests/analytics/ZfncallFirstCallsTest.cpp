// What a user's first calls through zfncall meet: an ID column an entry takes as data unless
// HAS_ID says otherwise, a parameter table asked for only where a parameter is required, a
// label refusal that names the column, text IDs taken by every form that takes them, a
// model that comes back empty, parameter warnings only where a row is wrong, the rows a GLM
// fit leaves out, and a prediction with a state the run deleted.
#include <gtest/gtest.h>

#ifdef ZFNCALL_PATH

#include <cstdio>
#include <string>
#include <vector>

#include "../support/ZfncallRun.h"

namespace zfncall_first_calls_test {

using zfntest::ZfncallResult;

const std::string kLib = ZFNKIB_LIBRARY_PATH;

// Three classes of 4 rows, an ID column first (integer, distinct), the class last.
const char* const kClasses =
    "ID:INTEGER,A:DOUBLE,B:DOUBLE,CLASS:VARCHAR\n"
    "1,1.0,5.2,x\n2,1.2,4.9,x\n3,0.8,5.1,x\n4,1.1,5.0,x\n"
    "5,3.0,2.1,y\n6,3.2,1.9,y\n7,2.9,2.2,y\n8,3.1,2.0,y\n"
    "9,5.0,0.2,z\n10,5.1,0.1,z\n11,4.8,0.3,z\n12,5.2,0.0,z\n";

// Three variables of 8 rows; the same rows with text IDs.
const char* const kIntIds =
    "ID:INTEGER,X1:DOUBLE,X2:DOUBLE,X3:DOUBLE\n"
    "1,2.5,2.4,1.2\n2,0.5,0.7,0.3\n3,2.2,2.9,1.5\n4,1.9,2.2,0.7\n"
    "5,3.1,3.0,2.1\n6,2.3,2.7,1.1\n7,2.0,1.6,0.9\n8,1.0,1.1,0.2\n";
const char* const kTextIds =
    "ID:VARCHAR,X1:DOUBLE,X2:DOUBLE,X3:DOUBLE\n"
    "r1,2.5,2.4,1.2\nr2,0.5,0.7,0.3\nr3,2.2,2.9,1.5\nr4,1.9,2.2,0.7\n"
    "r5,3.1,3.0,2.1\nr6,2.3,2.7,1.1\nr7,2.0,1.6,0.9\nr8,1.0,1.1,0.2\n";

// A series of 30 points, its IDs as text (t00 ... t29, in the series' order) and as integers.
const std::vector<double> kSeries = {0.47,  -1.21, 0.33,  1.05, -0.62, 0.18,  -0.95, 1.42,  0.07, -0.31,
                                     0.88,  -0.14, -1.37, 0.59, 0.21,  -0.48, 1.13,  -0.76, 0.35, 0.02,
                                     -0.27, 0.94,  -1.02, 0.41, 0.66,  -0.58, 0.12,  -0.19, 0.73, -0.84};

// Ljung-Box Q of kSeries over lags 1 to 3 (statsmodels 0.13.5, acorr_ljungbox(kSeries, lags=[3])).
constexpr double kLjungBoxQ = 11.14359546964485;

std::string series(bool textIds) {
  std::string s = textIds ? "ID:VARCHAR,X:DOUBLE\n" : "ID:INTEGER,X:DOUBLE\n";
  for (size_t i = 0; i < kSeries.size(); ++i) {
    char id[8];
    std::snprintf(id, sizeof id, textIds ? "t%02zu" : "%zu", i);
    s += std::string(id) + "," + std::to_string(kSeries[i]) + "\n";
  }
  return s;
}

// The lines of a text after its first `skip` lines (a CSV's rows after its header).
std::vector<std::string> linesOf(const std::string& text, size_t skip = 0) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t k = 0; at < text.size(); ++k) {
    const size_t end = text.find('\n', at);
    if (k >= skip) out.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

// A CSV's cells after its first column, row by row (the ID left out).
std::vector<std::string> withoutIds(const std::string& csv) {
  std::vector<std::string> out;
  for (const std::string& line : linesOf(csv, 1)) out.push_back(line.substr(line.find(',')));
  return out;
}

class ZfncallFirstCalls : public ::testing::Test {
protected:
  ZfncallResult call(std::vector<std::string> args) {
    args.insert(args.begin(), {"call", kLib});
    return runner.run(std::move(args));
  }
  std::string file(const std::string& name, const std::string& content) { return runner.file(name, content); }
  std::string read(const std::string& name) { return zfntest::slurp(runner.dir() + "/" + name); }
  std::string params(const std::string& name, const std::string& rows) {
    return file(name, "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n" + rows);
  }

  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
};

// An entry whose HAS_ID is 0 unless a row gives it takes an ID-like first column as data:
// zfncall says so, naming HAS_ID; not where a HAS_ID row is given, where HAS_ID is 1 by default,
// nor for a first column that is no ID (not named like one, or with repeated values).
TEST_F(ZfncallFirstCalls, AnIdTakenAsDataIsWarnedAboutNamingHasId) {
  file("classes.csv", kClasses);
  std::string textIds = "ROW_ID:VARCHAR,A:DOUBLE,B:DOUBLE,CLASS:VARCHAR\n";
  std::string repeated = "ID:INTEGER,A:DOUBLE,B:DOUBLE,CLASS:VARCHAR\n";
  std::string unnamed = "K:INTEGER,A:DOUBLE,B:DOUBLE,CLASS:VARCHAR\n";
  for (const std::string& line : linesOf(kClasses, 1)) {
    const std::string rest = line.substr(line.find(','));
    textIds += "r" + line.substr(0, line.find(',')) + rest + "\n";
    repeated += "7" + rest + "\n";
    unnamed += line + "\n";
  }
  file("textids.csv", textIds);
  file("repeated.csv", repeated);
  file("unnamed.csv", unnamed);
  params("none.csv", "");
  params("hasid.csv", "HAS_ID,1,,\n");
  params("svm.csv", "TYPE,1,,\n");
  params("tree.csv", "ALGORITHM,1,,\n");
  const auto warning = [](const std::string& entry, const std::string& column, const std::string& kind) {
    return "zfncall: warning: " + entry + " takes the first column " + column +
           " of DATA as data, not as an ID: HAS_ID is 0 unless a row gives it, and " + column + " is " + kind +
           " column of distinct values named like an ID; the row HAS_ID,1,, takes it as the ID\n";
  };
  struct Case {
    std::string entry, data, parameters, said;
  };
  const std::vector<Case> cases = {
      {"NBCTRAIN_ANY", "classes.csv", "none.csv", warning("NBCTRAIN_ANY", "ID", "an INTEGER")},
      {"NBCTRAIN", "classes.csv", "none.csv", warning("NBCTRAIN", "ID", "an INTEGER")},
      {"NBCTRAIN_ANY", "textids.csv", "none.csv", warning("NBCTRAIN_ANY", "ROW_ID", "a text")},
      // (HAS_ID is read though the catalogue does not list it: describe says so, the call nothing)
      {"NBCTRAIN_ANY", "classes.csv", "hasid.csv", ""},
      {"NBCTRAIN_ANY", "repeated.csv", "none.csv", ""},
      {"NBCTRAIN_ANY", "unnamed.csv", "none.csv", ""},
      {"RANDOMFOREST_ANY", "classes.csv", "none.csv", warning("RANDOMFOREST_ANY", "ID", "an INTEGER")},
      {"DECISIONTREE_ANY", "classes.csv", "tree.csv", warning("DECISIONTREE_ANY", "ID", "an INTEGER")},
      // HAS_ID 1 by default: the first column is the ID
      {"SVMTRAIN_ANY", "classes.csv", "svm.csv", ""},
  };
  for (const Case& c : cases) {
    const ZfncallResult r =
        call({c.entry, "--in", "DATA=" + c.data, "--in", "PARAMETERS=" + c.parameters, "--out", "MODEL=model.csv"});
    EXPECT_EQ(r.exit, 0) << c.entry << " " << c.data << "\n" << r.err;
    EXPECT_EQ(r.err, c.said) << c.entry << " " << c.data << " " << c.parameters;
  }
  // the warning holds: without HAS_ID the model's first Gaussian is the ID's, whose class means
  // are those of the IDs 1 to 4, 5 to 8 and 9 to 12 (2.5, 6.5, 10.5); with HAS_ID 1 it has two
  ASSERT_EQ(call({"NBCTRAIN_ANY", "--in", "DATA=classes.csv", "--out", "MODEL=asdata.csv", "-q"}).exit, 0);
  ASSERT_EQ(
      call({"NBCTRAIN_ANY", "--in", "DATA=classes.csv", "--in", "PARAMETERS=hasid.csv", "--out", "MODEL=asid.csv"})
          .exit,
      0);
  EXPECT_NE(read("asdata.csv").find("\"\"ColNumb\"\":3"), std::string::npos) << read("asdata.csv");
  EXPECT_NE(read("asdata.csv").find("\"\"Mean\"\":[2.50,6.50,10.50]"), std::string::npos) << read("asdata.csv");
  EXPECT_NE(read("asid.csv").find("\"\"ColNumb\"\":2"), std::string::npos) << read("asid.csv");
}

// The parameter table is asked for where a parameter describe shows required is to be set:
// NBCTRAIN_ANY, whose DISCRETIZATION describe shows optional (the function runs without it),
// runs without one; AP is asked for its DISTANCE_METHOD only, not for CLUSTER_NUMBER.
TEST_F(ZfncallFirstCalls, AParameterTableIsAskedForTheParametersDescribeShowsRequired) {
  file("classes.csv", kClasses);
  const ZfncallResult d = runner.run({"describe", kLib, "NBCTRAIN_ANY"});
  ASSERT_EQ(d.exit, 0) << d.err;
  EXPECT_NE(d.out.find("  DISCRETIZATION  Integer  optional"), std::string::npos) << d.out;
  ZfncallResult r = call({"NBCTRAIN_ANY", "--in", "DATA=classes.csv", "--out", "MODEL=-", "-q"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out.rfind("ROW_INDEX:INTEGER,MODEL_CONTENT:VARCHAR\n", 0), 0u) << r.out;
  r = call({"AP", "--in", "DATA=classes.csv"});
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("missing --in for SEED_DATA, PARAMETERS (it sets the required parameters DISTANCE_METHOD)\n"),
            std::string::npos)
      << r.err;
}

// KNN_ANY's refusal of its label's type keeps the library's message, and zfncall names
// the column the function took and what the FUNCTIONALITY given takes; describe's note
// says which column is the label.
TEST_F(ZfncallFirstCalls, KnnLabelRefusalNamesTheColumnAndTheFunctionality) {
  file("doublelabel.csv", kIntIds);
  file("query.csv", "ID:INTEGER,X2:DOUBLE,X3:DOUBLE\n1,2.0,1.0\n2,1.0,0.5\n");
  file("classes.csv", kClasses);
  file("classquery.csv", "ID:INTEGER,A:DOUBLE,B:DOUBLE\n1,1.0,5.0\n");
  params("classify.csv", "K_NEAREST_NEIGHBOURS,3,,\n");
  params("regress.csv", "K_NEAREST_NEIGHBOURS,3,,\nFUNCTIONALITY,1,,\nDEPENDENT_VARIABLE,,,CLASS\n");
  struct Case {
    std::string entry, training, query, parameters, said;
  };
  const std::string mismatch =
      "failed: KIB error[73001013]:Invalid Parameter: dependent variable type does not match functionality.\n";
  const std::vector<Case> cases = {
      {"KNN_ANY", "doublelabel.csv", "query.csv", "classify.csv",
       "zfncall: KNN_ANY " + mismatch +
           "zfncall: KNN_ANY took the column X1 (DOUBLE) of TRAINING_DATA as its label: the column after the ID (the "
           "first column); FUNCTIONALITY 0 (classification) takes an INTEGER or VARCHAR label; a DEPENDENT_VARIABLE "
           "row takes another column\n"},
      {"KNN_ANY", "classes.csv", "classquery.csv", "regress.csv",
       "zfncall: KNN_ANY " + mismatch +
           "zfncall: KNN_ANY took the column CLASS (VARCHAR) of TRAINING_DATA as its label: the column "
           "DEPENDENT_VARIABLE names; FUNCTIONALITY 1 (regression) takes a DOUBLE label, or an INTEGER one that "
           "CATEGORICAL_VARIABLE does not name; a DEPENDENT_VARIABLE row takes another column\n"},
  };
  for (const Case& c : cases) {
    const ZfncallResult r = call({c.entry, "--in", "TRAINING_DATA=" + c.training, "--in", "CLASS_DATA=" + c.query,
                                  "--in", "PARAMETERS=" + c.parameters});
    EXPECT_EQ(r.exit, 1) << c.entry << "\n" << r.err;
    EXPECT_EQ(r.err, c.said) << c.entry;
  }
  for (const char* entry : {"KNN_ANY", "KNN", "KNN__OVERLOAD_3_2"}) {
    const ZfncallResult d = runner.run({"describe", kLib, entry});
    EXPECT_NE(d.out.find("TRAINING_DATA: the first column is the ID, the label the column after it (the second), "
                         "or the column DEPENDENT_VARIABLE names"),
              std::string::npos)
        << entry << "\n"
        << d.out;
    // one note on the label, in one wording
    size_t notes = 0;
    for (const std::string& line : linesOf(d.out)) notes += line.rfind("  TRAINING_DATA: ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(notes, 1u) << entry << "\n" << d.out;
  }
}

// Text IDs, form by form: PCA and its overload take them as PCA_ANY does, with the same
// scores; HCAGGLOMERATE as HCAGGLOMERATE_ANY; WHITENOISETEST_ANY as WHITENOISETEST. An output
// declared with another ID type is refused, and zfncall names the tables and the types.
TEST_F(ZfncallFirstCalls, TextIdsAreTakenByEveryFormThatTakesThem) {
  file("intids.csv", kIntIds);
  file("textids.csv", kTextIds);
  params("pca.csv", "SCORES,1,,\n");
  std::vector<std::string> scores;
  for (const char* entry : {"PCA", "PCA__OVERLOAD_2_4", "PCA_ANY"}) {
    for (const char* data : {"intids.csv", "textids.csv"}) {
      const ZfncallResult r =
          call({entry, "--in", std::string("DATA=") + data, "--in", "PARAMETERS=pca.csv", "--out", "SCORES=-"});
      ASSERT_EQ(r.exit, 0) << entry << " " << data << "\n" << r.err;
      const auto rows = linesOf(r.out, 1);
      ASSERT_EQ(rows.size(), 8u) << r.out;
      EXPECT_EQ(rows[0].rfind(std::string(data) == "textids.csv" ? "r1," : "1,", 0), 0u) << entry << "\n" << r.out;
      scores.push_back(r.out);
    }
  }
  for (const std::string& s : scores) EXPECT_EQ(withoutIds(s), withoutIds(scores.front())) << s;
  params("hc.csv", "CLUSTER_NUM,2,,\n");
  std::vector<std::string> clusters;
  for (const char* entry : {"HCAGGLOMERATE", "HCAGGLOMERATE_ANY"}) {
    const ZfncallResult r = call({entry, "--in", "DATA=textids.csv", "--in", "PARAMETERS=hc.csv", "--out", "RESULT=-"});
    ASSERT_EQ(r.exit, 0) << entry << "\n" << r.err;
    EXPECT_EQ(r.out.rfind("ID:VARCHAR,CLUSTER_ID:INTEGER\nr1,", 0), 0u) << entry << "\n" << r.out;
    clusters.push_back(r.out);
  }
  EXPECT_EQ(clusters[0], clusters[1]);
  // Ljung-Box over lags 1 to 3 and the chi-squared 0.9 quantile of 3 degrees of freedom
  // (statsmodels 0.13.5 acorr_ljungbox and scipy 1.10.1 chi2.ppf on kSeries)
  file("series.csv", series(true));
  params("wn.csv", "LAG,3,,\n");
  for (const char* entry : {"WHITENOISETEST", "WHITENOISETEST_ANY"}) {
    const ZfncallResult r = call({entry, "--in", "DATA=series.csv", "--in", "PARAMETERS=wn.csv"});
    ASSERT_EQ(r.exit, 0) << entry << "\n" << r.err;
    const auto rows = linesOf(r.out);
    ASSERT_GE(rows.size(), 5u) << r.out;
    EXPECT_EQ(rows[2], "WN,0") << r.out;  // Q above the critical value: no white noise
    EXPECT_NEAR(std::stod(rows[3].substr(2)), kLjungBoxQ, 1e-9) << r.out;
    EXPECT_NEAR(std::stod(rows[4].substr(6)), 6.251388631170325, 1e-12) << r.out;
  }
  const ZfncallResult d = runner.run({"describe", kLib, "WHITENOISETEST_ANY"});
  EXPECT_NE(d.out.find("the function takes \"[IS][ID]\""), std::string::npos) << d.out;
  // an ID column of another type than the input's, declared: the refusal names both
  const std::vector<std::vector<std::string>> declared = {
      {"PCA", "PARAMETERS=pca.csv", "SCORES=ID INTEGER, S1 DOUBLE, S2 DOUBLE, S3 DOUBLE", "SCORES ID INTEGER"},
      {"HCAGGLOMERATE", "PARAMETERS=hc.csv", "RESULT=ID INTEGER, CLUSTER_ID INTEGER", "RESULT ID INTEGER"}};
  for (const auto& c : declared) {
    const ZfncallResult r = call({c[0], "--in", "DATA=textids.csv", "--in", c[1], "--layout", c[2]});
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_NE(r.err.find("zfncall: " + c[0] + " copies the ID into its outputs, whose columns must have its type: " +
                         "DATA ID VARCHAR (the ID), " + c[3]),
              std::string::npos)
        << r.err;
  }
}

// A model that comes back without rows is said in one line, and the call succeeds; a model with
// rows is not, and --quiet hides the line.
TEST_F(ZfncallFirstCalls, AnEmptyModelIsSaid) {
  file("empty.csv", "ID:INTEGER,A:DOUBLE,B:DOUBLE,CLASS:VARCHAR\n");
  file("classes.csv", kClasses);
  params("svm.csv", "TYPE,1,,\n");
  ZfncallResult r = call({"SVMTRAIN_ANY", "--in", "DATA=empty.csv", "--in", "PARAMETERS=svm.csv", "--out", "MODEL=-"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "zfncall: SVMTRAIN_ANY returned MODEL empty (no rows): the input table DATA has no rows\n");
  r = call({"SVMTRAIN_ANY", "--in", "DATA=empty.csv", "--in", "PARAMETERS=svm.csv", "--out", "MODEL=-", "--quiet"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = call({"SVMTRAIN_ANY", "--in", "DATA=classes.csv", "--in", "PARAMETERS=svm.csv", "--out", "MODEL=-"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// A correct call's standard error holds nothing to act on, whatever describe says beside its
// documentation: names the function reads though they are not documented (a search's rows, a
// class's prior "<label>_PRIOR_", a start value), rows given as a note shows them, a parameter
// taken on several rows; a wrong row gets what zfncall knows of it (describe does not list the
// name, with the documented name it begins; a value in a value column that is not read; one
// parameter given twice with different values).
TEST_F(ZfncallFirstCalls, ParameterWarningsSayOnlyWhatIsWrong) {
  file("classes.csv", kClasses);
  file("ints.csv", kIntIds);
  file("series.csv", series(false));
  file("summary.csv", "ID:INTEGER,A:INTEGER,B:DOUBLE\n1,1,0.5\n2,2,1.5\n3,1,2.5\n4,3,3.5\n5,2,4.5\n6,1,5.5\n");
  file("forecasts.csv", "ID:INTEGER,ACTUAL:DOUBLE,FORECAST:DOUBLE\n1,10,11\n2,12,11.5\n3,14,13\n4,13,13.5\n");
  const std::string seasons =
      "CYCLE,4,,\nSEASONAL,1,,\nSEASON_START,1,0.5,\nSEASON_START,2,-0.5,\nSEASON_START,3,0.2,\n"
      "SEASON_START,4,-0.2,\n";
  file("baskets.csv", "ID:INTEGER,ITEM:VARCHAR\n1,a\n1,b\n2,a\n2,c\n3,a\n3,b\n4,b\n4,c\n5,a\n5,b\n");
  struct Case {
    std::string entry, data, rows;
    std::vector<std::string> outputs;
    std::string said;  // standard error, whole
    std::string dataName = "DATA", paramName = "PARAMETERS";
  };
  const std::string tesm = "FORECAST_MODEL_NAME,,,TESM\n" + seasons;
  const std::vector<Case> cases = {
      // a search of the elastic net's two values: both searched, the chosen ones in PARAMETER
      {"LRMCTR_ANY",
       "classes.csv",
       "HAS_ID,1,,\nRESAMPLING_METHOD,,,cv\nFOLD_NUM,2,,\nSEED,1,,\nPARAM_SEARCH_STRATEGY,,,grid\n"
       "EVALUATION_METRIC,,,NLL\nENET_LAMBDA_VALUES,,,\"{0.01,0.1}\"\nENET_ALPHA_VALUES,,,\"{0,0.5}\"\n",
       {"MODEL=m.csv", "PARAMETER=chosen.csv"},
       ""},
      {"DECISIONTREE",
       "classes.csv",
       "HAS_ID,1,,\nALGORITHM,1,,\nx_PRIOR_,,0.8,\ny_PRIOR_,,0.1,\nz_PRIOR_,,0.1,\n",
       {"MODEL=m.csv"},
       ""},
      {"GBDT_ANY", "ints.csv", "HAS_ID,1,,\nITER_NUM,3,,\nREGRESSION_TYPE,,,LINEAR\n", {"MODEL=m.csv"}, ""},
      {"TRIPLESMOOTH", "series.csv", "LEVEL_START,,0.1,\nTREND_START,,0.01,\n" + seasons, {}, ""},
      // SEASON_START fills INTARGS and DOUBLEARGS, as its note shows, or where
      // the function reads both (the forms without documentation, the
      // smoothing chosen by name), and so does the sampling row of the light
      // Apriori (OPTIMIZATION_TYPE,1,0.9,: sampling on, and its proportion)
      {"TRIPLESMOOTH_ANY", "series.csv", seasons, {}, ""},
      {"TRIPLESMOOTH__OVERLOAD_2_2", "series.csv", seasons, {}, ""},
      {"TRIPLESMOOTHNOEXCEPTION", "series.csv", seasons, {}, "", "training", "args"},
      {"TRIPLESMOOTHNOEXCEPTION__OVERLOAD_2_3", "series.csv", seasons, {}, "", "training", "args"},
      {"FORECASTSMOOTHING", "series.csv", tesm, {}, ""},
      {"FORECASTSMOOTHING_ANY", "series.csv", tesm, {}, ""},
      {"LITEAPRIORIRULE", "baskets.csv", "MIN_SUPPORT,,0.2,\nMIN_CONFIDENCE,,0.2,\nOPTIMIZATION_TYPE,1,0.9,\n", {}, ""},
      {"LITEAPRIORIRULE_ANY",
       "baskets.csv",
       "MIN_SUPPORT,,0.2,\nMIN_CONFIDENCE,,0.2,\nOPTIMIZATION_TYPE,1,0.9,\n",
       {},
       ""},
      {"DATASUMMARY_ANY", "summary.csv", "HAS_ID,1,,\nCATEGORY_COL,2,,\n", {}, ""},
      {"NBCTRAIN_ANY", "classes.csv", "HAS_ID,1,,\n", {"MODEL=m.csv"}, ""},
      {"SVMTRAIN_ANY",
       "classes.csv",
       "TYPE,1,,\nRESAMPLING_METHOD,,,cv\nFOLD_NUM,2,,\nEVALUATION_METRIC,,,ACCURACY\nPARAM_SEARCH_STRATEGY,,,grid\n"
       "SVM_C_VALUES,,,\"{0.1,1}\"\nSEED,1,,\n",
       {"MODEL=m.csv", "PARAMETER=chosen.csv"},
       ""},
      // the Custom row PENALTY's note prescribes
      {"CPDETECTION_ANY", "series.csv", "PENALTY,,2.5,Custom\n", {"CPLIST=cp.csv"}, ""},
      {"ACCURACYMEASURES", "forecasts.csv", "MEASURE_NAME,,,MSE\nMEASURE_NAME,,,MAD\nMEASURE_NAME,,,MPE\n", {}, ""},
      // wrong rows
      {"CPDETECTION_ANY",
       "series.csv",
       "COST,,,Normal_MSE\n",
       {"CPLIST=cp.csv"},
       "zfncall: warning: CPDETECTION_ANY: describe does not list the parameter COST (closest documented name: "
       "COSTFUNCTION)\n"},
      {"DECISIONTREE",
       "classes.csv",
       "HAS_ID,1,,\nALGORITHM,1,,\nx_PRIOR,,0.8,\n",
       {"MODEL=m.csv"},
       "zfncall: warning: DECISIONTREE: describe does not list the parameter x_PRIOR (closest documented name: "
       "ALGORITHM)\n"},
      {"CPDETECTION_ANY",
       "series.csv",
       "PENALTY,,2.5,BIC\n",
       {"CPLIST=cp.csv"},
       "zfncall: warning: CPDETECTION_ANY: row 1 of the parameter table gives PENALTY in more than one value column "
       "(DOUBLEARGS, STRINGARGS); the function reads the column of the parameter's type\n"},
      {"CPDETECTION_ANY",
       "series.csv",
       "MIN_SIZE,3,,\nMIN_SIZE,2,,\nMIN_SIZE,3,,\n",
       {"CPLIST=cp.csv"},
       "zfncall: warning: CPDETECTION_ANY: the parameter MIN_SIZE is given on rows 1, 2 and 3 of the parameter table "
       "with different values, and describe does not say it may be given several times\n"},
      // the same value again: nothing
      {"CPDETECTION_ANY", "series.csv", "MIN_SIZE,3,,\nMIN_SIZE,3,,\n", {"CPLIST=cp.csv"}, ""},
      // a text beside the two values read together
      {"TRIPLESMOOTHNOEXCEPTION",
       "series.csv",
       "CYCLE,4,,\nSEASONAL,1,,\nSEASON_START,1,0.5,x\nSEASON_START,2,-0.5,\nSEASON_START,3,0.2,\n"
       "SEASON_START,4,-0.2,\n",
       {},
       "zfncall: warning: TRIPLESMOOTHNOEXCEPTION: row 3 of the parameter table gives SEASON_START in more than one "
       "value column (INTARGS, DOUBLEARGS, STRINGARGS); the function reads it from INTARGS and DOUBLEARGS only\n",
       "training",
       "args"},
  };
  for (const Case& c : cases) {
    params("p.csv", c.rows);
    std::vector<std::string> args = {c.entry, "--in", c.dataName + "=" + c.data, "--in", c.paramName + "=p.csv"};
    for (const std::string& o : c.outputs) args.insert(args.end(), {"--out", o});
    const ZfncallResult r = call(args);
    EXPECT_EQ(r.exit, 0) << c.entry << "\n" << c.rows << r.err;
    EXPECT_EQ(r.err, c.said) << c.entry << "\n" << c.rows;
    if (c.entry == "ACCURACYMEASURES") {
      // every measure named, by hand from the errors -1, 0.5, 1, -0.5 of ACTUAL 10, 12, 14, 13
      EXPECT_EQ(linesOf(r.out, 2), (std::vector<std::string>{"MAD,0.75", "MPE,-0.006341575091575095", "MSE,0.625", ""}))
          << r.out;
    }
    if (c.entry == "LRMCTR_ANY" || c.entry == "SVMTRAIN_ANY") {
      EXPECT_NE(read("chosen.csv").find(c.entry == "SVMTRAIN_ANY" ? "\nSVM_C," : "\nENET_ALPHA,"), std::string::npos)
          << read("chosen.csv");
    }
  }
}

// GLM_ANY and GLMESTIMATE leave out the rows whose label is NULL (with HANDLE_MISSING 1, the
// default, every row with a NULL after the ID): the call says how many, and the fit is on the
// others (Y = 1 + 2 X on every row: the coefficients 1 and 2, and 9 degrees of freedom of the
// null deviance for the 10 rows of 12 kept).
TEST_F(ZfncallFirstCalls, TheRowsAGlmFitLeavesOutAreSaid) {
  std::string labels = "ID:INTEGER,Y:DOUBLE,X:DOUBLE\n", covariate = labels, whole = labels;
  for (int i = 1; i <= 12; ++i) {
    const std::string x = std::to_string(i), y = std::to_string(1 + 2 * i);
    labels += x + "," + (i == 3 || i == 7 ? "" : y) + "," + x + "\n";
    covariate += x + "," + (i == 3 || i == 7 ? "" : y) + "," + (i == 10 ? "" : x) + "\n";
    whole += x + "," + y + "," + x + "\n";
  }
  file("labels.csv", labels);
  file("covariate.csv", covariate);
  file("whole.csv", whole);
  params("gaussian.csv", "FAMILY,,,gaussian\n");
  struct Case {
    std::string entry, data, said, coefficients;
  };
  const std::vector<Case> cases = {
      {"GLM_ANY", "labels.csv", "zfncall: warning: GLM_ANY left out the 2 of 12 rows of DATA whose label Y is NULL\n",
       "COEFF"},
      {"GLMESTIMATE", "labels.csv",
       "zfncall: warning: GLMESTIMATE left out the 2 of 12 rows of DATA whose label Y is NULL\n", "COEFFICIENT"},
      {"GLM_ANY", "covariate.csv",
       "zfncall: warning: GLM_ANY left out the 3 of 12 rows of DATA that hold a NULL after the ID (HANDLE_MISSING 1, "
       "the default), the label Y NULL in 2 of them\n",
       "COEFF"},
      {"GLM_ANY", "whole.csv", "", "COEFF"},
  };
  for (const Case& c : cases) {
    const ZfncallResult r = call({c.entry, "--in", "DATA=" + c.data, "--in", "PARAMETERS=gaussian.csv", "--out",
                                  c.coefficients + "=coefficients.csv", "-q"});
    ASSERT_EQ(r.exit, 0) << c.entry << " " << c.data << "\n" << r.err;
    const ZfncallResult said = call({c.entry, "--in", "DATA=" + c.data, "--in", "PARAMETERS=gaussian.csv", "--out",
                                     c.coefficients + "=coefficients.csv"});
    EXPECT_EQ(said.err, c.said) << c.entry << " " << c.data;
    if (c.data != "labels.csv") continue;
    const std::vector<std::string> rows = linesOf(read("coefficients.csv"), 1);
    ASSERT_GE(rows.size(), 2u) << read("coefficients.csv");
    for (size_t k = 0; k < 2; ++k) {
      const std::string cells = rows[k].substr(rows[k].find(',') + 1);
      EXPECT_NEAR(std::stod(cells.substr(0, cells.find(','))), k == 0 ? 1.0 : 2.0, 1e-9) << rows[k];
    }
  }
  // (GLM_ANY's STATS: the null deviance's degrees of freedom, n - 1 of the rows kept)
  const ZfncallResult stats =
      call({"GLM_ANY", "--in", "DATA=labels.csv", "--in", "PARAMETERS=gaussian.csv", "--out", "STATS=-", "-q"});
  EXPECT_NE(stats.out.find("\nnull-degree,9\n"), std::string::npos) << stats.out;
}

// A prediction with a state that a delete call of the same run dropped is refused by the
// function ("Specified state doesn't exist"), and zfncall says the state was deleted, not
// that the run did not make it.
TEST_F(ZfncallFirstCalls, APredictionWithADeletedStateSaysItWasDeleted) {
  file("fitting.csv", "ID:INTEGER,X1:DOUBLE,X2:DOUBLE\n100,-0.9257,-0.8744\n101,4.6374,2.8766\n102,0.3,0.2\n");
  file("scoring.csv", "ID:INTEGER,X1:DOUBLE,X2:DOUBLE\n1,0,0\n2,4,3\n");
  params("create.csv", "ALGORITHM,25,,\nBANDWIDTH,,0.8,\n");
  params("kde.csv", "BANDWIDTH,,0.8,\n");
  const std::string lib = " " + kLib + " ";
  file("calls.txt", "call" + lib + "CREATE_KIB_MODEL_STATE --in MODEL=fitting.csv --in PARAMETERS=create.csv --out " +
                        "STATE=state.csv\ncall" + lib +
                        "DELETE_KIB_MODEL_STATE --in STATE=state.csv --in PARAMETERS=kde.csv --out MESSAGE=gone.csv\n"
                        "call" +
                        lib +
                        "PREDICT_WITH_KIB_MODEL_STATE --in DATA=scoring.csv --in STATE=state.csv --in "
                        "PARAMETERS=kde.csv --out RESULT=r.csv\n");
  const ZfncallResult r = runner.run({"run", "calls.txt"});
  EXPECT_EQ(r.exit, 1) << r.err;
  std::string id;
  for (const std::string& line : linesOf(read("state.csv")))
    if (line.rfind("STATE_ID,", 0) == 0) id = line.substr(9);
  ASSERT_FALSE(id.empty()) << read("state.csv");
  EXPECT_NE(r.err.find("Specified state doesn't exist"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("zfncall: state " + id +
                       " was deleted by a DELETE_KIB_MODEL_STATE call earlier in this run; a prediction needs a state "
                       "that a CREATE_KIB_MODEL_STATE call made after that\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("is not one"), std::string::npos) << r.err;
}

}  // namespace zfncall_first_calls_test

#endif
