/*
 * Connects the caller's tables with the factorization machine, once for fitting and once for
 * prediction. Fitting selects the usable rows, gives each column a code, reads the parameters,
 * codes the rows, runs the solver and then writes the model and its statistics. Prediction selects
 * rows, rebuilds the model from two of those tables and writes one result row per kept row. Both
 * paths pass on a list of kept row numbers instead of changing the input, and keep large working
 * data in an allocator that belongs to the call.
 */
#include "RecommenderSystem/FFM/KIBFFMDriverPop.h"
#include <algorithm>
#include <cmath>
#include <set>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/smartptr_handle.h>

#include "RecommenderSystem/FFM/FFMCoding.h"
#include "RecommenderSystem/FFM/FFMModelTables.h"
#include "RecommenderSystem/FFM/FFMPredictor.h"
#include "RecommenderSystem/FFM/FFMSolver.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

std::string ffmDriverName(const InternalTable* t) { return std::string(t->getName().data(), t->getName().size()); }

[[noreturn]] void ffmEmptyData(const InternalTable* t) {
  KIB_TRACE(TRACE_KIB_FFM, 1) << "Empty input data table.";
  KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", ffmDriverName(t));
}

// Checks the half-open column range [first, end). A column shorter than the table counts as null
// for the missing rows, so isNull() is not asked about a row past the column's end.
bool ffmRowHasNull(const InternalTable* t, std::uint64_t r, std::size_t first, std::size_t end) {
  for (std::size_t c = first; c < end; ++c) {
    const ColumnBase* col = t->getColumn(c);
    if (r >= col->size64() || col->isNull(r)) return true;
  }
  return false;
}

// The counterpart of the test above, with the same treatment of short columns: one present value
// is enough to return false.
bool ffmRowAllNull(const InternalTable* t, std::uint64_t r, std::size_t first, std::size_t end) {
  for (std::size_t c = first; c < end; ++c) {
    const ColumnBase* col = t->getColumn(c);
    if (r < col->size64() && !col->isNull(r)) return false;
  }
  return true;
}

// A value that is not finite in a double field of a row the training reads
// enters the model as a term and makes every coefficient NaN, as does a
// regression target. A classification target is read by its sign only, so
// an infinity of either sign is taken there; NaN has none. Rows the missing
// value handling dropped are not read.
void ffmRefuseNonFinite(const InternalTable& data, const qtk::vector<std::uint64_t>& kept,
                        const std::vector<std::int8_t>& codes, int task) {
  // Codes and columns share their positions, and the response is last. This holds because the
  // caller has already removed the ID and moved the dependent column.
  const std::size_t response = codes.size() - 1;
  for (std::size_t c = 0; c < codes.size(); ++c) {
    if (codes[c] != ffm::CODE_DOUBLE) continue;
    const ColumnBase* col = data.getColumn(c);
    const bool signOnly = c == response && task == ffm::TASK_CLASSIFICATION;
    double v = 0.0;
    for (const std::uint64_t r : kept) {
      // Kept rows may still hold nulls in their fields when HANDLE_MISSING is 2; there is no value
      // to test in them.
      if (col->isNull(r)) continue;
      col->get(r, v);
      if (signOnly ? std::isnan(v) : !std::isfinite(v)) raiseNonFiniteCell(data, c, r, v);
    }
  }
}

}  // namespace

// Reads the parameters in dependency order: the default of TASK follows from the response's code,
// and the default of CONVERGENCE_INTERVAL from TRAIN_RATIO and EARLY_STOP. rows is the number of
// kept rows, not the table's size. The counts of features and fields are filled in by execute()
// afterwards.
void FFMEstimateDriverPop::readArgs(const Table* params, std::int8_t responseCode, std::uint64_t rows,
                                    ffm::LArgs& args) {
  KibParameters<int> ip(params);
  KibParameters<double> dp(params);
  KibParameters<qtk::string> sp(params);
  const bool categorical = responseCode == ffm::CODE_STRING || responseCode == ffm::CODE_CATEGORICAL_INT;
  sp.registerParameter("TASK", qtk::string(categorical ? "classification" : "regression"),
                       new discreteChecker<qtk::string>(
                           {qtk::string("classification"), qtk::string("regression"), qtk::string("ranking")}));
  const std::string task(sp["TASK"].data(), sp["TASK"].size());
  args.task = task == "classification" ? ffm::TASK_CLASSIFICATION
              : task == "ranking"      ? ffm::TASK_RANKING
                                       : ffm::TASK_REGRESSION;
  // A string response has no numeric target to regress on. An integer response listed as
  // categorical passes, although its default task is classification.
  if (args.task == ffm::TASK_REGRESSION && responseCode == ffm::CODE_STRING) {
    KIB_TRACE(TRACE_KIB_FFM, 1) << "Categorical response does not support regression task.";
    KIB_RAISE(ERR_KIB_FFM_NOT_SUPPORT_ALG, "ALG", std::string("Regression"), "MSG", std::string("string response"));
  }
  auto flag = [&](const char* name, int def) {
    ip.registerParameter(name, def, new rangeChecker<int>(0, 1, true, true));
    return ip[name] == 1;
  };
  args.normalise = flag("NORMALISE", 1);
  args.includeConstant = flag("INCLUDE_CONSTANT", 1);
  args.includeLinear = flag("INCLUDE_LINEAR", 1);
  args.earlyStop = flag("EARLY_STOP", 1);
  args.retrain = flag("RETRAIN", 0);
  ip.registerParameter("SEED", 0);
  args.seed = ip["SEED"];
  ip.registerParameter("K_NUM", 4, new btChecker<int>(1, true));
  args.nK = static_cast<std::size_t>(ip["K_NUM"]);
  ip.registerParameter("MAX_ITERATION", 20, new btChecker<int>(1, true));
  args.maxIteration = static_cast<std::size_t>(ip["MAX_ITERATION"]);
  // Up to 39 rows the default holds out part of them: 10 rows give 8 for training and 2 for
  // validation. From 40 rows on, the default lies just above 1, so the solver's clamp makes all
  // rows train and there is no split.
  dp.registerParameter("TRAIN_RATIO", rows <= 39 ? 0.8 : 1.0000001,
                       new rangeChecker<double>(0.0, 1.000001, false, true));
  args.trainRatio = dp["TRAIN_RATIO"];
  dp.registerParameter("LEARNING_RATE", 0.2, new btChecker<double>(0.0, false));
  args.learningRate = dp["LEARNING_RATE"];
  dp.registerParameter("LINEAR_LAMBDA", 1e-5, new btChecker<double>(0.0, true));
  args.linearLambda = dp["LINEAR_LAMBDA"];
  dp.registerParameter("POLY2_LAMBDA", 1e-5, new btChecker<double>(0.0, true));
  args.poly2Lambda = dp["POLY2_LAMBDA"];
  dp.registerParameter("CONVERGENCE_CRITERION", 1e-5, new btChecker<double>(0.0, false));
  args.convergenceCriterion = dp["CONVERGENCE_CRITERION"];
  sp.registerParameter("DELIMITER", qtk::string(","));
  args.delimiter = std::string(sp["DELIMITER"].data(), sp["DELIMITER"].size());
  // The value has two meanings in the solver. With a split and early stopping it is the number of
  // epochs in a row without improvement that are tolerated (default 2); otherwise it is the
  // distance between the compared training losses (default 5).
  const int interval = (args.trainRatio < 0.999999 && args.earlyStop) ? 2 : 5;
  ip.registerParameter("CONVERGENCE_INTERVAL", interval, new btChecker<int>(1, true));
  args.convergenceInterval = static_cast<std::size_t>(ip["CONVERGENCE_INTERVAL"]);
}

// Runs the whole fit. The order matters: the column list must be final before rows are judged and
// codes assigned, and the codes must be final before the data is read.
void FFMEstimateDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_FFM, 3) << "Information: FFMEstimateDriverPop::execute() begins";
  const KIBSubAllocator allocator("FFMEstimateDriverPop");
  TableVerifier("SIdS").verify(m_params);
  // Work on a table of the caller's columns (shared, not copied): the ID
  // removal and the dependent move change only its column list, and the rows
  // that stay are listed in the call's allocator, so the caller's table stays
  // as it is.
  qtk::smartptr_handle<InternalTable> data;
  {
    std::vector<ColumnBase*> columns;
    for (std::size_t c = 0; c < m_data->getColumnCount(); ++c) columns.push_back(m_data->getColumn(c));
    data.adopt(InternalTable::create(std::string_view(m_data->getName().data(), m_data->getName().size()), columns));
  }
  KibParameters<int> ip(m_params);
  ip.registerParameter("HAS_ID", 0, new rangeChecker<int>(0, 1, true, true));
  if (ip["HAS_ID"] == 1) impl_kib::removeID(data.get(), m_params);
  // At least one field and the response must remain once the ID is gone; the verifier gets to
  // reject a smaller table before its last column is looked up.
  if (data->getColumnCount() < 2) TableVerifier("[IdS]+[IdS]").verify(data.get());
  // Without a named dependent variable the last column is the response. A return of 1 from the
  // next call means that the named column was not found.
  qtk::string dependent(data->getColumn(data->getColumnCount() - 1)->getName());
  if (impl_kib::adjustDependent<false, false>(data.get(), m_params, dependent) == 1) {
    const std::string name(dependent.data(), dependent.size());
    KIB_TRACE(TRACE_KIB_FFM, 1) << "Cannot find defined dependent variable " << name;
    KIB_RAISE(ERR_KIB_COMM_DEPENDENT_NOT_FOUND, "VAR", name);
  }
  // HANDLE_MISSING is read after the response has been found.
  ip.registerParameter("HANDLE_MISSING", 2, new rangeChecker<int>(1, 2, true, true));
  const std::size_t nCol = data->getColumnCount();
  qtk::vector<std::uint64_t> kept(allocator.get());
  kibRequireMemory(
      allocator, 8.0L * static_cast<long double>(data->size64()),
      "the list of the kept rows of " + ffmDriverName(m_data) + " (" + std::to_string(data->size64()) + " rows)");
  kept.reserve(data->size64());
  for (std::uint64_t r = 0; r < data->size64(); ++r) {
    // Mode 1 drops a row with a null anywhere. Mode 2 drops it if the response is null or all
    // fields are. With two fields, (null, 3, response 1) goes in mode 1 and stays in mode 2, while
    // (null, null, response 1) goes in both.
    const bool gone = ip["HANDLE_MISSING"] == 1
                          ? ffmRowHasNull(data.get(), r, 0, nCol)
                          : (ffmRowHasNull(data.get(), r, nCol - 1, nCol) || ffmRowAllNull(data.get(), r, 0, nCol - 1));
    if (!gone) kept.push_back(r);
  }
  TableVerifier("[IdS]+[IdS]").verify(data.get());
  TableVerifier("SIdS").verify(m_params);
  // The output tables are checked before the fit, so a wrong column type is reported before any
  // training time is spent.
  TableVerifier("IS").verify(m_meta);
  TableVerifier("ISSId").verify(m_coeff);
  TableVerifier("SS").verify(m_stats);
  TableVerifier("SIdS").verify(m_cv);
  if (data->getColumn(0)->size64() == 0 || kept.empty()) ffmEmptyData(m_data);
  const qtk::vector<std::int8_t> listed = impl_kib::retrieveCategorical(data.get(), m_params);
  std::vector<std::int8_t> codes(nCol);
  // Text columns are strings whether or not they are listed as categorical; the list makes a
  // difference for integer columns alone.
  for (std::size_t c = 0; c < nCol; ++c) {
    const int type = data->getColumn(c)->getValueType();
    if (KoltTypes::isTextCode(type))
      codes[c] = ffm::CODE_STRING;
    else if (type == KoltTypes::TYPE_INT)
      codes[c] = listed[c] ? ffm::CODE_CATEGORICAL_INT : ffm::CODE_NUMERIC_INT;
    else
      codes[c] = ffm::CODE_DOUBLE;  // every other numeric type is read as a double
  }
  ffm::LArgs args;
  readArgs(m_params, codes[nCol - 1], kept.size(), args);
  std::vector<std::string> ordering;
  if (args.task == ffm::TASK_RANKING) {
    if (codes[nCol - 1] == ffm::CODE_DOUBLE)
      KIB_RAISE(ERR_KIB_FFM_NOT_SUPPORT_ALG, "ALG", std::string("Ranking"), "MSG", std::string("double response"));
    // Ranking treats integer responses as classes even when they were not listed, so the code has
    // to change before readInput() sees it.
    if (codes[nCol - 1] == ffm::CODE_NUMERIC_INT) codes[nCol - 1] = ffm::CODE_CATEGORICAL_INT;
    if (codes[nCol - 1] == ffm::CODE_STRING) {
      KibParameters<qtk::string> sp(m_params);
      sp.registerParameter("ORDERING", qtk::string(""));
      const std::string text(sp["ORDERING"].data(), sp["ORDERING"].size());
      // Trimmed pieces in their order, each once.
      std::size_t from = 0;
      // The text is cut here, piece by piece, because splitTokens() returns a sorted set that
      // would lose the caller's order. An ORDERING of "b,a,b" yields b, a; empty pieces are
      // skipped.
      for (;;) {
        const std::size_t to = text.find(',', from);
        const std::string piece = text.substr(from, to == std::string::npos ? std::string::npos : to - from);
        const std::set<std::string> one = ffm::splitTokens(piece, ",");
        if (!one.empty() && std::find(ordering.begin(), ordering.end(), *one.begin()) == ordering.end())
          ordering.push_back(*one.begin());
        if (to == std::string::npos) break;
        from = to + 1;
      }
    }
  }
  // Must come after the response's code is settled and before the rows are coded, so that no such
  // value reaches the solver.
  ffmRefuseNonFinite(*data, kept, codes, args.task);
  ffm::CodedData coded(allocator.get());
  args.nFeature = ffm::readInput(data.get(), kept, codes, args, ordering, coded);
  args.nField = nCol - 1;
  qtk::vector<double> scales(allocator.get());
  // Computes the same factor as the predictor does for a row: entries 1, 1 and 3 give 1/11.
  // Without NORMALISE the vector stays empty, which the solver takes as a factor of 1 for every
  // row.
  if (args.normalise) {
    const ffm::SparseRows& rows = coded.rows;
    scales.resize(rows.rowCount);
    for (std::size_t i = 0; i < rows.rowCount; ++i) {
      double sq = 0.0;
      for (std::size_t a = 0; a < rows.nonZeroCount[i]; ++a) {
        const double v = rows.entries[rows.rowStart[i] + a].value;
        sq += v * v;
      }
      scales[i] = sq > 0 ? 1.0 / sq : 0.0;  // a row without entries has no terms to scale
    }
  }
  // The problem holds pointers only, so coded and scales must live as long as the solver. The
  // solver copies args, so its counts have to be set before this point.
  ffm::Problem problem{&coded.rows, &coded.labels, &scales};
  const qtk::smart_ptr<ffm::SGD> solver = qtk::make_smart<ffm::SGD>(allocator.get(), problem, args, allocator.get());
  solver->init();
  solver->solve();
  // Writing starts after the fit has ended, so an error or a cancellation during training comes
  // before the first write to the model tables.
  ffm::writeMeta(m_meta, ffm::metaText(args, coded.columns));
  ffm::writeCoeff(m_coeff, args, coded.columns, solver->coeffs());
  ffm::writeStats(m_stats, args, coded.columns, *solver);
  KIB_TRACE(TRACE_KIB_FFM, 3) << "Information: FFMEstimateDriverPop::execute() end";
}

// Scores the kept rows with the stored model. Result row i belongs to input row rows[i], and the
// scores and labels share that numbering.
void FFMPredictDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_FFM, 3) << "Information: FFMPredictDriverPop::execute() begins";
  const KIBSubAllocator allocator("FFMPredictDriverPop");
  TableVerifier("SIdS").verify(m_params);
  KibParameters<int> ip(m_params);
  ip.registerParameter("HANDLE_MISSING", 2, new rangeChecker<int>(1, 2, true, true));
  TableVerifier("[IdS][IdS]+").verify(m_data);
  TableVerifier("IS").verify(m_meta);
  TableVerifier("ISSId").verify(m_coeff);
  TableVerifier("SIdS").verify(m_params);
  TableVerifier("[IdS]Sd").verify(m_result);
  // the kept rows, their scores and labels live in the call's allocator
  qtk::vector<std::uint64_t> rows(allocator.get());
  const std::size_t nCol = m_data->getColumnCount();
  // The search for nulls starts at 1 to leave out the ID, but it covers columns the model does not
  // use as well. In mode 2 every row is kept; one with no usable value scores 0, so a regression
  // returns just the constant.
  for (std::uint64_t r = 0; r < m_data->size64(); ++r)
    if (ip["HANDLE_MISSING"] != 1 || !ffmRowHasNull(m_data, r, 1, nCol)) rows.push_back(r);
  if (rows.empty()) ffmEmptyData(m_data);
  const std::uint32_t threads = impl_kib::readNumThreads(m_params, 1.0);
  ffm::StoredModel model(allocator.get());
  ffm::readModel(m_meta, m_coeff, model);
  // The model must be fully read first, since the constructor builds its lookups from the model's
  // columns. It also raises on mismatched types, before the result table is resized.
  const ffm::Predictor predictor(model, m_data);
  qtk::vector<double> scores(allocator.get());
  qtk::vector<std::string> labels(allocator.get());
  predictor.predict(rows, threads, scores, labels);
  const std::size_t n = rows.size();
  for (std::size_t c = 0; c < 3; ++c) m_result->getColumn(c)->resize(n);
  const bool regression = model.args.task == ffm::TASK_REGRESSION;
  for (std::size_t i = 0; i < n; ++i) {
    // The ID is copied from the original row number: with kept rows {0, 2}, result row 1 carries
    // the ID of input row 2.
    impl_kib::copyCell(m_data->getColumn(0), rows[i], m_result->getColumn(0), i);
    // A regression puts its number into the text column and sets nothing in the third; the other
    // tasks store the label there and the confidence beside it.
    if (regression) {
      m_result->getColumn(1)->set(i, scores[i]);
    } else {
      m_result->getColumn(1)->set(i, labels[i]);
      m_result->getColumn(2)->set(i, scores[i]);
    }
  }
  KIB_TRACE(TRACE_KIB_FFM, 3) << "Information: FFMPredictDriverPop::execute() end";
}

}  // namespace ZFN_KIB
