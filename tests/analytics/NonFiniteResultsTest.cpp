// Results of nothing are no success. Where a value that is not a finite
// number would leave a call with every density NULL, a model of NaN, an empty
// support-vector table, a forest that scores every row NaN or quartiles that
// mean nothing, the call refuses it as its siblings do: a parameter by its
// range ("Value [inf] of parameter BANDWIDTH is invalid."), a cell of a data
// or model table naming the table, column and row ("Invalid value:nan, row 3
// of column B of table DATA is not a finite number."), a number of a model's
// JSON text also its member ("\"bs\" in row 1 of column ..."). Where the value is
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

// The cells of a CSV text, row by row (a quoted cell keeps its commas; its
// doubled quotes stay as they are).
std::vector<std::vector<std::string>> csvCells(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false;
  for (char ch : text) {
    if (ch == '"') quoted = !quoted;
    if (!quoted && ch == ',') {
      row.push_back(cell);
      cell.clear();
    } else if (!quoted && ch == '\n') {
      row.push_back(cell);
      rows.push_back(row);
      row.clear();
      cell.clear();
    } else {
      cell += ch;
    }
  }
  if (!cell.empty() || !row.empty()) {
    row.push_back(cell);
    rows.push_back(row);
  }
  return rows;
}

std::string csvText(const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) text += (c ? "," : "") + row[c];
    text += "\n";
  }
  return text;
}

// The CSV text with the cell of data row `row` (1-based) in the column named
// `column` (its header "NAME:TYPE") replaced by `value`.
std::string withCell(const std::string& text, const std::string& column, std::size_t row, const std::string& value) {
  auto rows = csvCells(text);
  std::size_t at = rows.empty() ? 0 : rows[0].size();
  for (std::size_t c = 0; c < rows[0].size(); ++c)
    if (rows[0][c].substr(0, rows[0][c].find(':')) == column) at = c;
  EXPECT_LT(at, rows[0].size()) << column << " in " << text;
  EXPECT_LT(row, rows.size()) << text;
  if (at < rows[0].size() && row < rows.size()) rows[row][at] = value;
  return csvText(rows);
}

// The text with the first ";"-separated number of the cell replaced (a model
// table that keeps lists of numbers in a text cell).
std::string withFirstNumber(const std::string& text, const std::string& column, std::size_t row,
                            const std::string& value) {
  const auto rows = csvCells(text);
  std::size_t at = 0;
  for (std::size_t c = 0; c < rows[0].size(); ++c)
    if (rows[0][c].substr(0, rows[0][c].find(':')) == column) at = c;
  const std::string cell = rows[row][at];
  const std::size_t cut = cell.find(';');
  return withCell(text, column, row, value + (cut == std::string::npos ? "" : cell.substr(cut)));
}

std::string notFiniteNumber(const std::string& value, const std::string& key, int row, const std::string& column,
                            const std::string& table) {
  return "Invalid value:" + value + ", \"" + key + "\" in row " + std::to_string(row) + " of column " + column +
         " of table " + table + " is not a finite number.";
}

// The text of a quoted CSV cell (its doubled quotes single), and a text as
// such a cell.
std::string unquoted(const std::string& cell) {
  if (cell.size() < 2 || cell.front() != '"') return cell;
  std::string text;
  for (std::size_t i = 1; i + 1 < cell.size(); ++i) {
    text += cell[i];
    if (cell[i] == '"' && cell[i + 1] == '"') ++i;
  }
  return text;
}

std::string quotedCell(const std::string& text) {
  std::string cell = "\"";
  for (char ch : text) cell += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return cell + "\"";
}

std::size_t columnAt(const std::vector<std::vector<std::string>>& rows, const std::string& column) {
  for (std::size_t c = 0; c < rows[0].size(); ++c)
    if (rows[0][c].substr(0, rows[0][c].find(':')) == column) return c;
  ADD_FAILURE() << column << " in " << csvText(rows);
  return 0;
}

// The JSON text with the first number after the `n`-th (0-based) place of
// `after` (and after the first `then` that follows it) replaced by `word`
// (NaN, Infinity or -Infinity: the words a model text reads).
std::string withJsonNumber(const std::string& json, const std::string& after, const std::string& word,
                           std::size_t n = 0, const std::string& then = "") {
  std::size_t at = std::string::npos;
  for (std::size_t k = 0; k <= n; ++k) {
    at = json.find(after, at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) {
      ADD_FAILURE() << after << " (" << n << ") in " << json;
      return json;
    }
  }
  at += after.size();
  if (!then.empty()) {
    at = json.find(then, at);
    if (at == std::string::npos) {
      ADD_FAILURE() << then << " after " << after << " in " << json;
      return json;
    }
    at += then.size();
  }
  const std::size_t first = json.find_first_of("-0123456789", at);
  const std::size_t end = json.find_first_not_of("-+.0123456789eE", first);
  return json.substr(0, first) + word + json.substr(end);
}

// The model table (CSV) with that replacement in the JSON text of data row
// `row` (1-based) of the column named `column`.
std::string withModelNumber(const std::string& table, const std::string& column, std::size_t row,
                            const std::string& after, const std::string& word, std::size_t n = 0,
                            const std::string& then = "") {
  auto rows = csvCells(table);
  const std::size_t at = columnAt(rows, column);
  EXPECT_LT(row, rows.size()) << table;
  if (row < rows.size()) rows[row][at] = quotedCell(withJsonNumber(unquoted(rows[row][at]), after, word, n, then));
  return csvText(rows);
}

// A model table of one row (index, text) split into two: the text's first
// `cut` characters keep their index, the rest takes the next one, and the
// second piece comes first in the table (a reader joins them by index).
std::string splitModel(const std::string& table, std::size_t cut) {
  const auto rows = csvCells(table);
  EXPECT_EQ(rows.size(), 2u) << table;
  const std::string text = unquoted(rows[1][1]);
  const int index = std::stoi(rows[1][0]);
  return csvText({rows[0],
                  {std::to_string(index + 1), quotedCell(text.substr(cut))},
                  {std::to_string(index), quotedCell(text.substr(0, cut))}});
}

}  // namespace

// A parameter of inf that no range refuses: a kernel density whose every
// value would be NULL, or the same for every row, is refused by the
// parameter's range, on every road of KDE_ANY; the bandwidth search still
// scores an infinite candidate (its likelihood is 0) and chooses a finite one,
// and refuses one that is its only candidate as KDE_ANY refuses it.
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
      // a search whose only candidate is infinite scores no finite likelihood
      // (NLL inf, nothing chosen): refused as KDE_ANY refuses the value
      {"search over inf alone",
       "KDE_CV_ANY",
       {{"FITTING_DATA", points}},
       "RESAMPLING_METHOD,,,loocv\nEVALUATION_METRIC,,,NLL\nFOLD_NUM,5,,\nPARAM_SEARCH_STRATEGY,,,grid\n"
       "BANDWIDTH_VALUES,,,\"{inf}\"\n",
       1,
       invalidParameter("inf", "BANDWIDTH")},
      {"one bandwidth inf, no search",
       "KDE_CV_ANY",
       {{"FITTING_DATA", points}},
       "RESAMPLING_METHOD,,,loocv\nEVALUATION_METRIC,,,NLL\nFOLD_NUM,5,,\nBANDWIDTH,,inf,\n",
       1,
       invalidParameter("inf", "BANDWIDTH")},
      {"random search over inf alone",
       "KDE_CV_ANY",
       {{"FITTING_DATA", points}},
       "RESAMPLING_METHOD,,,loocv\nEVALUATION_METRIC,,,NLL\nFOLD_NUM,5,,\nPARAM_SEARCH_STRATEGY,,,random\n"
       "RANDOM_SEARCH_TIMES,2,,\nBANDWIDTH_VALUES,,,\"{inf}\"\n",
       1,
       invalidParameter("inf", "BANDWIDTH")},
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
  // the classes with a text attribute G after A and B
  std::string withText;
  {
    std::istringstream in(classes);
    std::string line;
    for (int r = 0; std::getline(in, line); ++r) withText += line + (r == 0 ? ",G:VARCHAR\n" : r % 2 ? ",u\n" : ",v\n");
  }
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
       "TYPE,1,,\nKERNEL_TYPE,3,,\nCOEF_CONST,,-inf,\n",
       1,
       invalidParameter("-inf", "COEF_CONST")},
      {"CATEGORY_WEIGHT inf with a categorical attribute",
       "SVMTRAIN__OVERLOAD_2_3",
       {{"DATA", withText}},
       "TYPE,1,,\nCATEGORY_WEIGHT,,inf,\n",
       1,
       invalidParameter("inf", "CATEGORY_WEIGHT")},
      // where the training does not read them, values that are not finite
      // are taken: the RBF kernel reads no coefficient, classification no
      // tube, data without categories no weight
      {"COEF_CONST -inf, RBF kernel",
       "SVMTRAIN",
       {{"DATA", classes}},
       "TYPE,1,,\nCOEF_CONST,,-inf,\nCOEF_LIN,,nan,\n",
       0,
       "ID:INTEGER,ALPHA_COEFFICIENT:DOUBLE,A:DOUBLE,B:DOUBLE\n1,"},
      {"REGRESSION_EPS inf, classification",
       "SVMTRAIN",
       {{"DATA", classes}},
       "TYPE,1,,\nREGRESSION_EPS,,inf,\n",
       0,
       "ID:INTEGER,ALPHA_COEFFICIENT:DOUBLE,A:DOUBLE,B:DOUBLE\n1,"},
      {"RBF_GAMMA inf, linear kernel",
       "SVMTRAIN",
       {{"DATA", classes}},
       "TYPE,1,,\nKERNEL_TYPE,0,,\nRBF_GAMMA,,inf,\n",
       0,
       "ID:INTEGER,ALPHA_COEFFICIENT:DOUBLE,A:DOUBLE,B:DOUBLE\n1,"},
      {"CATEGORY_WEIGHT inf without a categorical attribute",
       "SVMTRAIN__OVERLOAD_2_3",
       {{"DATA", classes}},
       "TYPE,1,,\nCATEGORY_WEIGHT,,inf,\n",
       0,
       "ID:INTEGER,ALPHA_COEFFICIENT:DOUBLE,A:DOUBLE,B:DOUBLE\n1,"},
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
// its range in training and as a search candidate, and in prediction where
// the data reads a categorical attribute. A model whose scored attributes
// are all continuous never reads it: inf predicts as LAPLACE 1 does.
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
  // Scored on A alone, the model's continuous first attribute (its COLOR
  // left unused): LAPLACE inf gives what LAPLACE 1 and 0 give.
  std::string continuous = "ID:INTEGER,A:DOUBLE,COLOR:VARCHAR,CLASS:VARCHAR\n";
  for (int r = 0; r < 20; ++r)
    continuous += std::to_string(r + 1) + "," + std::to_string(r % 2 ? 1 + 0.1 * r : 3 - 0.1 * r) + "," +
                  colors[r % 3] + "," + (r % 2 ? "yes" : "no") + "\n";
  const zfntest::ZfncallResult first =
      runner.run({"call", kLib, "NBCTRAIN_ANY", "--in", "DATA=" + runner.file("nbc.csv", continuous), "--in",
                  "PARAMETERS=" + runner.file("nbcp.csv", kHeader + "HAS_ID,1,,\n"), "--out", "MODEL=nbcmodel.csv"});
  ASSERT_EQ(first.exit, 0) << first.err;
  const std::string continuousModel = zfntest::slurp(runner.dir() + "/nbcmodel.csv");
  const std::string onlyA = "ID:INTEGER,A:DOUBLE\n1,1.5\n2,2.5\n3,2.9\n";
  std::vector<Case> scored;
  for (const char* smoothing : {"inf", "1", "0"})
    scored.push_back({smoothing,
                      "NBCPREDICT_ANY",
                      {{"DATA", onlyA}, {"MODEL", continuousModel}},
                      std::string("LAPLACE,,") + smoothing + ",\n",
                      0,
                      "\n3,"});
  // the same model scored with its categorical column reads the smoothing
  scored.push_back({"inf, COLOR read",
                    "NBCPREDICT_ANY",
                    {{"DATA", "ID:INTEGER,A:DOUBLE,COLOR:VARCHAR\n1,1.5,red\n"}, {"MODEL", continuousModel}},
                    "LAPLACE,,inf,\n",
                    1,
                    invalidParameter("inf", "LAPLACE")});
  const std::vector<Outcome> outcomes = runBatch(runner, scored, "nbc");
  for (std::size_t k = 0; k < scored.size(); ++k) {
    EXPECT_EQ(outcomes[k].exit, scored[k].exit) << scored[k].label << ": " << outcomes[k].err;
    EXPECT_NE((scored[k].exit == 0 ? outcomes[k].out : outcomes[k].err).find(scored[k].text), std::string::npos)
        << scored[k].label << ": " << outcomes[k].out << outcomes[k].err;
  }
  EXPECT_EQ(outcomes[0].out, outcomes[1].out);
  EXPECT_EQ(outcomes[0].out, outcomes[2].out);
}

// One regression label that is not finite made the forest score every row
// NaN: refused naming its row, in both training forms, as the boosted trees
// refuse it; the row of DATA also when rows with a NULL were deleted before.
// A NaN feature cell still trains.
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
      // rows 2 and 4 hold a NULL and are deleted first: the refusal names
      // the label's row in DATA (9), not its row in the cleaned table (7)
      {"label NaN after rows with a NULL were deleted",
       "RANDOMFOREST_ANY",
       {{"DATA", withCell(withCell(rows(9, "Y", "nan"), "A", 2, ""), "B", 4, "")}},
       parameters + "NULL_VALUE_ELIMINATE,2,,\n",
       1,
       notFinite("nan", 9, "Y", "DATA")},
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

// A model table holding one number that is not finite made every prediction
// NaN with exit 0: every reader of a model's numbers refuses it naming the
// model table, its column and row, as data tables are (a PMML text's number
// fails the text's parse; a NOEXCEPTION or per-group form writes the error
// row). A model may hold the dispersion and covariances of a fit without
// residual degrees as the fit wrote them (infinite): they pass.
TEST(NonFiniteResults, APredictionRefusesAModelNumberThatIsNotFinite) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  const std::map<std::string, std::string> files = {
      {"ints.csv",
       "ID:INTEGER,A:INTEGER,B:INTEGER,C:INTEGER\n1,8,7,4\n2,4,12,7\n3,11,4,3\n4,7,9,6\n5,3,14,2\n"
       "6,10,6,5\n7,6,11,1\n8,2,3,4\n9,9,8,7\n10,5,13,3\n11,1,5,6\n12,8,10,2\n"},
      {"x.csv", "ID:INTEGER,B:INTEGER,C:INTEGER\n1,7,4\n2,12,7\n3,4,3\n"},
      // a text attribute: the legacy SVM's category table
      {"cat.csv",
       "ID:INTEGER,L:INTEGER,COLOR:VARCHAR,A:DOUBLE\n1,1,red,1\n2,0,blue,5\n3,1,red,2\n4,0,green,6\n5,1,blue,1.5\n"
       "6,0,green,5.5\n7,1,red,2.5\n8,0,blue,6.5\n"},
      {"catx.csv", "ID:INTEGER,COLOR:VARCHAR,A:DOUBLE\n1,red,1\n2,blue,5\n3,green,2\n"},
      {"rvm.csv",
       "ID:INTEGER,DAY:INTEGER,FOR_DAY:INTEGER,ROOMS:DOUBLE\n0,0,0,6\n1,0,1,8\n2,0,2,10\n3,1,1,8\n4,1,2,10\n"
       "5,1,3,12\n6,2,2,9\n7,2,3,11\n8,2,4,13\n9,3,3,7\n10,3,4,9\n11,3,5,11\n12,4,4,5\n13,4,5,7\n14,4,6,9\n"
       "15,5,5,7\n16,5,6,9\n17,5,7,11\n"},
      {"lrbin.csv",
       "ID:INTEGER,A:INTEGER,B:INTEGER,Y:INTEGER\n1,8,7,1\n2,4,12,0\n3,11,4,1\n4,7,9,0\n5,3,14,0\n"
       "6,10,6,1\n7,6,11,1\n8,2,3,0\n9,9,8,0\n10,5,13,1\n11,1,5,0\n12,8,10,1\n"},
      {"lrnew.csv", "ID:INTEGER,A:INTEGER,B:INTEGER\n1,8,7\n2,4,12\n"},
      {"golf.csv",
       "ID:INTEGER,OUTLOOK:VARCHAR,TEMP:INTEGER,HUMIDITY:INTEGER,WINDY:INTEGER,CLASS:VARCHAR\n"
       "0,Sunny,75,70,1,Play\n1,Sunny,80,90,1,Do not Play\n2,Sunny,85,85,0,Do not Play\n"
       "3,Sunny,72,95,0,Do not Play\n4,Sunny,69,70,0,Play\n5,Overcast,72,90,1,Play\n"
       "6,Overcast,83,78,0,Play\n7,Overcast,64,65,1,Play\n8,Overcast,81,75,0,Play\n"
       "9,Rain,71,80,1,Do not Play\n10,Rain,65,70,1,Do not Play\n11,Rain,75,80,0,Play\n"
       "12,Rain,68,80,0,Play\n13,Rain,70,96,0,Play\n"},
      {"golfnew.csv",
       "ID:INTEGER,OUTLOOK:VARCHAR,TEMP:INTEGER,HUMIDITY:INTEGER,WINDY:INTEGER\n100,Sunny,70,65,0\n"
       "101,Rain,79,90,1\n"},
      {"cox.csv",
       "ID:INTEGER,TIME:INTEGER,STATUS:INTEGER,X1:INTEGER,X2:INTEGER\n1,5,1,3,0\n2,8,1,1,1\n3,12,0,2,0\n"
       "4,3,1,4,1\n5,9,1,2,1\n6,14,0,1,0\n7,6,1,3,0\n8,11,1,1,1\n9,4,0,4,0\n10,15,1,0,1\n11,7,1,2,0\n"
       "12,10,0,3,1\n"},
      {"coxnew.csv", "ID:INTEGER,X1:INTEGER,X2:INTEGER\n1,2,0\n2,3,1\n"},
      {"alspairs.csv", "ID:INTEGER,USER:INTEGER,ITEM:INTEGER\n1,8,7\n2,4,12\n"},
      {"frmdata.csv",
       "ID:INTEGER,USER:INTEGER,ITEM:INTEGER,R:INTEGER\n1,1,10,4\n2,1,11,2\n3,2,10,5\n4,2,12,3\n5,3,11,1\n"
       "6,3,12,4\n7,4,10,3\n8,4,11,2\n"},
      {"frmusers.csv", "USER:INTEGER,AGE:INTEGER\n1,3\n2,5\n3,2\n4,4\n"},
      {"frmitems.csv", "ITEM:INTEGER,PRICE:INTEGER\n10,1\n11,3\n12,2\n"},
      {"frmnew.csv", "ID:INTEGER,USER:INTEGER,ITEM:INTEGER\n1,1,12\n2,3,10\n3,5,11\n"},
      {"arima.csv",
       "ID:INTEGER,Y:INTEGER\n1,12\n2,15\n3,14\n4,18\n5,21\n6,19\n7,17\n8,22\n9,25\n10,24\n11,21\n12,26\n"
       "13,29\n14,27\n15,25\n16,30\n17,33\n18,31\n19,28\n20,34\n21,36\n22,35\n23,32\n24,38\n"},
      // three groups (P) of four rows, each a linear regression of its own
      {"lrpart.csv",
       "P:INTEGER,A:INTEGER,B:INTEGER,Y:INTEGER\n1,8,7,1\n1,4,12,0\n1,11,4,1\n1,7,9,0\n2,3,14,0\n2,10,6,1\n"
       "2,6,11,1\n2,2,3,0\n3,9,8,0\n3,5,13,1\n3,1,5,0\n3,8,10,1\n"},
      {"lrpartargs.csv",
       "GROUP_ID:INTEGER,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,ALG,2,,\n"},
      {"lrpartnew.csv", "P:INTEGER,ID:INTEGER,Y:INTEGER\n1,1,1\n2,2,0\n3,3,1\n"},
      {"lrpartfargs.csv",
       "GROUP_ID:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,THREAD_NUMBER,1,,\n"},
  };
  for (const auto& [name, text] : files) runner.file(name, text);
  // the trainers, each writing the model tables its scorers read
  const std::vector<std::vector<std::string>> trainers = {
      {"SVMTRAIN", "--in", "DATA=ints.csv", "--in", "PARAMETERS=svmp.csv", "--out", "MODEL1=svm1.csv", "--out",
       "MODEL2=svm2.csv"},
      {"SVMTRAIN__OVERLOAD_2_3", "--in", "DATA=cat.csv", "--in", "PARAMETERS=svmcp.csv", "--out", "MODEL1=svmc1.csv",
       "--out", "MODEL2=svmc2.csv", "--out", "MODEL3=svmc3.csv"},
      {"LRREGRESSION", "--in", "DATA=ints.csv", "--out", "COEFFICIENTS=lrcoef.csv"},
      {"LRREGRESSION_ANY", "--in", "DATA=ints.csv", "--in", "PARAMETERS=pmmlp.csv", "--out", "PMML=lrpmml.csv"},
      {"EXPREGRESSION", "--in", "DATA=ints.csv", "--in", "PARAMETERS=expp.csv", "--out", "COEFFICIENTS=expcoef.csv"},
      {"LOGISTICREGRESSION", "--in", "DATA=lrbin.csv", "--in", "PARAMETERS=idp.csv", "--out",
       "COEFFICIENTS=logcoef.csv"},
      {"PCA__OVERLOAD_2_4", "--in", "DATA=ints.csv", "--in", "PARAMETERS=pcap.csv", "--out", "LOADINGS=pcaload.csv",
       "--out", "SCALING_INFORMATION=pcascale.csv"},
      {"LDAFIT", "--in", "DATA=ints.csv", "--in", "PARAMETERS=ldap.csv", "--layout",
       "CLASSIFIER=C INTEGER, A1 DOUBLE, A2 DOUBLE, A3 DOUBLE, INTERCEPT DOUBLE", "--layout",
       "PROJECTION_MODEL=NAME VARCHAR(100), A1 DOUBLE, A2 DOUBLE, A3 DOUBLE", "--out", "PRIOR=ldaprior.csv", "--out",
       "CLASSIFIER=ldaclf.csv", "--out", "PROJECTION_MODEL=ldapm.csv"},
      {"GLMESTIMATE", "--in", "DATA=ints.csv", "--in", "PARAMETERS=glmp.csv", "--out", "MODEL=glmmodel.csv", "--out",
       "COEFFICIENT=glmcoef.csv", "--out", "VCOV=glmvcov.csv"},
      {"COXPH_ANY", "--in", "DATA=cox.csv", "--out", "STATS=coxstats.csv", "--out", "COEFF=coxcoef.csv", "--out",
       "VCOV=coxvcov.csv"},
      {"ALS_ANY", "--in", "DATA=ints.csv", "--in", "PARAMETERS=alsp.csv", "--out", "MODEL_METADATA=alsmeta.csv",
       "--out", "MODEL_MAP=alsmap.csv", "--out", "MODEL_FACTORS=alsfactors.csv"},
      {"FRMTRAIN", "--in", "DATA=frmdata.csv", "--in", "USER_INFO=frmusers.csv", "--in", "ITEM_INFO=frmitems.csv",
       "--in", "PARAMETERS=frmp.csv", "--out", "MODEL_METADATA=frmmeta.csv", "--out", "MODEL=frmmodel.csv", "--out",
       "MODEL_FACTORS=frmfactors.csv"},
      {"ARIMATRAIN", "--in", "DATA=arima.csv", "--in", "PARAMETERS=arimap.csv", "--out", "MODEL=arimamodel.csv"},
      {"LRMCTR_ANY", "--in", "DATA=golf.csv", "--in", "PARAMETERS=lrmcp.csv", "--out", "MODEL=lrmcmodel.csv"},
      {"RVMTRAIN", "--in", "dataset=rvm.csv", "--in", "args=rvmp.csv", "--out", "modelFile1=rvmmodel.csv", "--out",
       "modelFile2=rvmhistory.csv"},
      {"MASSIVE_LRREGRESSION", "--in", "data=lrpart.csv", "--in", "iargs=lrpartargs.csv", "--out",
       "coefficient=lrpartcoef.csv"},
  };
  runner.file("svmp.csv", kHeader + "TYPE,2,,\n");
  runner.file("svmcp.csv", kHeader + "TYPE,1,,\n");
  runner.file("alsp.csv", kHeader + "HAS_ID,1,,\nSEED,1,,\n");
  runner.file("rvmp.csv", kHeader + "BOOKING_ADV,3,,\nLAG,2,,\n");
  runner.file("pmmlp.csv", kHeader + "PMML_EXPORT,2,,\n");
  runner.file("expp.csv", kHeader + "ADJUSTED_R2,1,,\n");
  runner.file("idp.csv", kHeader + "HAS_ID,1,,\n");
  runner.file("pcap.csv", kHeader + "SCALING,1,,\n");
  runner.file("ldap.csv", kHeader + "DO_PROJECTION,1,,\n");
  runner.file("glmp.csv", kHeader + "FAMILY,,,gaussian\n");
  runner.file("frmp.csv", kHeader + "HAS_ID,1,,\nSEED,1,,\nMAX_ITERATION,5,,\n");
  runner.file("arimap.csv", kHeader + "P,1,,\n");
  runner.file("lrmcp.csv", kHeader + "HAS_ID,1,,\nMAX_ITERATION,100,,\n");
  for (const auto& t : trainers) {
    std::vector<std::string> args{"call", kLib};
    args.insert(args.end(), t.begin(), t.end());
    const zfntest::ZfncallResult r = runner.run(args);
    ASSERT_EQ(r.exit, 0) << t[0] << ": " << r.err;
  }
  const auto file = [&](const std::string& name) {
    if (files.count(name)) return files.at(name);
    return zfntest::slurp(runner.dir() + "/" + name);
  };
  const std::string pmml = file("lrpmml.csv");
  const std::size_t coefficient = pmml.find("coefficient=\"\"");
  ASSERT_NE(coefficient, std::string::npos) << pmml;
  const std::size_t valueAt = coefficient + std::string("coefficient=\"\"").size();
  const std::string pmmlNaN = pmml.substr(0, valueAt) + "nan" + pmml.substr(pmml.find("\"\"", valueAt));
  // The ARIMA model with the first half of its working series ("dy_0") only.
  std::string dyHalf = file("arimamodel.csv");
  {
    const std::size_t key = dyHalf.find("\ndy_0,");
    ASSERT_NE(key, std::string::npos) << dyHalf;
    const std::size_t from = key + 6, end = dyHalf.find('\n', from);
    const std::string list = dyHalf.substr(from, end - from);
    std::vector<std::size_t> cuts;
    for (std::size_t at = list.find(';'); at != std::string::npos; at = list.find(';', at + 1)) cuts.push_back(at);
    ASSERT_GT(cuts.size(), 4u) << list;
    dyHalf.replace(from, end - from, list.substr(0, cuts[cuts.size() / 2 - 1] + 1));
  }
  const std::vector<Case> cases = {
      // finite model numbers that leave a forecast of nothing: an AR
      // coefficient whose terms overflow (every forecast and bound NaN), and a
      // working series cut to half of what the model's statistics were taken
      // over (forecasts from other values than the model's)
      {"an AR coefficient of 1e308",
       "ARIMAFORECAST",
       {{"MODEL", withFirstNumber(file("arimamodel.csv"), "VALUE", 2, "1e308")}},
       "FORECAST_LENGTH,3,,\n",
       1,
       "Invalid value:AR 1e+308, the forecast made with it is not a finite number (its terms overflow)."},
      {"the working series cut in half",
       "ARIMAFORECAST",
       {{"MODEL", dyHalf}},
       "FORECAST_LENGTH,3,,\n",
       1,
       "ARIMA model: invalid parameter dy in ARIMA model."},
      {"a scaling value",
       "SVMPREDICT",
       {{"DATA", file("x.csv")},
        {"MODEL1", withCell(file("svm1.csv"), "VALUE", 3, "nan")},
        {"MODEL2", file("svm2.csv")}},
       "",
       1,
       notFinite("nan", 3, "VALUE", "MODEL1")},
      {"a support vector's coefficient",
       "SVMPREDICT",
       {{"DATA", file("x.csv")},
        {"MODEL1", file("svm1.csv")},
        {"MODEL2", withCell(file("svm2.csv"), "ALPHA_COEFFICIENT", 2, "-inf")}},
       "",
       1,
       notFinite("-inf", 2, "ALPHA_COEFFICIENT", "MODEL2")},
      {"a category weight",
       "SVMPREDICT__OVERLOAD_5_1",
       {{"DATA", file("catx.csv")},
        {"MODEL1", file("svmc1.csv")},
        {"MODEL2", file("svmc2.csv")},
        {"MODEL3", withCell(file("svmc3.csv"), "CATEGORY_ATTRIBUTE_VALUE", 5, "inf")}},
       "",
       1,
       notFinite("inf", 5, "CATEGORY_ATTRIBUTE_VALUE", "MODEL3")},
      {"a coefficient",
       "FORECASTWITHLR",
       {{"DATA", file("x.csv")}, {"COEFFICIENTS", withCell(file("lrcoef.csv"), "COEFFICIENT_VALUE", 2, "nan")}},
       "",
       1,
       notFinite("nan", 2, "COEFFICIENT_VALUE", "COEFFICIENTS")},
      {"a coefficient, error table",
       "FORECASTWITHLRNOEXCEPTION",
       {{"data", file("x.csv")}, {"coefficient", withCell(file("lrcoef.csv"), "COEFFICIENT_VALUE", 1, "inf")}},
       "THREAD_NUMBER,1,,\n",
       0,
       notFinite("inf", 1, "COEFFICIENT_VALUE", "coefficient"),
       "iargs"},
      {"a PMML coefficient",
       "FORECASTWITHLR_ANY",
       {{"DATA", file("x.csv")}, {"COEFFICIENTS", pmmlNaN}},
       "",
       1,
       "cannot parse MLR PMML"},
      {"an exponential coefficient",
       "FORECASTWITHEXPR",
       {{"DATA", file("x.csv")}, {"COEFFICIENTS", withCell(file("expcoef.csv"), "COEFFICIENT_VALUE", 3, "inf")}},
       "",
       1,
       notFinite("inf", 3, "COEFFICIENT_VALUE", "COEFFICIENTS")},
      {"a logistic coefficient",
       "FORECASTWITHLOGISTICR",
       {{"DATA", file("lrnew.csv")}, {"COEFFICIENTS", withCell(file("logcoef.csv"), "COEFFICIENT", 2, "nan")}},
       "THREAD_RATIO,,0.5,\n",
       1,
       notFinite("nan", 2, "COEFFICIENT", "COEFFICIENTS")},
      {"a logistic coefficient, model form",
       "FORECASTWITHLOGISTICR_ANY",
       {{"DATA", file("lrnew.csv")}, {"COEFFICIENTS", withCell(file("logcoef.csv"), "COEFFICIENT", 1, "-inf")}},
       "THREAD_RATIO,,0.5,\n",
       1,
       notFinite("-inf", 1, "COEFFICIENT", "COEFFICIENTS")},
      {"a loading",
       "PCAPROJECTION_ANY",
       {{"DATA", file("ints.csv")},
        {"LOADINGS", withCell(file("pcaload.csv"), "B", 2, "nan")},
        {"SCALING_INFORMATION", file("pcascale.csv")}},
       "MAX_COMPONENTS,2,,\n",
       1,
       notFinite("nan", 2, "B", "LOADINGS")},
      // the third component is not projected: its loadings are not read
      {"a loading of a component not projected",
       "PCAPROJECTION_ANY",
       {{"DATA", file("ints.csv")},
        {"LOADINGS", withCell(file("pcaload.csv"), "B", 3, "nan")},
        {"SCALING_INFORMATION", file("pcascale.csv")}},
       "MAX_COMPONENTS,2,,\n",
       0,
       "COMPONENT_1"},
      {"a mean",
       "PCAPROJECTION",
       {{"DATA", file("ints.csv")},
        {"LOADINGS", file("pcaload.csv")},
        {"SCALING_INFORMATION", withCell(file("pcascale.csv"), "MEAN_VALUE", 1, "inf")}},
       "SCALING,1,,\n",
       1,
       notFinite("inf", 1, "MEAN_VALUE", "SCALING_INFORMATION")},
      {"a projection weight",
       "LDAPROJECT_ANY",
       {{"DATA", file("ints.csv")}, {"PROJECTION_MODEL", withCell(file("ldapm.csv"), "A2", 1, "nan")}},
       "",
       1,
       notFinite("nan", 1, "A2", "PROJECTION_MODEL")},
      {"a classifier coefficient",
       "LDACLASSIFY",
       {{"DATA", file("ints.csv")},
        {"PRIOR", file("ldaprior.csv")},
        {"CLASSIFIER", withCell(file("ldaclf.csv"), "INTERCEPT", 2, "inf")}},
       "",
       1,
       notFinite("inf", 2, "INTERCEPT", "CLASSIFIER")},
      {"a prior",
       "LDACLASSIFY_ANY",
       {{"DATA", file("ints.csv")},
        {"PRIOR", withCell(file("ldaprior.csv"), "PRIOR", 1, "nan")},
        {"CLASSIFIER", file("ldaclf.csv")}},
       "",
       1,
       notFinite("nan", 1, "PRIOR", "PRIOR")},
      {"a GLM coefficient",
       "GLMPREDICT",
       {{"DATA", file("ints.csv")},
        {"MODEL", file("glmmodel.csv")},
        {"COEFFICIENT", withCell(file("glmcoef.csv"), "Beta", 2, "nan")},
        {"VCOV", file("glmvcov.csv")}},
       "TYPE,,,response\n",
       1,
       notFinite("nan", 2, "Beta", "COEFFICIENT")},
      {"a GLM covariance",
       "GLMPREDICT",
       {{"DATA", file("ints.csv")},
        {"MODEL", file("glmmodel.csv")},
        {"COEFFICIENT", file("glmcoef.csv")},
        {"VCOV", withCell(file("glmvcov.csv"), "Variance_Covariance", 1, "inf")}},
       "TYPE,,,response\n",
       0,
       "Predict"},
      {"a Cox mean",
       "COXPHPREDICT_ANY",
       {{"DATA", file("coxnew.csv")},
        {"STATS", file("coxstats.csv")},
        {"COEFFICIENT", withCell(file("coxcoef.csv"), "MEAN", 2, "inf")},
        {"VCOV", file("coxvcov.csv")}},
       "TYPE,,,risk\n",
       1,
       notFinite("inf", 2, "MEAN", "COEFFICIENT")},
      {"a Cox coefficient",
       "COXPHPREDICT",
       {{"DATA", file("coxnew.csv")},
        {"COEFFICIENT", withCell(file("coxcoef.csv"), "COEFFICIENT", 1, "nan")},
        {"VCOV", file("coxvcov.csv")}},
       "TYPE,,,risk\n",
       1,
       notFinite("nan", 1, "COEFFICIENT", "COEFFICIENT")},
      {"a factor",
       "FRMPREDICT_ANY",
       {{"DATA", file("frmnew.csv")},
        {"USER_INFO", file("frmusers.csv")},
        {"ITEM_INFO", file("frmitems.csv")},
        {"MODEL_METADATA", file("frmmeta.csv")},
        {"MODEL", file("frmmodel.csv")},
        {"MODEL_FACTORS", withCell(file("frmfactors.csv"), "FACTOR", 4, "inf")}},
       "",
       1,
       notFinite("inf", 4, "FACTOR", "MODEL_FACTORS")},
      // every prediction of the factor's user came back NULL
      {"an ALS factor",
       "ALSPREDICT_ANY",
       {{"DATA", file("alspairs.csv")},
        {"MODEL_METADATA", file("alsmeta.csv")},
        {"MODEL", file("alsmap.csv")},
        {"MODEL_FACTORS", withCell(file("alsfactors.csv"), "FACTOR", 1, "nan")}},
       "",
       1,
       notFinite("nan", 1, "FACTOR", "MODEL_FACTORS")},
      {"an AR coefficient",
       "ARIMAFORECAST",
       {{"MODEL", withFirstNumber(file("arimamodel.csv"), "VALUE", 2, "nan")}},
       "FORECAST_LENGTH,3,,\n",
       1,
       notFinite("nan", 2, "VALUE", "MODEL")},
      // a NaN weight came out as a silent 0 in the totals
      {"a booking weight",
       "RVMPREDICT",
       {{"modelFile1", withCell(file("rvmmodel.csv"), "ROOMS", 6, "nan")}, {"modelFile2", file("rvmhistory.csv")}},
       "PRED_H,2,,\n",
       1,
       notFinite("nan", 6, "ROOMS", "modelFile1"),
       "args"},
      {"a multi-class coefficient",
       "LRMCTE_ANY",
       {{"DATA", file("golfnew.csv")}, {"MODEL", withCell(file("lrmcmodel.csv"), "COEFFICIENT", 2, "inf")}},
       "VERBOSE_OUTPUT,0,,\n",
       1,
       notFinite("inf", 2, "COEFFICIENT", "MODEL")},
      {"a group's coefficient",
       "MASSIVE_FORECASTWITHLR",
       {{"data", file("lrpartnew.csv")},
        {"coefficient", withCell(file("lrpartcoef.csv"), "COEFFICIENT_VALUE", 1, "nan")},
        {"iargs", file("lrpartfargs.csv")}},
       "",
       0,
       notFinite("nan", 1, "COEFFICIENT_VALUE", "coefficient")},
  };
  expectCases(runner, cases, "model");
}

// A parameter or one data cell that is not finite, where taking it leaves
// every value of the result NaN, no row at all, or no end: the smoothing
// start values (every forecast NaN), PageRank's start rank (every rank NaN),
// the silhouette's category weight (NaN), link prediction's minimum score (no
// pair ever written), one cell of a transformed sequence (every spectrum
// value NaN) and an infinite cell under min-max or decimal scaling (its
// column all NaN; the decimal power never found) or an infinite end of the
// min-max target range are refused by the parameter's range or naming the
// cell. The finite values nearest them pass.
TEST(NonFiniteResults, ValuesThatWouldLeaveNothingAreRefused) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  std::string series = "ID:INTEGER,Y:DOUBLE\n";
  for (int i = 0; i < 24; ++i) series += std::to_string(i + 1) + "," + std::to_string(10 + (i % 4) + 0.1 * i) + "\n";
  const std::string triple = "CYCLE,4,,\nFORECAST_NUM,3,,\n";
  const std::string edges = "FROM:VARCHAR,TO:VARCHAR\nA,B\nA,C\nB,C\nC,A\nD,C\nE,A\n";
  const std::string clusters =
      "ID:INTEGER,X:DOUBLE,C:VARCHAR,L:INTEGER\n1,1,a,0\n2,1.2,b,0\n3,0.9,a,0\n"
      "4,5,b,1\n5,5.1,a,1\n6,4.8,b,1\n";
  const std::string sequence = "ID:INTEGER,RE:DOUBLE,IM:DOUBLE\n1,1,0\n2,2,0\n3,3,0\n4,4,0\n";
  const std::string scaled = "ID:INTEGER,A:DOUBLE,B:DOUBLE\n1,1,5\n2,2,6\n3,3,7\n4,4,8\n";
  const std::string minMax = "SCALING_METHOD,0,,\nNEW_MAX,,1,\nNEW_MIN,,0,\n";
  const std::vector<Case> cases = {
      {"level start nan",
       "TRIPLESMOOTH_ANY",
       {{"DATA", series}},
       triple + "LEVEL_START,,nan,\n",
       1,
       invalidParameter("nan", "LEVEL_START")},
      {"level start inf",
       "TRIPLESMOOTH_ANY",
       {{"DATA", series}},
       triple + "LEVEL_START,,inf,\n",
       1,
       invalidParameter("inf", "LEVEL_START")},
      {"trend start -inf",
       "TRIPLESMOOTH_ANY",
       {{"DATA", series}},
       triple + "TREND_START,,-inf,\n",
       1,
       invalidParameter("-inf", "TREND_START")},
      {"season start inf",
       "TRIPLESMOOTH_ANY",
       {{"DATA", series}},
       triple + "SEASON_START,2,inf,\n",
       1,
       invalidParameter("inf", "SEASON_START")},
      {"level start 1e300", "TRIPLESMOOTH_ANY", {{"DATA", series}}, triple + "LEVEL_START,,1e300,\n", 0, "\n25,"},
      {"start rank inf",
       "PAGERANK_ANY",
       {{"DATA", edges}},
       "INIT_RANK,,inf,\n",
       1,
       invalidParameter("inf", "INIT_RANK")},
      {"start rank 1e300", "PAGERANK_ANY", {{"DATA", edges}}, "INIT_RANK,,1e300,\n", 0, "\nA,0."},
      {"category weight inf",
       "SLIGHTSILHOUETTE",
       {{"DATA", clusters}},
       "CATEGORY_WEIGHTS,,inf,\n",
       1,
       invalidParameter("inf", "CATEGORY_WEIGHTS")},
      // no score reaches an infinite minimum: taken, and no pair written
      {"minimum score inf",
       "LINKPREDICTION_ANY",
       {{"DATA", edges}},
       "METHOD,1,,\nMIN_SCORE,,inf,\n",
       0,
       "# RESULT\nFROM:VARCHAR,TO:VARCHAR,SCORE:DOUBLE\n\n"},
      {"sequence nan",
       "FFT_ANY",
       {{"DATA", withCell(sequence, "RE", 2, "nan")}},
       "INVERSE,0,,\n",
       1,
       notFinite("nan", 2, "RE", "DATA")},
      {"sequence -inf",
       "FFT_ANY",
       {{"DATA", withCell(sequence, "IM", 3, "-inf")}},
       "INVERSE,0,,\n",
       1,
       notFinite("-inf", 3, "IM", "DATA")},
      {"sequence, legacy form",
       "FFT",
       {{"DATA", withCell(sequence, "RE", 4, "inf")}},
       "INVERSE,0,,\n",
       1,
       notFinite("inf", 4, "RE", "DATA")},
      {"min-max -inf",
       "SCALINGRANGE_ANY",
       {{"DATA", withCell(scaled, "A", 3, "-inf")}},
       minMax,
       1,
       notFinite("-inf", 3, "A", "DATA")},
      {"decimal inf",
       "SCALINGRANGE_ANY",
       {{"DATA", withCell(scaled, "B", 2, "inf")}},
       "SCALING_METHOD,2,,\n",
       1,
       notFinite("inf", 2, "B", "DATA")},
      {"new minimum -inf",
       "SCALINGRANGE_ANY",
       {{"DATA", scaled}},
       "SCALING_METHOD,0,,\nNEW_MAX,,1,\nNEW_MIN,,-inf,\n",
       1,
       invalidParameter("-inf", "NEW_MIN")},
      {"new maximum inf",
       "SCALINGRANGE_ANY",
       {{"DATA", scaled}},
       "SCALING_METHOD,0,,\nNEW_MAX,,inf,\nNEW_MIN,,0,\n",
       1,
       invalidParameter("inf", "NEW_MAX")},
      // a NaN keeps its place; the median variant ranks an infinity
      {"decimal nan",
       "SCALINGRANGE_ANY",
       {{"DATA", withCell(scaled, "B", 2, "nan")}},
       "SCALING_METHOD,2,,\n",
       0,
       "\n2,0.2,nan\n"},
      {"median -inf",
       "SCALINGRANGE_ANY",
       {{"DATA", withCell(scaled, "A", 3, "-inf")}},
       "SCALING_METHOD,1,,\nZ-SCORE_METHOD,2,,\n",
       0,
       "\n3,-inf,"},
  };
  expectCases(runner, cases, "nothing");
}

// The same for a number of a JSON model text (NaN, Infinity and -Infinity
// are words such a text reads): a k-means centre or a cell weight of NaN, or
// every centre infinite, or a DBSCAN radius (every row in one cluster, or
// none), a boosted tree's base score
// or leaf weight, a perceptron's weight, bias or scaling point, an SVM's
// support vector or bias (every row the same class, probability 0.5), a
// scaling model's mean or deviation (a column scaled to NaN or to 0 alike).
// The error names the member, and the model table's row whose cell holds
// the number: for a text over several rows, the row in the caller's table.
// A split at an infinite threshold (the midpoint next to an infinite feature
// value) is what training writes, and predicts.
TEST(NonFiniteResults, APredictionRefusesANumberOfItsModelTextThatIsNotFinite) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  const std::string ints =
      "ID:INTEGER,A:INTEGER,B:INTEGER,C:INTEGER\n1,8,7,4\n2,4,12,7\n3,11,4,3\n4,7,9,6\n5,3,14,2\n"
      "6,10,6,5\n7,6,11,1\n8,2,3,4\n9,9,8,7\n10,5,13,3\n11,1,5,6\n12,8,10,2\n";
  const std::string golfRows =
      "Sunny,75,70,1,Play\nSunny,80,90,1,Do not Play\nSunny,85,85,0,Do not Play\nSunny,72,95,0,Do not Play\n"
      "Sunny,69,70,0,Play\nOvercast,72,90,1,Play\nOvercast,83,78,0,Play\nOvercast,64,65,1,Play\n"
      "Overcast,81,75,0,Play\nRain,71,80,1,Do not Play\nRain,65,70,1,Do not Play\nRain,75,80,0,Play\n"
      "Rain,68,80,0,Play\nRain,70,96,0,Play\n";
  std::string golf = "ID:INTEGER,OUTLOOK:VARCHAR,TEMP:INTEGER,HUMIDITY:INTEGER,WINDY:INTEGER,CLASS:VARCHAR\n";
  std::istringstream lines(golfRows);
  int id = 0;
  for (std::string line; std::getline(lines, line);) golf += std::to_string(id++) + "," + line + "\n";
  const std::string golfNoId = "OUTLOOK:VARCHAR,TEMP:INTEGER,HUMIDITY:INTEGER,WINDY:INTEGER,CLASS:VARCHAR\n" + golfRows;
  const std::string golfNew =
      "ID:INTEGER,OUTLOOK:VARCHAR,TEMP:INTEGER,HUMIDITY:INTEGER,WINDY:INTEGER\n100,Sunny,70,65,0\n"
      "101,Rain,79,90,1\n";
  runner.file("ints.csv", ints);
  runner.file("golf.csv", golf);
  runner.file("golfnoid.csv", golfNoId);
  const std::string network =
      "HIDDEN_LAYER_SIZE,,,\"4,2\"\nHIDDEN_LAYER_ACTIVE_FUNC,3,,\n"
      "OUTPUT_LAYER_ACTIVE_FUNC,3,,\nTRAINING_STYLE,0,,\nMAX_ITERATION,20,,\n";
  // (entry, data, parameter rows, model file)
  const std::vector<std::vector<std::string>> trainers = {
      {"KMEANS_ANY", "ints.csv", "GROUP_NUMBER,3,,\nINIT_TYPE,1,,\n", "kmeans.csv"},
      {"SOM_ANY", "ints.csv", "HEIGHT_OF_MAP,2,,\nWIDTH_OF_MAP,2,,\nRANDOM_SEED,1,,\nNORMALIZATION,2,,\n", "som.csv"},
      {"DBSCAN_ANY", "ints.csv", "AUTO_PARAM,,,false\nMINPTS,2,,\nRADIUS,,6,\n", "dbscan.csv"},
      {"HGBT_ANY", "golf.csv", "HAS_ID,1,,\nITER_NUM,3,,\n", "hgbt.csv"},
      {"CREATEMLP_ANY", "golf.csv", "HAS_ID,1,,\n" + network, "mlp.csv"},
      {"CREATEBPNN", "golfnoid.csv", network, "bpnn.csv"},
      {"SVMTRAIN_ANY", "golf.csv", "TYPE,1,,\nPROBABILITY,1,,\n", "svm.csv"},
      {"SCALINGRANGE_ANY", "ints.csv", "SCALING_METHOD,1,,\nZ-SCORE_METHOD,0,,\n", "scaling.csv"},
  };
  for (const auto& t : trainers) {
    const zfntest::ZfncallResult r =
        runner.run({"call", kLib, t[0], "--in", "DATA=" + t[1], "--in",
                    "PARAMETERS=" + runner.file(t[0] + "_p.csv", kHeader + t[2]), "--out", "MODEL=" + t[3]});
    ASSERT_EQ(r.exit, 0) << t[0] << ": " << r.err;
  }
  const auto model = [&](const std::string& name) { return zfntest::slurp(runner.dir() + "/" + name); };
  const std::string kmeans = model("kmeans.csv"), mlp = model("mlp.csv"), hgbt = model("hgbt.csv");
  // where a model is split in two: after the first centre, before the
  // perceptron's layers
  const std::size_t kmeansCut = unquoted(csvCells(kmeans)[1][1]).find("\"ClusterID\":0") + 1;
  const std::size_t mlpCut = unquoted(csvCells(mlp)[1][1]).find("\"NeuralLayers\"");
  const std::string content = "MODEL_CONTENT";
  const std::vector<Case> cases = {
      {"a k-means centre",
       "CLUSTERASSIGNMENT",
       {{"DATA", ints}, {"MODEL", withModelNumber(kmeans, content, 1, "\"CenterCoor\":", "NaN")}},
       "",
       1,
       notFiniteNumber("nan", "CenterCoor", 1, content, "MODEL")},
      // the piece of index 0 (the first centre) is the table's second row
      {"a k-means centre, the text over two rows",
       "CLUSTERASSIGNMENT_ANY",
       {{"DATA", ints},
        {"MODEL", splitModel(withModelNumber(kmeans, content, 1, "\"CenterCoor\":", "NaN"), kmeansCut)}},
       "",
       1,
       notFiniteNumber("nan", "CenterCoor", 2, content, "MODEL")},
      // no centre left at a finite distance: every row's distance infinite
      {"every k-means centre at infinity",
       "CLUSTERASSIGNMENT",
       {{"DATA", ints},
        {"MODEL", withModelNumber(withModelNumber(withModelNumber(kmeans, content, 1, "\"CenterCoor\":", "-Infinity"),
                                                  content, 1, "\"CenterCoor\":", "Infinity", 1),
                                  content, 1, "\"CenterCoor\":", "Infinity", 2)}},
       "",
       1,
       notFiniteNumber("-inf", "CenterCoor", 1, content, "MODEL")},
      {"a k-means centre of another cluster, the text over two rows",
       "CLUSTERASSIGNMENT_ANY",
       {{"DATA", ints},
        {"MODEL", splitModel(withModelNumber(kmeans, content, 1, "\"CenterCoor\":", "NaN", 2), kmeansCut)}},
       "",
       1,
       notFiniteNumber("nan", "CenterCoor", 1, content, "MODEL")},
      {"a cell weight",
       "CLUSTERASSIGNMENT_ANY",
       {{"DATA", ints}, {"MODEL", withModelNumber(model("som.csv"), content, 1, "\"CellWeight\":", "NaN")}},
       "",
       1,
       notFiniteNumber("nan", "CellWeight", 1, content, "MODEL")},
      {"a DBSCAN radius",
       "CLUSTERASSIGNMENT",
       {{"DATA", ints}, {"MODEL", withModelNumber(model("dbscan.csv"), content, 1, "\"RADIUS\":", "NaN")}},
       "",
       1,
       notFiniteNumber("nan", "RADIUS", 1, content, "MODEL")},
      {"a base score",
       "HGBTPREDICT_ANY",
       {{"DATA", golfNew}, {"MODEL", withModelNumber(hgbt, content, 1, "\"bs\":", "NaN")}},
       "",
       1,
       notFiniteNumber("nan", "bs", 1, content, "MODEL")},
      // row 2: the first tree
      {"a leaf weight",
       "HGBTPREDICT_ANY",
       {{"DATA", golfNew}, {"MODEL", withModelNumber(hgbt, content, 2, "{\"ch\":[],", "-Infinity", 0, "\"w\":")}},
       "",
       1,
       notFiniteNumber("-inf", "w", 2, content, "MODEL")},
      {"a threshold at infinity",
       "HGBTPREDICT_ANY",
       {{"DATA", golfNew}, {"MODEL", withModelNumber(hgbt, content, 2, "\"op\":\"lt\"", "Infinity", 0, "\"x\":")}},
       "",
       0,
       "\n100,"},
      {"a connection weight",
       "PREDICTWITHMLP_ANY",
       {{"DATA", golfNew}, {"MODEL", withModelNumber(mlp, content, 1, "\"weight\":", "NaN")}},
       "",
       1,
       notFiniteNumber("nan", "weight", 1, content, "MODEL")},
      // the layers (the output neurons' last bias among them) are the
      // second piece, the table's first row
      {"an output bias, the text over two rows",
       "PREDICTWITHMLP_ANY",
       {{"DATA", golfNew}, {"MODEL", splitModel(withModelNumber(mlp, content, 1, "\"bias\":", "Infinity", 7), mlpCut)}},
       "",
       1,
       notFiniteNumber("inf", "bias", 1, content, "MODEL")},
      {"a bias, older network",
       "PREDICTWITHBPNN",
       {{"DATA", golfNew}, {"MODEL", withModelNumber(model("bpnn.csv"), content, 1, "\"bias\":", "-Infinity")}},
       "",
       1,
       notFiniteNumber("-inf", "bias", 1, content, "MODEL")},
      {"a weight, older network with its softmax",
       "PREDICTWITHBPNN__OVERLOAD_3_2",
       {{"DATA", golfNew}, {"MODEL", withModelNumber(model("bpnn.csv"), content, 1, "\"weight\":", "NaN", 3)}},
       "",
       1,
       notFiniteNumber("nan", "weight", 1, content, "MODEL")},
      {"a support vector",
       "SVMPREDICT_ANY",
       {{"DATA", golfNew}, {"MODEL", withModelNumber(model("svm.csv"), content, 1, "\"sv\":", "NaN")}},
       "",
       1,
       notFiniteNumber("nan", "sv", 1, content, "MODEL")},
      {"an SVM bias",
       "SVMPREDICT_ANY",
       {{"DATA", golfNew}, {"MODEL", withModelNumber(model("svm.csv"), content, 1, "\"bias\":", "Infinity")}},
       "",
       1,
       notFiniteNumber("inf", "bias", 1, content, "MODEL")},
      {"a scaling mean",
       "POSTERIORSCALING",
       {{"DATA", ints}, {"MODEL", withModelNumber(model("scaling.csv"), content, 1, "\"Mean\":", "NaN")}},
       "",
       1,
       notFiniteNumber("nan", "Mean", 1, content, "MODEL")},
      {"a scaling deviation",
       "POSTERIORSCALING_ANY",
       {{"DATA", ints}, {"MODEL", withModelNumber(model("scaling.csv"), content, 1, "\"SD\":", "Infinity", 0)}},
       "",
       1,
       notFiniteNumber("inf", "SD", 1, content, "MODEL")},
  };
  expectCases(runner, cases, "text");
}

// A cluster model's scaling numbers and radius that the assignment does not
// read pass, whatever they are: a k-means model without normalisation reads
// no "Normalize" and no "SD", and no model but DBSCAN's has a radius. The
// assignment equals that of the model as written.
TEST(NonFiniteResults, AClusterModelNumberTheAssignmentDoesNotReadPasses) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  runner.file("ints.csv",
              "ID:INTEGER,A:INTEGER,B:INTEGER,C:INTEGER\n1,8,7,4\n2,4,12,7\n3,11,4,3\n4,7,9,6\n5,3,14,2\n"
              "6,10,6,5\n7,6,11,1\n8,2,3,4\n9,9,8,7\n10,5,13,3\n11,1,5,6\n12,8,10,2\n");
  const zfntest::ZfncallResult trained =
      runner.run({"call", kLib, "KMEANS_ANY", "--in", "DATA=ints.csv", "--in",
                  "PARAMETERS=" + runner.file("p.csv", kHeader + "GROUP_NUMBER,3,,\nINIT_TYPE,1,,\n"), "--out",
                  "MODEL=kmeans.csv"});
  ASSERT_EQ(trained.exit, 0) << trained.err;
  auto rows = csvCells(zfntest::slurp(runner.dir() + "/kmeans.csv"));
  const std::size_t at = columnAt(rows, "MODEL_CONTENT");
  ASSERT_GE(rows.size(), 2u);
  std::string text = unquoted(rows[1][at]);
  ASSERT_NE(text.find("\"NORMALIZATION\":0"), std::string::npos) << text;
  // a radius in the control record, and both scaling records before the clusters
  const std::size_t control = text.find("\"Control\":{"), clusters = text.find("\"Cluster\":[");
  ASSERT_NE(control, std::string::npos);
  ASSERT_NE(clusters, std::string::npos);
  ASSERT_LT(clusters, control);
  text.insert(control + 11, "\"RADIUS\":NaN,");
  text.insert(clusters,
              "\"Normalize\":{\"MinValue\":[NaN,NaN,NaN],\"MaxValue\":[Infinity,1,2]},\"SD\":{\"Continuous\":[NaN]},");
  rows[1][at] = quotedCell(text);
  runner.file("unread.csv", csvText(rows));
  const auto assign = [&](const std::string& file) {
    return runner.run({"call", kLib, "CLUSTERASSIGNMENT", "--in", "DATA=ints.csv", "--in", "MODEL=" + file});
  };
  const zfntest::ZfncallResult written = assign("kmeans.csv"), unread = assign("unread.csv");
  ASSERT_EQ(written.exit, 0) << written.err;
  EXPECT_EQ(unread.exit, 0) << unread.err;
  EXPECT_EQ(unread.out, written.out);
}

// An SVM model's numbers that its scoring does not read pass, whatever they
// are: another kernel's coefficients (an RBF model), the scaling pair it was
// not trained with (a z-score model), a label scaling and probability
// numbers of a classifier without probabilities. The predictions equal those
// of the model as written.
TEST(NonFiniteResults, AnSvmNumberTheScoringDoesNotReadPasses) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  runner.file("d.csv",
              "ID:INTEGER,A:DOUBLE,B:DOUBLE,C:VARCHAR\n1,8,7,x\n2,4,12,y\n3,11,4,x\n4,7,9,y\n5,3,14,y\n6,10,6,x\n"
              "7,6,11,y\n8,2,3,x\n9,9,8,x\n10,5,13,y\n11,1,5,y\n12,8,10,x\n");
  runner.file("q.csv", "ID:INTEGER,A:DOUBLE,B:DOUBLE\n100,7,8\n101,3,12\n102,9,5\n");
  const zfntest::ZfncallResult trained = runner.run(
      {"call", kLib, "SVMTRAIN_ANY", "--in", "DATA=d.csv", "--in",
       "PARAMETERS=" + runner.file("p.csv", kHeader + "TYPE,1,,\nKERNEL_TYPE,2,,\n"), "--out", "MODEL=svm.csv"});
  ASSERT_EQ(trained.exit, 0) << trained.err;
  const std::string model = zfntest::slurp(runner.dir() + "/svm.csv");
  auto rows = csvCells(model);
  const std::size_t at = columnAt(rows, "MODEL_CONTENT");
  ASSERT_GE(rows.size(), 2u);
  std::string text = unquoted(rows[1][at]);
  ASSERT_NE(text.find("\"rbf_gamma\":"), std::string::npos) << text;
  ASSERT_EQ(text.find("\"maximums\""), std::string::npos) << text;
  text.replace(text.find("\"rbf_gamma\":"), 0,
               "\"coef1\":NaN,\"coef2\":Infinity,\"maximums\":[NaN,NaN],\"minimums\":[-Infinity,1],"
               "\"Ymeans\":NaN,\"Ydeviation\":Infinity,\"probA\":[NaN],\"probB\":[Infinity],");
  rows[1][at] = quotedCell(text);
  runner.file("unread.csv", csvText(rows));
  const auto predict = [&](const std::string& file) {
    return runner.run({"call", kLib, "SVMPREDICT_ANY", "--in", "DATA=q.csv", "--in", "MODEL=" + file, "--in",
                       "PARAMETERS=" + runner.file("e.csv", kHeader)});
  };
  const zfntest::ZfncallResult written = predict("svm.csv"), unread = predict("unread.csv");
  ASSERT_EQ(written.exit, 0) << written.err;
  EXPECT_EQ(unread.exit, 0) << unread.err;
  EXPECT_EQ(unread.out, written.out);
}

// A centre, cell or core point with an infinite coordinate is infinitely far
// from every row: never the nearest, never within the radius, so that every
// row is assigned as to the others, exactly as with a coordinate of -1e150
// (at a distance of 1e150, still finite, from every row), and no row is
// assigned to that k-means centre or map cell.
TEST(NonFiniteResults, AnInfinitelyFarCentreIsNeverTheNearest) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  runner.file("ints.csv",
              "ID:INTEGER,A:INTEGER,B:INTEGER,C:INTEGER\n1,8,7,4\n2,4,12,7\n3,11,4,3\n4,7,9,6\n5,3,14,2\n"
              "6,10,6,5\n7,6,11,1\n8,2,3,4\n9,9,8,7\n10,5,13,3\n11,1,5,6\n12,8,10,2\n");
  // (trainer, parameter rows, member of the coordinates, entry)
  const std::vector<std::vector<std::string>> models = {
      {"KMEANS_ANY", "GROUP_NUMBER,3,,\nINIT_TYPE,1,,\n", "\"CenterCoor\":", "CLUSTERASSIGNMENT"},
      {"SOM_ANY", "HEIGHT_OF_MAP,2,,\nWIDTH_OF_MAP,2,,\nRANDOM_SEED,1,,\n", "\"CellWeight\":", "CLUSTERASSIGNMENT_ANY"},
      {"DBSCAN_ANY", "AUTO_PARAM,,,false\nMINPTS,2,,\nRADIUS,,6,\n", "\"CoreContCoor\":", "CLUSTERASSIGNMENT_ANY"},
  };
  for (const auto& m : models) {
    SCOPED_TRACE(m[0]);
    const std::string file = m[0] + "_model.csv";
    const zfntest::ZfncallResult trained =
        runner.run({"call", kLib, m[0], "--in", "DATA=ints.csv", "--in",
                    "PARAMETERS=" + runner.file(m[0] + "_p.csv", kHeader + m[1]), "--out", "MODEL=" + file});
    ASSERT_EQ(trained.exit, 0) << trained.err;
    const std::string model = zfntest::slurp(runner.dir() + "/" + file);
    const auto assign = [&](const std::string& word) {
      runner.file("far.csv", withModelNumber(model, "MODEL_CONTENT", 1, m[2], word));
      std::vector<std::string> args{"call", kLib, m[3], "--in", "DATA=ints.csv", "--in", "MODEL=far.csv"};
      if (m[3] != "CLUSTERASSIGNMENT") args.insert(args.end(), {"--in", "PARAMETERS=" + runner.file("e.csv", kHeader)});
      return runner.run(args);
    };
    const zfntest::ZfncallResult far = assign("-1e150"), infinite = assign("-Infinity");
    ASSERT_EQ(far.exit, 0) << far.err;
    EXPECT_EQ(infinite.exit, 0) << infinite.err;
    EXPECT_EQ(infinite.out, far.out);
    // the first centre or cell is ClusterID 0 or CellID 0
    if (m[0] != "DBSCAN_ANY") {
      EXPECT_EQ(far.out.find(",0,"), std::string::npos) << far.out;
    }
  }
}

}  // namespace non_finite_results_test
