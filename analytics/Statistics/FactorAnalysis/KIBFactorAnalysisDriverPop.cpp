/*
 * Runs a factor analysis from input tables to output tables. execute() refuses an empty data
 * table, checks the tables and parameters, reserves the memory budget, copies the data into a
 * dense matrix and hands it to a FactorAnalysisWithData, whose results writeOutputTables() spreads
 * over the output tables. The steps share the parameter members that getArgs() fills, and the
 * later ones rely on the earlier checks, above all on FACTOR_NUMBER lying between 1 and the number
 * of variables. Matrices are flat and row-major, so variable v of factor f sits at v * k + f,
 * while the loading tables hold one factor a row.
 */
#include "Statistics/FactorAnalysis/KIBFactorAnalysisDriverPop.h"

#include <cmath>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "services/KIBTableTypeVerifier.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "Statistics/FactorAnalysis/FactorAnalysisWithData.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

using statio::sizeColumns;

namespace {

// Callers pass a zero-based index plus one, so the first factor becomes "FACTOR_1".
std::string label(const char* prefix, std::size_t m) { return prefix + std::to_string(m); }

// Rows f < k of a "S[d]+" table: the label, then value(v, f) in column v + 1
// for v < cols (the remaining columns stay NULL).
template <class F>
void writeFactorRows(InternalTable* t, const char* prefix, std::size_t rows, std::size_t cols, F value) {
  // The columns get their row count before any set(), because the loop writes by row index.
  sizeColumns(t, rows);
  for (std::size_t f = 0; f < rows; ++f) {
    t->getColumn(0)->set(f, label(prefix, f + 1));
    for (std::size_t v = 0; v < cols; ++v) t->getColumn(v + 1)->set(f, value(v, f));
  }
}

}  // namespace

// Only keeps the pointers: nothing is read or checked here, so the tables must stay alive until
// execute() has returned.
KIBFactorAnalysisDriverPop::KIBFactorAnalysisDriverPop(qtk::allocator& alloc, const Table* data, const Table* params,
                                                       Table* eigenvalues, Table* varianceExplanation,
                                                       Table* communalities, Table* loadings, Table* rotatedLoadings,
                                                       Table* structure, Table* rotationMat, Table* factorCor,
                                                       Table* scoreModel, Table* scores, Table* statistics)
    : m_alloc(alloc),
      m_data(data),
      m_params(params),
      m_eigenvalues(eigenvalues),
      m_varianceExplanation(varianceExplanation),
      m_communalities(communalities),
      m_loadings(loadings),
      m_rotatedLoadings(rotatedLoadings),
      m_structure(structure),
      m_rotationMat(rotationMat),
      m_factorCor(factorCor),
      m_scoreModel(scoreModel),
      m_scores(scores),
      m_statistics(statistics) {}

// The order matters: getArgs() takes its upper limit for FACTOR_NUMBER from the column count that
// verifyTables() has checked, and the memory request needs the factor number and SCORE.
void KIBFactorAnalysisDriverPop::execute() {
  if (m_data->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", statio::tableLabel(m_data));
  verifyTables();
  getArgs();
  {
    // the data as doubles and, for scores, their centred copy; the scores;
    // the covariance matrix, its eigen decomposition and the loading
    // matrices, asked for before the data are read
    const long double n = static_cast<long double>(m_data->size64()),
                      p = static_cast<long double>(m_data->getColumnCount() - 1), k = m_factorNumber;
    // Computed in long double, so that a huge row count times the column count cannot wrap around
    // as an integer would. With n = 1000, p = 10, k = 2 and scores wanted: 8 * (20000 + 2000 + 400
    // + 120 + 40) = 180480 bytes.
    kibRequireMemory(m_alloc,
                     8.0L * (n * p * (m_score != 0 ? 2.0L : 1.0L) + n * k + 4.0L * p * p + 6.0L * p * k + 4.0L * p),
                     "the factor analysis of " + std::to_string(m_data->size64()) + " rows and " +
                         std::to_string(m_data->getColumnCount() - 1) + " columns (FACTOR_NUMBER " +
                         std::to_string(m_factorNumber) + ", SCORE " + std::to_string(m_score) + ")");
  }
  // The model keeps a reference to this vector. Declared before the model, it is destroyed after
  // it.
  qtk::vector<double> matrix{qtk::stl_allocator<double>(m_alloc)};
  processInputData(matrix);
  const auto p = static_cast<std::uint32_t>(m_data->getColumnCount() - 1);
  const auto n = static_cast<std::uint32_t>(m_data->size64());
  FactorAnalysisWithData model(m_alloc, p, static_cast<std::uint32_t>(m_factorNumber), m_method, m_correlation,
                               m_rotation, n, matrix, m_score);
  // The promax rotation raises the loadings to this power, so it has to be set before the fit.
  model.setKappa(m_kappa);
  model.fit();
  writeOutputTables(model);
}

// One verifier serves all tables: a pattern stays in force until the next setRegExp(), so each
// must be set before the tables it belongs to are verified.
void KIBFactorAnalysisDriverPop::verifyTables() {
  TableVerifier v("[ISF8_19_0][Id]+");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("Sddd");
  v.verify(m_eigenvalues);
  v.setRegExp("Sdddddd");
  v.verify(m_varianceExplanation);
  // The pattern of these tables accepts any number of value columns, so their width is compared
  // with the data table separately. Tables with one column per factor are held to the same width;
  // as k <= p, the factors always fit and the surplus columns stay NULL.
  const Table* wide[7] = {m_communalities, m_loadings,  m_rotatedLoadings, m_structure,
                          m_rotationMat,   m_factorCor, m_scoreModel};
  for (const Table* t : wide) {
    v.setRegExp("S[d]+");
    v.verify(t);
    verifyTableNumColumnsToDataTable(t);
  }
  v.setRegExp("[ISF8_19_0][d]+");
  v.verify(m_scores);
  verifyTableNumColumnsToDataTable(m_scores);
  v.setRegExp("Sd");
  v.verify(m_statistics);
}

// Both counts include the leading id or label column, so equal counts mean one value column for
// each variable.
void KIBFactorAnalysisDriverPop::verifyTableNumColumnsToDataTable(const Table* table) {
  const std::size_t have = table->getColumnCount(), want = m_data->getColumnCount();
  if (have != want)
    KIB_RAISE(ERR_KIB_FACTORANALYSIS_ERR, "ERROR",
              "Number of columns of table " + statio::tableLabel(table) + ": " + std::to_string(have) +
                  ", should be equal to that of table " + statio::tableLabel(m_data) + ": " + std::to_string(want) +
                  ".");
}

// Parameters are registered with their defaults and ranges first and looked up afterwards. The
// integer and the double parameters come from the same table through one reader for each type.
void KIBFactorAnalysisDriverPop::getArgs() {
  const int p = static_cast<int>(m_data->getColumnCount()) - 1;
  KibParameters<int> ip(m_params);
  // No default is given here, unlike for the other parameters. The upper limit p keeps k <= p,
  // which the rotations demand and the factor-wide output tables rely on.
  ip.registerParameter("FACTOR_NUMBER", new rangeChecker<int>(1, p, true, true));
  // The range from 0 to 0 leaves 0 as the single accepted method.
  ip.registerParameter("METHOD", 0, new rangeChecker<int>(0, 0, true, true));
  ip.registerParameter("ROTATION", 1, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("SCORE", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("COR", 1, new rangeChecker<int>(0, 1, true, true));
  KibParameters<double> dp(m_params);
  dp.registerParameter("KAPPA", 4.0);
  m_factorNumber = ip["FACTOR_NUMBER"];
  m_method = ip["METHOD"];
  m_rotation = ip["ROTATION"];
  m_score = ip["SCORE"];
  m_correlation = ip["COR"] == 1;
  m_kappa = dp["KAPPA"];
}

// Goes over each column twice: the first pass finds the mean of the present values and whether
// they are all equal, the second fills the matrix. The mean must be complete before the first NULL
// cell can be replaced.
void KIBFactorAnalysisDriverPop::processInputData(qtk::vector<double>& matrix) {
  const std::size_t p = m_data->getColumnCount() - 1;
  const std::uint64_t n = m_data->size64();
  matrix.assign(static_cast<std::size_t>(n) * p, 0.0);
  std::size_t constantColumn = 0;
  // Column 0 holds the row id, so the variables are columns 1 to p and land in matrix columns 0 to
  // p - 1.
  for (std::size_t j = 1; j <= p; ++j) {
    kibPollCancel();
    const ColumnBase* col = m_data->getColumn(j);
    double sum = 0;
    std::uint64_t count = 0;
    double first = 0;
    bool constant = true;
    for (std::uint64_t r = 0; r < n; ++r) {
      double x = 0;
      // get() returns false for a NULL cell, which therefore counts neither for the mean nor for
      // the constancy test.
      if (col->get(r, x)) {
        if (count == 0)
          first = x;
        else if (x != first)
          constant = false;
        sum += x;
        ++count;
      }
    }
    // Divides by the number of present values, not by n: the cells 2, NULL, 4 have the mean 3, and
    // the NULL cell becomes 3.
    const double mean = sum / static_cast<double>(count);
    for (std::uint64_t r = 0; r < n; ++r) {
      double x = 0;
      // Row-major position: with p = 3, row 2 of table column 3 goes to 2 * 3 + 2 = 8.
      matrix[static_cast<std::size_t>(r) * p + (j - 1)] = col->get(r, x) ? x : mean;
    }
    // Remembers the first constant column; 0 can mean "none" because column 0 is the id. NULL
    // cells do not break constancy, since 5, NULL, 5 is filled up to 5, 5, 5. A column without any
    // value or with a non-finite first value is not reported as constant.
    if (constantColumn == 0 && count > 0 && constant && std::isfinite(first)) constantColumn = j;
  }
  // A variable without spread has no correlation with any other: the
  // analysis of a correlation matrix is refused by name instead of producing
  // non-finite results (a single variable has the correlation matrix [1]).
  // Too few rows are reported by the model as such.
  if (m_correlation && constantColumn != 0 && p >= 2 && n >= p)
    KIB_RAISE(ERR_KIB_FACTORANALYSIS_ERR, "ERROR",
              "column " + statio::columnName(m_data, constantColumn) +
                  " is constant; its correlation with the other columns is undefined.");
}

void KIBFactorAnalysisDriverPop::writeOutputTables(FactorAnalysisWithData& model) {
  model.fit();
  const std::size_t p = model.p(), k = model.k();
  const std::uint64_t n = model.n();
  const qtk::vector<double>& lambda = model.eigenvalues();
  const qtk::vector<double>& L = model.loadings();
  double total = 0;
  // The sum of all p eigenvalues is the total variance, the denominator of every share below.
  // Eigenvalues 2, 0.7 and 0.3 give the total 3, and the second row gets the share 0.233 and the
  // cumulative share 0.9.
  for (double v : lambda) total += v;

  // EIGENVALUES
  sizeColumns(m_eigenvalues, p);
  double cum = 0;
  for (std::size_t i = 0; i < p; ++i) {
    cum += lambda[i];
    m_eigenvalues->getColumn(0)->set(i, label("FACTOR_", i + 1));
    m_eigenvalues->getColumn(1)->set(i, lambda[i]);
    m_eigenvalues->getColumn(2)->set(i, lambda[i] / total);
    m_eigenvalues->getColumn(3)->set(i, cum / total);
  }

  // VARIANCE_EXPLANATION
  sizeColumns(m_varianceExplanation, k);
  const int rotation = model.rotationType();
  // Stays null without a rotation, and then the three columns for the rotated variance remain
  // NULL. After an oblique rotation the variance is taken from the structure matrix, not from the
  // rotated loadings.
  const qtk::vector<double>* X = nullptr;
  if (rotation == 1)
    X = &model.rotated();
  else if (rotation == 2)
    X = &model.structure();
  double cumVar = 0, cumRot = 0;
  for (std::size_t f = 0; f < k; ++f) {
    double var = 0;
    // Summing squares down a column of L gives the variance of one factor; the communalities below
    // sum across a row instead.
    for (std::size_t v = 0; v < p; ++v) var += L[v * k + f] * L[v * k + f];
    cumVar += var;
    m_varianceExplanation->getColumn(0)->set(f, label("FACTOR_", f + 1));
    m_varianceExplanation->getColumn(1)->set(f, var);
    m_varianceExplanation->getColumn(2)->set(f, var / total);
    m_varianceExplanation->getColumn(3)->set(f, cumVar / total);
    if (X) {
      double rvar = 0;
      for (std::size_t v = 0; v < p; ++v) rvar += (*X)[v * k + f] * (*X)[v * k + f];
      cumRot += rvar;
      m_varianceExplanation->getColumn(4)->set(f, rvar);
      // Oblique factors are correlated and their variances overlap, so shares of the total would
      // not add up; just the sum of squares is written for them.
      if (rotation == 1) {
        m_varianceExplanation->getColumn(5)->set(f, rvar / total);
        m_varianceExplanation->getColumn(6)->set(f, cumRot / total);
      }
    }
  }

  // LOADINGS and COMMUNALITIES
  writeFactorRows(m_loadings, "FACTOR_", k, p, [&](std::size_t v, std::size_t f) { return L[v * k + f]; });
  sizeColumns(m_communalities, 1);
  m_communalities->getColumn(0)->set(0, "COMMUNALITIES");
  for (std::size_t v = 0; v < p; ++v) {
    double h = 0;
    // The part of the variance of variable v that the k factors explain together: loadings 0.8 and
    // 0.3 give 0.64 + 0.09 = 0.73.
    for (std::size_t f = 0; f < k; ++f) h += L[v * k + f] * L[v * k + f];
    m_communalities->getColumn(v + 1)->set(0, h);
  }

  // Without a rotation these tables are neither sized nor written here.
  if (rotation != 0) {
    const qtk::vector<double>& R = model.rotated();
    const qtk::vector<double>& T = model.rotation();
    writeFactorRows(m_rotatedLoadings, "FACTOR_", k, p, [&](std::size_t v, std::size_t f) { return R[v * k + f]; });
    // Element (f, g) of the rotation matrix goes to row f, column g + 1, so it keeps its
    // orientation, whereas the loadings are written transposed.
    writeFactorRows(m_rotationMat, "ROTATION_", k, k, [&](std::size_t g, std::size_t f) { return T[f * k + g]; });
  }
  if (rotation == 2) {
    const qtk::vector<double>& S = model.structure();
    const qtk::vector<double>& Phi = model.factorCor();
    writeFactorRows(m_structure, "FACTOR_", k, p, [&](std::size_t v, std::size_t f) { return S[v * k + f]; });
    writeFactorRows(m_factorCor, "FACTOR_", k, k, [&](std::size_t g, std::size_t f) { return Phi[g * k + f]; });
  }

  if (model.scoreMethod() != 0) {
    const qtk::vector<double>& W = model.scoreCoeff();
    const qtk::vector<double>& F = model.scores();
    // The k rows of coefficients are followed by one row of means and one of standard deviations:
    // with k = 2, _MEAN is row 2 and _SD row 3.
    sizeColumns(m_scoreModel, k + 2);
    for (std::size_t f = 0; f < k; ++f) {
      m_scoreModel->getColumn(0)->set(f, label("FACTOR_", f + 1));
      for (std::size_t v = 0; v < p; ++v) m_scoreModel->getColumn(v + 1)->set(f, W[v * k + f]);
    }
    m_scoreModel->getColumn(0)->set(k, "_MEAN");
    m_scoreModel->getColumn(0)->set(k + 1, "_SD");
    for (std::size_t v = 0; v < p; ++v) {
      m_scoreModel->getColumn(v + 1)->set(k, model.means()[v]);
      m_scoreModel->getColumn(v + 1)->set(k + 1, model.standardDeviations()[v]);
    }
    sizeColumns(m_scores, static_cast<std::size_t>(n));
    const ColumnBase* id = m_data->getColumn(0);
    ColumnBase* out = m_scores->getColumn(0);
    for (std::uint64_t r = 0; r < n; ++r) {
      std::int64_t iv = 0;
      std::string sv;
      // The id is tried as an integer first and as a string next, and is passed on in the type
      // that could be read. If neither works, the cell is not set.
      if (id->get(r, iv))
        out->set(r, iv);
      else if (id->get(r, sv))
        out->set(r, std::string_view(sv));
      for (std::size_t g = 0; g < k; ++g) m_scores->getColumn(g + 1)->set(r, F[static_cast<std::size_t>(r) * k + g]);
    }
  }
}

}  // namespace ZFN_KIB
