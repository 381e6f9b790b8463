// Results of nothing are no success. Where a value that is not a finite
// number would leave a call with every density NULL, a model of NaN, an empty
// support-vector table, a forest that scores every row NaN or quartiles that
// mean nothing, the call refuses it as its siblings do: a parameter by its
// range ("Value [inf] of parameter BANDWIDTH is invalid."), a cell of a data
// or model table naming the table, column and row ("Invalid value:nan, row 3
// of column B of table DATA is not a finite number."). Where the value is
// ranked, left out of a median, or the model may hold it as written (the GLM
// dispersion and covariances of a fit without residual degrees), it passes.
// Every call runs through zfncall, the calls of a test in one batch.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/ZfncallRun.h"

namespace non_finite_results_test {

namespace {

#include "NonFiniteResultsNumpyFixtures.inc"

const std::string kLib = ZFNKIB_LIBRARY_PATH;
const std::string kHeader = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n";

std::string notFinite(const std::string& value, int row, const std::string& column, const std::string& table) {
  return "Invalid value:" + value + ", row " + std::to_string(row) + " of column " + column + " of table " + table +
         " is not a finite number.";
}

std::string invalidParameter(const std::string& value, const std::string& name) {
  return "Value [" + value + "] of parameter " + name + " is invalid.";
}

// One call: the entry, its input tables (name, CSV text) and its parameter
// rows (after the header; none: no parameter table), what it must end with
// and the text standard error (a refusal) or standard output (a success)
// must hold.
struct Case {
  std::string label;
  std::string entry;
  std::vector<std::pair<std::string, std::string>> tables;
  std::string parameters;
  int exit;
  std::string text;
  std::string parameterTable = "PARAMETERS";
};

struct Outcome {
  int exit = -1;
  std::string out, err;
};

// Runs the calls in one zfncall batch (each a process of its own, in order).
std::vector<Outcome> runBatch(const zfntest::ZfncallRunner& runner, const std::vector<Case>& cases,
                              const std::string& stem) {
  std::string lines;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    const std::string at = stem + std::to_string(k) + "_";
    lines += at + "out " + at + "err '" + kLib + "' " + c.entry;
    for (const auto& [name, content] : c.tables) {
      runner.file(at + name + ".csv", content);
      lines += " --in " + name + "=" + at + name + ".csv";
    }
    if (!c.parameters.empty()) {
      runner.file(at + "p.csv", kHeader + c.parameters);
      lines += " --in " + c.parameterTable + "=" + at + "p.csv";
    }
    lines += " --print-all\n";
  }
  runner.file(stem + "calls.txt", lines);
  const zfntest::ZfncallResult batch = runner.run({"batch", stem + "calls.txt"});
  EXPECT_EQ(batch.exit, 0) << batch.err;
  std::vector<Outcome> outcomes(cases.size());
  std::istringstream answers(batch.out);
  for (std::size_t line = 0, code = 0; answers >> line >> code;)
    if (line >= 1 && line <= cases.size()) outcomes[line - 1].exit = static_cast<int>(code);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string at = runner.dir() + "/" + stem + std::to_string(k) + "_";
    outcomes[k].out = zfntest::slurp(at + "out");
    outcomes[k].err = zfntest::slurp(at + "err");
  }
  return outcomes;
}

void expectCases(const zfntest::ZfncallRunner& runner, const std::vector<Case>& cases, const std::string& stem) {
  const std::vector<Outcome> outcomes = runBatch(runner, cases, stem);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.label + " (" + c.entry + ")");
    EXPECT_EQ(outcomes[k].exit, c.exit) << outcomes[k].err;
    EXPECT_NE((c.exit == 0 ? outcomes[k].out : outcomes[k].err).find(c.text), std::string::npos)
        << outcomes[k].out << outcomes[k].err;
  }
}

}  // namespace

// A parameter of inf that no range refuses: a kernel density whose every
// value would be NULL, or the same for every row, is refused by the
// parameter's range, on every road of KDE_ANY; the bandwidth search still
// scores an infinite candidate (its likelihood is 0) and chooses a finite one.
TEST(NonFiniteResults, KernelDensityRefusesAnInfiniteBandwidthOrPower) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  const std::string points = "ID:INTEGER,X:DOUBLE\n1,1\n2,2\n3,3\n4,4\n5,5\n";
  const std::vector<Case> cases = {
      {"bandwidth inf",
       "KDE_ANY",
       {{"FITTING_DATA", points}, {"SCORING_DATA", points}},
       "BANDWIDTH,,inf,\n",
       1,
       invalidParameter("inf", "BANDWIDTH")},
      {"Minkowski power inf",
       "KDE_ANY",
       {{"FITTING_DATA", points}, {"SCORING_DATA", points}},
       "BANDWIDTH,,1,\nDISTANCE_LEVEL,3,,\nMINKOWSKI_POWER,,inf,\n",
       1,
       invalidParameter("inf", "MINKOWSKI_POWER")},
      // a large finite bandwidth is taken: the densities are tiny, not NULL
      {"bandwidth 1e300",
       "KDE_ANY",
       {{"FITTING_DATA", points}, {"SCORING_DATA", points}},
       "BANDWIDTH,,1e300,\n",
       0,
       "\n1,-"},
      {"search over 0.5 and inf",
       "KDE_CV_ANY",
       {{"FITTING_DATA", points}},
       "RESAMPLING_METHOD,,,loocv\nEVALUATION_METRIC,,,NLL\nFOLD_NUM,5,,\nPARAM_SEARCH_STRATEGY,,,grid\n"
       "BANDWIDTH_VALUES,,,\"{0.5,inf}\"\n",
       0,
       "\nBANDWIDTH,,0.5,\n"},
  };
  expectCases(runner, cases, "kde");
}

// The legacy SVM training takes its kernel and solver numbers as the newer
// one does: one that is not finite (an empty MODEL2, a NaN in MODEL1) is
// refused by its range; an infinite SVM_C is a hard margin and trains. A
// data cell that is not finite is refused naming it, in both legacy forms as
// in SVMTRAIN_ANY.
TEST(NonFiniteResults, TheLegacySvmTrainingRefusesWhatTheNewerOneRefuses) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  // 12 rows: ID, A, B, a binary label L and a numeric target T
  const auto rows = [](const std::string& column, const std::string& bad) {
    const int a[] = {8, 4, 11, 7, 3, 10, 6, 2, 9, 5, 1, 8}, b[] = {7, 12, 4, 9, 14, 6, 11, 3, 8, 13, 5, 10},
              l[] = {1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1};
    std::string label = "ID:INTEGER,L:DOUBLE,A:DOUBLE,B:DOUBLE\n", target = "ID:INTEGER,T:DOUBLE,A:DOUBLE,B:DOUBLE\n";
    std::string& t = column == "T" ? target : label;
    for (int r = 0; r < 12; ++r) {
      const auto cell = [&](const std::string& name, double v) {
        return r == 2 && name == column ? bad : std::to_string(v);
      };
      t += std::to_string(r + 1) + "," + (column == "T" ? cell("T", 2.0 * a[r] - b[r]) : cell("L", l[r])) + "," +
           cell("A", a[r]) + "," + cell("B", b[r]) + "\n";
    }
    return t;
  };
  const std::string regression = rows("T", "0"), classes = rows("L", "1");
  const std::vector<Case> cases = {
      {"REGRESSION_EPS inf",
       "SVMTRAIN",
       {{"DATA", regression}},
       "TYPE,2,,\nREGRESSION_EPS,,inf,\n",
       1,
       invalidParameter("inf", "REGRESSION_EPS")},
      {"ERROR_TOL inf",
       "SVMTRAIN__OVERLOAD_2_3",
       {{"DATA", classes}},
       "TYPE,1,,\nERROR_TOL,,inf,\n",
       1,
       invalidParameter("inf", "ERROR_TOL")},
      {"RBF_GAMMA inf",
       "SVMTRAIN",
       {{"DATA", classes}},
       "TYPE,1,,\nRBF_GAMMA,,inf,\n",
       1,
       invalidParameter("inf", "RBF_GAMMA")},
      {"COEF_LIN nan",
       "SVMTRAIN",
       {{"DATA", classes}},
       "TYPE,1,,\nKERNEL_TYPE,1,,\nCOEF_LIN,,nan,\n",
       1,
       invalidParameter("nan", "COEF_LIN")},
      {"COEF_CONST -inf",
       "SVMTRAIN__OVERLOAD_2_3",
       {{"DATA", classes}},
       "TYPE,1,,\nCOEF_CONST,,-inf,\n",
       1,
       invalidParameter("-inf", "COEF_CONST")},
      {"CATEGORY_WEIGHT inf",
       "SVMTRAIN__OVERLOAD_2_3",
       {{"DATA", classes}},
       "TYPE,1,,\nCATEGORY_WEIGHT,,inf,\n",
       1,
       invalidParameter("inf", "CATEGORY_WEIGHT")},
      {"SVM_C inf",
       "SVMTRAIN",
       {{"DATA", classes}},
       "TYPE,1,,\nSVM_C,,inf,\n",
       0,
       "ID:INTEGER,ALPHA_COEFFICIENT:DOUBLE,A:DOUBLE,B:DOUBLE\n1,"},
      {"an attribute NaN", "SVMTRAIN", {{"DATA", rows("A", "nan")}}, "TYPE,1,,\n", 1, notFinite("nan", 3, "A", "DATA")},
      {"a target inf",
       "SVMTRAIN__OVERLOAD_2_3",
       {{"DATA", rows("T", "inf")}},
       "TYPE,2,,\n",
       1,
       notFinite("inf", 3, "T", "DATA")},
      {"an attribute -inf, newer form",
       "SVMTRAIN_ANY",
       {{"DATA", rows("B", "-inf")}},
       "TYPE,1,,\n",
       1,
       notFinite("-inf", 3, "B", "DATA")},
  };
  expectCases(runner, cases, "svm");
}

// An infinite LAPLACE makes every conditional probability NaN (a model that
// prediction refuses; in prediction, every class scored alike): refused by
// its range in every form, and as a search candidate.
TEST(NonFiniteResults, NaiveBayesRefusesAnInfiniteSmoothing) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  std::string data = "ID:INTEGER,COLOR:VARCHAR,A:DOUBLE,CLASS:VARCHAR\n";
  const char* colors[] = {"red", "blue", "green"};
  for (int r = 0; r < 20; ++r)
    data += std::to_string(r + 1) + "," + colors[r % 3] + "," + std::to_string(r % 2 ? 1 + 0.1 * r : 3 - 0.1 * r) +
            "," + (r % 2 ? "yes" : "no") + "\n";
  std::string scoring = "ID:INTEGER,COLOR:VARCHAR,A:DOUBLE\n1,red,1.5\n2,blue,2.5\n";
  const zfntest::ZfncallResult trained =
      runner.run({"call", kLib, "NBCTRAIN_ANY", "--in", "DATA=" + runner.file("nb.csv", data), "--in",
                  "PARAMETERS=" + runner.file("nbp.csv", kHeader + "HAS_ID,1,,\n"), "--out", "MODEL=nbmodel.csv"});
  ASSERT_EQ(trained.exit, 0) << trained.err;
  const std::string model = zfntest::slurp(runner.dir() + "/nbmodel.csv");
  const std::vector<Case> cases = {
      {"training",
       "NBCTRAIN_ANY",
       {{"DATA", data}},
       "HAS_ID,1,,\nLAPLACE,,inf,\n",
       1,
       invalidParameter("inf", "LAPLACE")},
      {"training, three tables",
       "NBCTRAIN",
       {{"DATA", data}},
       "HAS_ID,1,,\nLAPLACE,,inf,\n",
       1,
       invalidParameter("inf", "LAPLACE")},
      {"a candidate of the search",
       "NBCTRAIN_ANY",
       {{"DATA", data}},
       "HAS_ID,1,,\nRESAMPLING_METHOD,,,cv\nFOLD_NUM,3,,\nPARAM_SEARCH_STRATEGY,,,grid\n"
       "LAPLACE_VALUES,,,\"{1,inf}\"\nEVALUATION_METRIC,,,ACCURACY\n",
       1,
       "LAPLACE must be a finite number"},
      {"prediction",
       "NBCPREDICT_ANY",
       {{"DATA", scoring}, {"MODEL", model}},
       "LAPLACE,,inf,\n",
       1,
       invalidParameter("inf", "LAPLACE")},
      {"prediction, three tables",
       "NBCPREDICT",
       {{"DATA", scoring}, {"MODEL", model}},
       "LAPLACE,,inf,\n",
       1,
       invalidParameter("inf", "LAPLACE")},
      {"prediction, smoothing 1", "NBCPREDICT_ANY", {{"DATA", scoring}, {"MODEL", model}}, "LAPLACE,,1,\n", 0, "\n1,"},
  };
  expectCases(runner, cases, "nb");
}

// One regression label that is not finite made the forest score every row
// NaN: refused naming its row, in both training forms, as the boosted trees
// refuse it. A NaN feature cell still trains.
TEST(NonFiniteResults, ARandomForestRefusesARegressionLabelThatIsNotFinite) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  const auto rows = [](int badRow, const std::string& column, const std::string& bad) {
    std::string t = "ID:INTEGER,A:DOUBLE,B:DOUBLE,Y:DOUBLE\n";
    for (int r = 1; r <= 20; ++r) {
      const auto cell = [&](const std::string& name, double v) {
        return r == badRow && name == column ? bad : std::to_string(v);
      };
      t += std::to_string(r) + "," + cell("A", r % 7) + "," + cell("B", (r * 3) % 11) + "," +
           cell("Y", 2.0 * (r % 7) - 0.5 * ((r * 3) % 11)) + "\n";
    }
    return t;
  };
  const std::string parameters = "HAS_ID,1,,\nTREES_NUM,5,,\nSEED,1,,\n";
  const std::vector<Case> cases = {
      {"label NaN",
       "RANDOMFOREST_ANY",
       {{"DATA", rows(3, "Y", "nan")}},
       parameters,
       1,
       notFinite("nan", 3, "Y", "DATA")},
      {"label -inf",
       "RANDOMFORESTTRAIN",
       {{"DATA", rows(17, "Y", "-inf")}},
       parameters,
       1,
       notFinite("-inf", 17, "Y", "DATA")},
      {"label by name",
       "RANDOMFOREST_ANY",
       {{"DATA", rows(5, "A", "inf")}},
       parameters + "DEPENDENT_VARIABLE,,,A\n",
       1,
       notFinite("inf", 5, "A", "DATA")},
      {"feature NaN", "RANDOMFOREST_ANY", {{"DATA", rows(3, "A", "nan")}}, parameters, 0, "IMPORTANCE"},
  };
  expectCases(runner, cases, "rf");
}

// The second boosted-tree engine fills a NULL feature cell with the median
// of the column's numbers (per class with classes): a NaN cell is no number
// and stays out of the selection, so the fill is numpy's median of the other
// values whether the NaN stands in row 3 or row 40.
TEST(NonFiniteResults, HgbtFillsANullCellWithTheMedianOfTheNumbers) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  // 40 rows: the 38 fixture values, a NaN in row `nanRow`, a NULL in row 10
  const auto table = [](int nanRow, bool classes) {
    std::string t = std::string("ID:INTEGER,AREA:DOUBLE,Y:") + (classes ? "VARCHAR" : "DOUBLE") + "\n";
    std::size_t k = 0;
    std::ostringstream text;
    text.precision(17);
    for (int r = 1; r <= 40; ++r) {
      text.str("");
      if (r == nanRow) {
        text << r << ",nan," << (classes ? "b" : "50");
      } else if (r == 10) {
        text << r << ",," << (classes ? "a" : "48");
      } else {
        text << r << "," << kAreaValues[k] << ",";
        if (classes)
          text << (kAreaClasses[k] ? "b" : "a");
        else
          text << kAreaTargets[k];
        ++k;
      }
      t += text.str() + "\n";
    }
    return t;
  };
  const std::regex repl(R"(""repl"":\[([^\]]*)\])");
  for (const bool classes : {false, true}) {
    for (const int nanRow : {3, 40}) {
      SCOPED_TRACE(std::string(classes ? "classes" : "regression") + ", NaN in row " + std::to_string(nanRow));
      const zfntest::ZfncallResult r = runner.run(
          {"call", kLib, "HGBT_ANY", "--in", "DATA=" + runner.file("h.csv", table(nanRow, classes)), "--in",
           "PARAMETERS=" + runner.file("hp.csv", kHeader + "HAS_ID,1,,\nITER_NUM,2,,\n"), "--out", "MODEL=-"});
      ASSERT_EQ(r.exit, 0) << r.err;
      std::smatch m;
      ASSERT_TRUE(std::regex_search(r.out, m, repl)) << r.out;
      std::vector<double> fills;
      std::istringstream values(m[1].str());
      for (std::string v; std::getline(values, v, ',');) fills.push_back(std::stod(v));
      if (classes) {
        EXPECT_EQ(fills, kAreaClassMedians);
      } else {
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0], kAreaMedian);
      }
    }
  }
}

// A NaN has no place among the ordered values whose quartiles the test
// takes (3, NaN, 5, 7, 9 gave 5 and 7): refused naming its row, in every
// form; an infinity is ordered above every value (3, inf, 5, 7, 9: the 2nd
// and the 4th smallest, 5 and 9).
TEST(NonFiniteResults, TheInterquartileTestRefusesNaNAndOrdersAnInfinity) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  const auto values = [](const std::string& second) {
    return "ID:INTEGER,VALUE:DOUBLE\n1,3\n2," + second + "\n3,5\n4,7\n5,9\n";
  };
  const std::vector<Case> cases = {
      {"NaN", "IQRTEST_ANY", {{"DATA", values("nan")}}, "MULTIPLIER,,1.5,\n", 1, notFinite("nan", 2, "VALUE", "DATA")},
      {"NaN, quartile table",
       "IQRTEST",
       {{"DATA", values("nan")}},
       "MULTIPLIER,,1.5,\n",
       1,
       notFinite("nan", 2, "VALUE", "DATA"),
       "parameters"},
      {"NaN, error table",
       "IQRTESTNOEXCEPTION",
       {{"input", values("nan")}},
       "MULTIPLIER,,1.5,\n",
       0,
       "73001004,\"" + notFinite("nan", 2, "VALUE", "input") + "\"",
       "parameters"},
      {"infinity",
       "IQRTEST_ANY",
       {{"DATA", values("inf")}},
       "MULTIPLIER,,1.5,\n",
       0,
       "lower quartile,5\nupper quartile,9\n"},
  };
  expectCases(runner, cases, "iqr");
}

}  // namespace non_finite_results_test
