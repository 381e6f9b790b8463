/*
 * Runs one training call of multinomial logistic regression, from input tables to coefficient,
 * PMML and statistics tables. The state shared by the steps is m_args: readArguments fills it from
 * the driver's parameter copy, buildCandidates may replace its method, and the fit and the output
 * steps read it. execute fixes the order: arguments, ID column removal, checks, categorical marks,
 * optional search, load, fit, p-values, output. The p-value step changes the training matrix in
 * place, so it has to follow the fit. The free functions at the top hold the rules for threads,
 * solver choice and status text and touch no driver state.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegressionMultipleClass/KIBMCLRTrainDriverPop.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "Classification/LogisticRegression/LogRData.h"
#include "Classification/LogisticRegression/LogROptions.h"
#include "Classification/LogisticRegressionMultipleClass/MCLRDataLoader.h"
#include "Classification/LogisticRegressionMultipleClass/MCLRModelTrainer.h"
#include "Classification/LogisticRegressionMultipleClass/MCLRObjectiveFunction.h"
#include "Utilities/StatisticKernels/PValueCalc.h"
#include "Utilities/Kits/Constants.h"
#include "Utilities/Matrix/SVDEigen.h"
#include "Utilities/PMML/PmmlRegression.h"
#include "services/DataTableView.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace mclr {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

std::string mclrName(const qtk::basic_string<char>& s) { return std::string(s.data(), s.size()); }
std::string mclrTableName(const InternalTable* t) { return mclrName(t->getName()); }
std::string mclrColumnName(const InternalTable* t, std::size_t c) { return mclrName(t->getColumn(c)->getName()); }
bool mclrTextColumn(const InternalTable* t, std::size_t c) {
  return KoltTypes::isTextCode(t->getColumn(c)->getValueType());
}

// Tells a row that is absent from one that holds its default value. A null table or one without
// columns counts as not having the row.
bool mclrHasRow(const InternalTable* params, std::string_view name) {
  if (params == nullptr || params->getColumnCount() == 0) return false;
  std::string s;
  for (std::uint64_t r = 0; r < params->size64(); ++r)
    if (params->getColumn(0)->get(r, s) && s == name) return true;
  return false;
}

// A text cell, or an integer cell from its decimal text (raises when the
// text is not an integer).
void mclrSetKey(ColumnBase* col, std::uint64_t row, const std::string& text) {
  if (KoltTypes::isTextCode(col->getValueType())) {
    col->set(row, text);
    return;
  }
  std::int32_t v = 0;
  // from_chars skips no blanks and takes no plus sign, and the end check refuses trailing
  // characters. "12" is stored, while " 12", "+12", "12a", an empty text and 3000000000 (outside
  // 32 bits) raise.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size())
    KIB_RAISE(ERR_KIB_INVALID_COLUMN, "COL", mclrName(col->getName()) + " cannot hold the value " + text);
  col->set(row, v);
}

// A statistics row: into a text column the given text (else the number's
// text), into a numeric column the number.
void mclrAppendStat(InternalTable* stats, const std::string& name, const std::string& text, const double* value) {
  // The old size is the index of the new row, so it has to be read before the resize.
  const std::uint64_t row = stats->size64();
  stats->resize(row + 1);
  stats->getColumn(0)->set(row, name);
  if (stats->getColumnCount() < 2) return;
  ColumnBase* col = stats->getColumn(1);
  // A null value marks a row that has text alone, such as "method". When both are given, a text
  // column takes the text, so "iter" appears as 12 and does not pass through the double
  // formatting.
  if (value == nullptr || KoltTypes::isTextCode(col->getValueType()))
    col->set(row, value == nullptr || !text.empty() ? text : CV::formatResultDouble(*value));
  else
    col->set(row, *value);
}

}  // namespace

// threadNumber is raised to at least 1 and used when there is no ratio; otherwise cores alone sets
// the scale.
std::int32_t threadCount(bool hasRatio, double ratio, std::int32_t threadNumber, std::int32_t cores) {
  if (!hasRatio) return std::max(1, threadNumber);
  if (std::abs(ratio) < 1e-10) return 1;
  // Rounding up keeps a small ratio at one thread or more: 0.3 of 8 cores is 2.4 and gives 3, 0.01
  // of 8 gives 1. Ratios such as -0.5, 1.5 or NaN fail this test and fall through to 1.
  if (ratio > 0 && ratio <= 1) return std::max(1, static_cast<std::int32_t>(std::ceil(ratio * cores)));
  return 1;
}

std::int32_t adjustedMethod(std::int32_t method, bool strategy, bool lambdaSearched, bool alphaSearched, double lambda,
                            double alpha) {
  // Without a search strategy the searched flags carry no weight, and the fixed lambda and alpha
  // alone decide.
  if (!strategy) {
    lambdaSearched = false;
    alphaSearched = false;
  }
  const bool lambdaOn = lambdaSearched || lambda > 0;
  // With lambda 0.1 and alpha 0 the result is L-BFGS, with lambda 0.1 and alpha 0.5 coordinate
  // descent. With lambda fixed at 0 there is no penalty, so the given method stays even if alpha
  // is searched.
  if (!alphaSearched && alpha == 0) return lambdaOn ? METHOD_LBFGS : method;
  return lambdaOn ? METHOD_CYCLE_COORDINATE_DESCENT : method;
}

// For coordinate descent the status argument is not consulted: the text follows from the iteration
// count, so 1000 of 1000 reads as not converged and 999 of 1000 as converged. For the other method
// the status code alone decides.
std::string statusText(std::int32_t method, std::int32_t status, std::int32_t iterations, std::uint32_t maxIteration) {
  if (method == METHOD_CYCLE_COORDINATE_DESCENT)
    return static_cast<std::uint32_t>(iterations) == maxIteration
               ? "Convergence not reached after maximum number of iteration"
               : "Converged";
  switch (status) {
    case 0:
      return "Converged";
    case 1:
    case 2:
      return "Convergence not reached, line search failed";
    case 3:
      return "Convergence not reached after maximum number of iteration";
    case 5:
      return "Convergence not reached, update direction failed";
    default:
      return {};
  }
}

// Stores the table pointers without looking into them. execute refuses a null data, params or
// model table; a null pmml, statistics or cvParameters table switches that output or the search
// off. The allocator is kept by reference and by pointer, so it must outlive the driver.
KIBMCLRTrainDriverPop::KIBMCLRTrainDriverPop(qtk::allocator& allocator, InternalTable* data, InternalTable* params,
                                             InternalTable* model, InternalTable* pmml, InternalTable* statistics,
                                             InternalTable* cvParameters)
    : m_allocator(allocator), m_model(model), m_pmml(pmml), m_statistics(statistics), m_cvParameters(cvParameters) {
  m_tables.input = data;
  m_tables.params = params;
  m_tables.shareInputColumns = true;
  m_tables.multiClassPass = true;
  m_args.allocator = &allocator;
}

KIBMCLRTrainDriverPop::~KIBMCLRTrainDriverPop() = default;

// Index 0 is the model and 1 the PMML table, which may be null; other indexes give null, so the
// statistics and search tables are not reachable here.
InternalTable* KIBMCLRTrainDriverPop::getOutputTable(int i) { return i == 0 ? m_model : (i == 1 ? m_pmml : nullptr); }

void KIBMCLRTrainDriverPop::setupPreProcessChain() {
  auto selector = std::make_unique<FeatureSelector<KIBMCLRTrainDriverPop>>(this);
  // the selector works in the driver's allocator, so it makes no node of its own
  selector->setAllocator(qtk::refcounted_handle<qtk::allocator>(&m_allocator));
  m_selector = std::move(selector);
  // The chain receives a raw pointer while m_selector keeps ownership, so m_selector must stay in
  // place as long as the chain may run.
  appendInterceptor(m_selector.get());
}

// Has to run before the ID column is removed, which depends on hasId, and before
// verifyInputTables, which depends on statInf and pmml.
void KIBMCLRTrainDriverPop::readArguments() {
  const InternalTable* params = m_tables.params;
  KibParameters<int> ip(params);
  KibParameters<double> dp(params);
  ip.registerParameter("HAS_ID", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("MAX_ITERATION", 1000, new btChecker<int>(1, true));
  ip.registerParameter("PMML_EXPORT", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("STANDARDIZE", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("STAT_INF", 0, new rangeChecker<int>(0, 1, true, true));
  dp.registerParameter("EXIT_THRESHOLD", 1e-5, new btChecker<double>(0.0, false));
  dp.registerParameter("ENET_LAMBDA", 0.0, new btChecker<double>(0.0, true));
  dp.registerParameter("ENET_ALPHA", 0.0, new rangeChecker<double>(0.0, 1.0, true, true));
  ip.registerParameter("METHOD", 0, new rangeChecker<int>(0, 1, true, true));
  m_args.hasId = ip["HAS_ID"] == 1;
  m_args.maxIteration = static_cast<std::uint32_t>(ip["MAX_ITERATION"]);
  m_args.pmml = ip["PMML_EXPORT"] == 1;
  m_args.standardize = ip["STANDARDIZE"] == 1;
  m_args.statInf = ip["STAT_INF"] == 1;
  m_args.exitThreshold = dp["EXIT_THRESHOLD"];
  m_args.enetLambda = dp["ENET_LAMBDA"];
  m_args.enetAlpha = dp["ENET_ALPHA"];
  // This value is provisional: buildCandidates may switch the solver once the penalty settings are
  // known.
  m_args.method = ip["METHOD"];
  const int cores = std::max(1, getSysNumsCore());
  // A THREAD_RATIO row takes precedence. THREAD_NUMBER is then not even registered, so its value
  // plays no part.
  const bool hasRatio = mclrHasRow(params, "THREAD_RATIO");
  double ratio = 1.0;
  int number = cores;
  if (hasRatio) {
    // Registered without a range checker, so a ratio such as 2 is passed on to threadCount, which
    // turns it into one thread.
    dp.registerParameter("THREAD_RATIO", 1.0);
    ratio = dp["THREAD_RATIO"];
  } else {
    // With neither thread row present the fit uses the full core count.
    ip.registerParameter("THREAD_NUMBER", cores, new btChecker<int>(1, true));
    number = ip["THREAD_NUMBER"];
  }
  m_args.threads = threadCount(hasRatio, ratio, number, cores);
}

// Expects m_stringNames and m_args to be set and the ID column to be gone already, so that column
// counts here cover just the class and the features.
void KIBMCLRTrainDriverPop::verifyInputTables() {
  InternalTable* data = m_tables.input;
  // a NaN or infinite cell would end the fit at its start point, all zeros
  TableVerifier("[IdS]+").refuseNonFinite().verify(data);
  TableVerifier verifier("SIdS");
  verifier.verify(m_tables.params);
  const std::size_t modelColumns = m_model->getColumnCount();
  // STAT_INF needs two extra model columns, for the z and p values. This test comes ahead of the
  // pattern check so that the error names STAT_INF as the reason.
  if (m_args.statInf && modelColumns != 5)
    KIB_RAISE(ERR_KIB_COMM_TABLE_COL_SIZE, "COL_SIZE", static_cast<int>(modelColumns), "TAB", mclrTableName(m_model),
              "EXP_COL_SIZE", 5, " when STAT_INF is ", 1);
  // A five-column model table is also accepted with STAT_INF 0; saveModel then sets no value in
  // its last two columns.
  verifier.setRegExp(modelColumns == 3 && !m_args.statInf ? "[IS][IS]d" : "[IS][IS][d][d][d]");
  verifier.verify(m_model);
  // The PMML table's shape matters only when a document will be written, so it is not checked when
  // the export is off.
  if (m_pmml != nullptr && m_args.pmml) {
    verifier.setRegExp("IS");
    verifier.verify(m_pmml);
  }
  if (data->getColumnCount() < 2)
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "",
              std::string("No enough data: train data must include a class column and at least a feature column."));
  if (data->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", mclrTableName(data));
  impl_kib::checkNulls(data);
  KibParameters<qtk::string> sp(m_tables.params);
  sp.registerParameter("SELECTED_FEATURES", qtk::string());
  // A feature selection requires a model table that can hold feature names as text, not integer
  // ids.
  if (!sp["SELECTED_FEATURES"].empty() && !m_stringNames)
    KIB_RAISE(ERR_KIB_INVALID_COLUMN, "COL", mclrColumnName(m_model, 0) + " is not a string type");
}

// Settles the solver, and for a search also the metric and the candidate grid in m_enet. Needs
// m_args.search to be filled first.
void KIBMCLRTrainDriverPop::buildCandidates() {
  const CV::SearchSettings& s = m_args.search;
  if (s.resamplingMethod == 0) {
    // Without a search a given elastic net (both values above 0) is fitted by
    // coordinate descent; otherwise METHOD stays as given.
    if (m_args.enetLambda > 0 && m_args.enetAlpha > 0) m_args.method = METHOD_CYCLE_COORDINATE_DESCENT;
    return;
  }
  // The rules differ from the case without a search: lambda 0.1 with alpha 0 keeps the given
  // METHOD there, while here adjustedMethod moves it to L-BFGS.
  m_args.evalKind = LOGR::evalMetricOf(s.evaluationMetric);
  CV::buildElasticNetCandidates(m_tables.params, s.searchStrategy, m_args.enetLambda, m_args.enetAlpha, m_enet,
                                m_allocator);
  // Must follow the candidate building, which sets the searched flags in m_enet.
  m_args.method = adjustedMethod(m_args.method, s.searchStrategy != 0, m_enet.lambdaSearched, m_enet.alphaSearched,
                                 m_args.enetLambda, m_args.enetAlpha);
}

void KIBMCLRTrainDriverPop::execute() {
  if (m_tables.params == nullptr || m_tables.input == nullptr || m_model == nullptr)
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("a table of the call is missing"));
  // The search rewrites the parameter table: the driver's own copy.
  m_ownParams.adopt(m_tables.params->clone());
  // From here on getControlTable, featureSelectionTables and the later parameter reads see the
  // copy, which m_ownParams keeps alive.
  m_tables.params = m_ownParams.get();
  // Set before the checks below, because verifyInputTables and the categorical test rely on it.
  m_stringNames = m_model->getColumnCount() > 0 && mclrTextColumn(m_model, 0);
  readArguments();
  InternalTable* data = m_tables.input;
  // After this, column 0 is no longer the ID, and the view built further down must see the table
  // in this form.
  if (m_args.hasId && data->getColumnCount() >= 1) data->removeColumn(0);
  verifyInputTables();

  const std::vector<bool> marks = LOGR::categoricalMarks(data, m_tables.params, m_args.hasId);
  bool anyCategorical = false;
  for (const bool b : marks) anyCategorical = anyCategorical || b;
  // A categorical feature yields a coefficient per level, named by column and level, which an
  // integer id column cannot express.
  if (anyCategorical && !m_stringNames)
    KIB_RAISE(ERR_KIB_INVALID_COLUMN, "COL",
              mclrColumnName(m_model, 0) + " is not a string type (the model has categorical features)");

  m_args.search = CV::getParameters(m_tables.params, nullptr);
  buildCandidates();
  // Without a table for the search results no search is run, and the fit takes lambda and alpha as
  // they stand in m_args.
  if (m_args.search.resamplingMethod != 0 && m_cvParameters != nullptr) {
    runParameterSelector(marks);
    // After a timeout nothing is fitted, so the model, PMML and fit statistics below are not
    // written.
    if (m_timedOut) return;
  }

  const Utility::DataTableAdaptView view(data);
  const MCLRDataLoader loader(m_allocator);
  const MCLRDataLoader::Args loadArgs{&m_args, &marks, nullptr, false};
  std::unique_ptr<MCLRTrainData> train = loader.loadTrainData(&view, &loadArgs);
  // The p-values and the degrees of freedom count K - 1 free classes, so at least two labels are
  // needed.
  if (train->K < 2) KIB_RAISE(ERR_KIB_CLASSIFY_LACK_OF_LABEL, "VAL", 2);
  const MCLRModelTrainer trainer(m_allocator);
  std::unique_ptr<MCLRModel> model =
      trainer(*train, m_tables.params, MCLRModelTrainer::Args{&m_args}, static_cast<std::size_t>(m_args.threads), true);
  // Both stay empty when STAT_INF is 0; saveModel indexes them only under the same flag.
  std::vector<double> p, z;
  if (m_args.statInf) calcPValue(*train, *model, p, z);
  saveModel(*train, *model, p, z);
  if (m_statistics != nullptr) saveStatistic(*train, *model);
}

// Computes Wald statistics: a coefficient's standard error is the square root of its diagonal
// entry in the inverted information matrix, z is the coefficient over that error, and p comes from
// the normal distribution.
void KIBMCLRTrainDriverPop::calcPValue(MCLRTrainData& data, const MCLRModel& model, std::vector<double>& pOut,
                                       std::vector<double>& zOut) {
  const std::uint32_t P = data.P, K = data.K, k1 = K - 1;
  const auto threads = static_cast<std::uint32_t>(std::max(1, m_args.threads));
  // The products below pair X with model.W, so the standardisation is undone first. This changes
  // data in place, and the matrix is no longer the one the solver saw.
  if (m_args.standardize) data.X.restoreMatrix(data.means, data.scales);
  const Eigen::Map<const Eigen::MatrixXd> W(model.W.data(), P, K);
  // Scores against the class of code K - 1 (the reference of the
  // information matrix; its column is 0 on the quasi-Newton path).
  const Eigen::MatrixXd C = W.leftCols(k1).colwise() - W.col(k1);
  // the scores, probabilities and one block's row weights in the call's allocator
  // (each starting on 16 bytes, as a matrix of its own would)
  const Eigen::Index n = data.X.rows();
  // Rounds an offset up to an even number of doubles, 5 to 6 and 6 to 6, because two doubles fill
  // 16 bytes.
  const auto even = [](Eigen::Index c) { return (c + 1) & ~Eigen::Index(1); };
  // With 5 rows and 3 classes the scores take cells 0 to 9, the probabilities start at 10, and the
  // row weights at 10 + 16 = 26, for 31 cells in total.
  const Eigen::Index atPr = even(n * k1), atW = atPr + even(n * K);
  const auto cells = static_cast<std::size_t>(atW + n);
  kibRequireMemory(m_allocator, 8.0L * static_cast<long double>(cells),
                   "multi-class logistic regression statistics of " + std::to_string(n) + " rows");
  qtk::vector<double> store(cells, 0.0, qtk::stl_allocator<double>(m_allocator));
  // These maps own nothing, so store must not be resized or released while they are in use.
  Eigen::Map<Eigen::MatrixXd> S(store.data(), n, k1), Pr(store.data() + atPr, n, K);
  Eigen::Map<Eigen::VectorXd> w(store.data() + atW, n);
  dense_sparse_matrix::DSMatrix::matrixProduct(data.X, C, S, &m_allocator, threads);
  // S has no column for the reference class, whose score against itself is 0, while Pr has a
  // column for each of the K classes.
  softmaxRows(S, nullptr, Pr, threads, m_allocator);
  // Widened to 64 bits before multiplying. With 10 coefficients per class and 4 classes m is 30,
  // and the request below is 8 * (4 * 900 + 100) = 29600 bytes.
  const std::uint64_t m = static_cast<std::uint64_t>(k1) * P;
  // the information matrix of the m coefficients, its pseudo-inverse and
  // the decomposition's two factors, and a block of the products
  kibRequireMemory(m_allocator,
                   8.0L * (4.0L * static_cast<long double>(m) * static_cast<long double>(m) +
                           static_cast<long double>(P) * static_cast<long double>(P)),
                   "the p-values (STAT_INF 1) of " + std::to_string(m) + " coefficients (" + std::to_string(P) +
                       " features, " + std::to_string(K) + " classes)");
  DenseMatrixCM H(m, m);
  Eigen::MatrixXd B;
  for (std::uint32_t i = 0; i < k1; ++i)
    for (std::uint32_t j = 0; j < k1; ++j) {
      // The softmax curvature for a class pair: p(1 - p) on the diagonal, -p_i p_j off it.
      // Probabilities 0.5 and 0.2 give 0.25 for the first class with itself and -0.1 for the pair,
      // so weights can be negative.
      w = (Pr.col(i).array() * ((i == j ? 1.0 : 0.0) - Pr.col(j).array())).matrix();
      dense_sparse_matrix::DSMatrix::matrixProductATWA(data.X, w, B, &m_allocator, threads);
      // Spreads the P by P block over H, whose index runs through the classes within a feature:
      // with k1 = 2, feature 3 and class 1 sit at 2 * 3 + 1 = 7. The diagonal read below must use
      // the same formula.
      for (std::uint32_t q = 0; q < P; ++q)
        for (std::uint32_t l = 0; l < P; ++l)
          H(static_cast<std::uint64_t>(k1) * q + j, static_cast<std::uint64_t>(k1) * l + i) = B(q, l);
    }
  const DenseMatrixCM inverse = pseudoInverseWithRidgeRetry(H);
  // -1 cannot be a probability and marks "no value"; saveModel turns it into nulls. The reference
  // class keeps it throughout.
  pOut.assign(static_cast<std::size_t>(P) * K, -1.0);
  zOut.assign(static_cast<std::size_t>(P) * K, 0.0);
  for (std::uint32_t q = 0; q < P; ++q)
    for (std::uint32_t k = 0; k < k1; ++k) {
      const std::uint64_t at = static_cast<std::uint64_t>(k1) * q + k;
      const double v = inverse(at, at);
      // A variance that is zero, negative or NaN becomes an error of 0 and is skipped by the next
      // test, as is a tiny error that would blow up z.
      const double se = v > 0 ? std::sqrt(v) : 0.0;
      if (se < 1e-6) continue;
      const double zq = C(q, k) / se;
      // The output is laid out like model.W, feature within class, unlike the index into H.
      zOut[q + static_cast<std::size_t>(P) * k] = zq;
      // Doubled for a two-sided test, which is why the sign of z is dropped.
      pOut[q + static_cast<std::size_t>(P) * k] = 2.0 * STAT::pvalueNormalDist(std::abs(zq));
    }
}

void KIBMCLRTrainDriverPop::saveModel(const MCLRTrainData& data, const MCLRModel& model, const std::vector<double>& p,
                                      const std::vector<double>& z) {
  const std::uint32_t P = data.P, K = data.K;
  // The order has to match the rows of W: intercept, dense features, then the levels of each
  // categorical column.
  std::vector<std::string> names;
  names.reserve(P);
  names.emplace_back(m_stringNames ? std::string(DUMMY_INTERCEPT) : std::string("1"));
  // Id 1 is the intercept, so the first dense feature, j = 0, gets id 2.
  for (std::size_t j = 0; j < data.denseNames.size(); ++j)
    names.push_back(m_stringNames ? data.denseNames[j] : std::to_string(j + 2));
  for (std::size_t c = 0; c < data.levels.size(); ++c)
    for (const auto& level : data.levels[c]) names.push_back(data.categoricalNames[c] + KEY_DELIMIT + level);
  const std::uint64_t rows = static_cast<std::uint64_t>(P) * K;
  InternalTable* t = m_model;
  t->resize(0);
  t->resize(rows);
  const bool five = t->getColumnCount() == 5;
  for (std::uint32_t q = 0; q < P; ++q)
    for (std::uint32_t k = 0; k < K; ++k) {
      // Table rows run through the classes within a feature, whereas W is stored class after
      // class. With K = 3, feature 2 and class 1 go to row 7 but are read from W at 2 + P.
      const std::uint64_t r = static_cast<std::uint64_t>(q) * K + k;
      mclrSetKey(t->getColumn(0), r, names[q]);
      // The coder's codes start at 1, the class index here at 0.
      mclrSetKey(t->getColumn(1), r, data.coder.toOrig(static_cast<std::int32_t>(k) + 1));
      t->getColumn(2)->set(r, model.W[q + static_cast<std::size_t>(P) * k]);
      if (five && m_args.statInf) {
        const double pv = p[q + static_cast<std::size_t>(P) * k], zv = z[q + static_cast<std::size_t>(P) * k];
        // Recognises the -1 mark from calcPValue; a real p-value is never negative, so it cannot
        // come near it.
        if (std::abs(1 + pv) < 1e-8) {
          t->getColumn(3)->setNull(r);
          t->getColumn(4)->setNull(r);
        } else {
          t->getColumn(3)->set(r, zv);
          t->getColumn(4)->set(r, pv);
        }
      }
    }
  if (!m_args.pmml || m_pmml == nullptr) return;
  std::vector<double> a(rows + 1);
  // Slot 0 is taken, so the coefficients start at a[1], hence the r + 1 below.
  a[0] = 1.0;
  TableHandle namesTable;
  namesTable.adopt(InternalTable::create("NAMES"));
  namesTable->addColumnNoAddRef(ColumnBase::create("FAKE_LABEL", KoltTypes::TypeDefinition(KoltTypes::TYPE_STRING, 0)));
  ColumnBase* labelled = ColumnBase::create("MODEL", KoltTypes::TypeDefinition(KoltTypes::TYPE_STRING, 0));
  // The table now holds the column, and labelled remains a plain pointer into it, valid as long as
  // namesTable lives.
  namesTable->addColumnNoAddRef(labelled);
  for (std::uint32_t q = 0; q < P; ++q)
    for (std::uint32_t k = 0; k < K; ++k) {
      const std::uint64_t r = static_cast<std::uint64_t>(q) * K + k;
      a[r + 1] = model.W[q + static_cast<std::size_t>(P) * k];
      // The document uses TRUE_INTERCEPT for the intercept whichever way the model table names it:
      // by DUMMY_INTERCEPT or, with integer ids, by being the first coefficient.
      const std::string name = names[q].find(DUMMY_INTERCEPT) != std::string::npos || (!m_stringNames && q == 0)
                                   ? std::string(TRUE_INTERCEPT)
                                   : names[q];
      labelled->set(r, name + LABEL_DELIMIT + data.coder.toOrig(static_cast<std::int32_t>(k) + 1));
    }
  // Gets its columns but no rows. Both handles must stay in scope until genPmml returns.
  TableHandle argTable;
  argTable.adopt(InternalTable::create("ARGS"));
  argTable->addColumnNoAddRef(ColumnBase::create("name", KoltTypes::TypeDefinition(KoltTypes::TYPE_STRING, 0)));
  argTable->addColumnNoAddRef(ColumnBase::create("intargs", KoltTypes::TypeDefinition(KoltTypes::TYPE_INT, 0)));
  argTable->addColumnNoAddRef(ColumnBase::create("doubleargs", KoltTypes::TypeDefinition(KoltTypes::TYPE_DOUBLE, 0)));
  argTable->addColumnNoAddRef(ColumnBase::create("strargs", KoltTypes::TypeDefinition(KoltTypes::TYPE_STRING, 0)));
  genPmml(m_allocator, 2, a.data(), -1.0, 2, namesTable.get(), m_pmml, "LogisticRegression", argTable.get(), {}, false);
}

void KIBMCLRTrainDriverPop::saveStatistic(const MCLRTrainData& data, const MCLRModel& model) {
  const std::uint32_t P = data.P, K = data.K;
  double l1 = 0, l2 = 0;
  // The inner loop starts at 1 because the intercept is not penalised. Wstd is used rather than W,
  // so that the sums match the objective the solver worked on.
  for (std::uint32_t k = 0; k < K; ++k)
    for (std::uint32_t q = 1; q < P; ++q) {
      const double v = model.Wstd[q + static_cast<std::size_t>(P) * k];
      l1 += std::abs(v);
      l2 += v * v;
    }
  // With lambda 0.1, alpha 0.5, l1 = 4 and l2 = 6, coordinate descent gives 0.1 * (2 + 1.5) =
  // 0.35, and L-BFGS, which ignores alpha, 0.5 * 0.1 * 6 = 0.3.
  const double lambda = m_args.enetLambda, alpha = m_args.enetAlpha;
  // The penalty of the objective the solver minimised.
  const double penalty = m_args.method == METHOD_CYCLE_COORDINATE_DESCENT ? lambda * (alpha * l1 + (1 - alpha) / 2 * l2)
                                                                          : 0.5 * lambda * l2;
  // One class is redundant in a softmax model, so 5 coefficients and 3 classes count as 10
  // parameters.
  const std::uint32_t df = P * (K - 1);
  // The objective is a mean per row, so removing the penalty and multiplying by n gives back the
  // negative log-likelihood. With n = 100, objective 0.62, penalty 0.02 and df 10 the AIC is 120 +
  // 20 = 140.
  const double aic = 2.0 * data.n * (model.objective - penalty) + 2.0 * df;
  mclrAppendStat(m_statistics, "AIC", {}, &aic);
  mclrAppendStat(m_statistics, "obj", {}, &model.objective);
  const double iterations = model.iterations;
  mclrAppendStat(m_statistics, "iter", std::to_string(model.iterations), &iterations);
  // Reports the solver as settled by buildCandidates, which can differ from the METHOD the caller
  // gave.
  mclrAppendStat(m_statistics, "method",
                 m_args.method == METHOD_CYCLE_COORDINATE_DESCENT ? "cycle coordinate descent" : "lbfgs", nullptr);
  mclrAppendStat(m_statistics, "solution status",
                 statusText(m_args.method, model.status, model.iterations, m_args.maxIteration), nullptr);
}

}  // namespace mclr
}  // namespace ZFN_KIB
