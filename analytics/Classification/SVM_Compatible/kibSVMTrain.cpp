/*
 * Trains an SVM from a data table and writes it into two or three model tables, with optional
 * cross-validated parameter choice and evaluation. execute() checks the tables and parameters,
 * turns categorical columns into one-hot columns on a copy, reads and scales the rows, then trains
 * and writes the model. The cross-validation object calls back into the same driver for its folds,
 * so folds start from the raw input table and do their own coding and scaling into scratch model
 * tables. Any selected parameters are stored before the evaluation and the final training, both of
 * which use them. At load time the file also registers a function under SVMTRAIN that picks
 * between this trainer and the newer one.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/SVM_Compatible/kibSVMTrain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <sstream>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/allocator.h>
#include <qtk/smartptr_handle.h>

#include "Classification/SVM/dataReadandScale.h"
#include "Classification/SVM/kibSVMTrain.h"
#include "Classification/SVM/svmTrain.h"
#include "Classification/SVM_Compatible/dataReadandScale.h"
#include "Classification/SVM_Compatible/kibSVMPredict.h"
#include "Classification/SVM_Compatible/svmModelTables.h"
#include "Utilities/ColumnEncoding/ColsInfoHandle.h"
#include "Utilities/ColumnEncoding/ConvVisitor.h"
#include "Utilities/EvaluationMeasures/PsmeTrainers.h"
#include "Utilities/Kits/ModelEvaluationUtility.h"
#include "Utilities/EvaluationMeasures/LegacyParameterSelection.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using OwnedTable = qtk::smartptr_handle<InternalTable>;

namespace {

// Built from pointer and size, so the name needs no terminating zero.
std::string legacyTrainTableName(const InternalTable* t) {
  return std::string(t->getName().data(), t->getName().size());
}

bool legacyTrainIsText(const ColumnBase* c) { return c->getValueType() == KoltTypes::TYPE_STRING; }

// The returned table carries the reference from its creation and the caller must take it over; the
// callers here do so with adopt(). The columns are handed over without an extra reference, so the
// table alone keeps them alive.
InternalTable* legacyTrainNewTable(const char* name, const std::vector<std::pair<const char*, int>>& columns) {
  InternalTable* t = InternalTable::create(name);
  for (const auto& [n, type] : columns) t->addColumnNoAddRef(ColumnBase::create(n, KoltTypes::TypeDefinition(type)));
  return t;
}

// The pairwise ranking score of the older evaluation: 1 - the share of the
// ordered pairs (i, j) of one query whose grades and predictions disagree,
// (y_i - y_j)(p_i - p_j) < 0; 0 without pairs. Both rows' grades enter the
// test: one row's grade against its own prediction would not measure the
// ranking.
class errorSVMRanking final : public errorCalculationBase {
public:
  errorSVMRanking() : errorCalculationBase(1, 1) {}
  // Data and predictions are matched by row position, not by ID, so both tables must be in the
  // same order. Column 1 holds the grade and the prediction, column 2 of the data the query id.
  double evaluation(const InternalTable* data, const std::vector<InternalTable*>& results) override {
    const std::uint64_t n = data->size64();
    // An empty result list counts as zero rows and ends in the size error below instead of an
    // access to results[0].
    const std::uint64_t m = results.empty() ? 0 : results[0]->size64();
    if (n != m || n == 0)
      KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND",
                "the size of the data table and result table are not equal or empty");
    if (m == 1) KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND", "only one data");
    std::vector<double> y(n), p(n);
    std::vector<std::string> q(n);
    for (std::uint64_t r = 0; r < n; ++r) {
      data->getColumn(1)->get(r, y[r]);
      results[0]->getColumn(1)->get(r, p[r]);
      data->getColumn(2)->get(r, q[r]);
    }
    double pairs = 0, discordant = 0;
    // The double loop visits both directions of a pair and also i == j, so the cost grows with the
    // square of the rows. Two rows of one query in reversed order give 4 pairs, 2 of them
    // discordant, and a score of 0.5.
    for (std::uint64_t i = 0; i < n; ++i)
      for (std::uint64_t j = 0; j < n; ++j) {
        if (q[i] != q[j]) continue;
        pairs += 1;
        // A tie in the grades or in the predictions makes the product 0 and is not counted as
        // discordant.
        if ((y[i] - y[j]) * (p[i] - p[j]) < 0) discordant += 1;
      }
    return pairs < 1e-6 ? 0.0 : 1.0 - discordant / pairs;
  }
};

// Folds of the older cross-validation trained and predicted by the older
// drivers.
class newParameterSelection final : public parameterSelection {
public:
  // A fold's training runs the whole driver again. The evaluation flag keeps its default of false
  // here, so a fold never starts an evaluation of its own. A model list that does not have two or
  // three tables is ignored without an error.
  void train(InternalTable* data, InternalTable* parameters, const TableList& models) override {
    if (models.size() != 2 && models.size() != 3) return;
    KIBSVMTrainPop(data, parameters, models[0], models[1], models.size() == 3 ? models[2] : nullptr).execute();
  }
  void predict(InternalTable* data, InternalTable* parameters, const TableList& models,
               const TableList& results) override {
    if (models.size() != 2 && models.size() != 3) return;
    KIBSVMPredictPop(data, parameters, models[0], models[1], models.size() == 3 ? models[2] : nullptr, results[0])
        .execute();
  }
};

// The measure matters for classification only: regression and ranking return before it is looked
// at, so an unknown name is not refused for them. Without selection, classification is scored by
// accuracy whatever the measure says. AUC also reads result column 2, so its caller must supply a
// result table with three columns.
MetricPtr legacyTrainMetricFor(int svmType, const std::string& measure, bool selection) {
  if (svmType == SVM::SVM_REGRESSION) return std::make_shared<errorRegression>(1, 1);
  if (svmType != SVM::SVM_CLASSIFICATION) return std::make_shared<errorSVMRanking>();
  if (measure == "ACCURACY" || !selection) return std::make_shared<errorClassify>(1, 1);
  if (measure == "F1_SCORE") return std::make_shared<FScoreClassify>(1, 1);
  if (measure == "AUC")
    return std::make_shared<AUCClassify>(std::vector<std::uint32_t>{1}, std::vector<std::uint32_t>{1, 2});
  KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", measure, "PARA", "PARAM_SELECTION_MEASURE", "APPEND",
            "Only ACCURACY , F1_SCORE and AUC are supported");
}

// Default stream formatting keeps six significant digits: 1.0 / 3 becomes 0.333333. The text is
// for the report tables; training continues with the full double.
std::string legacyTrainGeneralText(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Grows the table to hold row r but never shrinks it, so rows already present beyond r stay.
// Callers must make sure that the table has at least three columns.
void legacyTrainPutRow(InternalTable* t, std::uint64_t r, std::int32_t id, std::string_view name,
                       const std::string& value) {
  t->resize(std::max<std::uint64_t>(t->size64(), r + 1));
  t->getColumn(0)->set(r, id);
  t->getColumn(1)->set(r, name);
  t->getColumn(2)->set(r, value);
}

}  // namespace

void KIBSVMTrainPop::execute() {
  // Declared first so that it is destroyed last: the reader and the trainer below are allocated
  // from it and must be gone before it goes.
  KIBSubAllocator sub("KIBSVMAllocator");
  // Whether MODEL3 was passed decides if text attributes are admitted at all; the pattern for
  // MODEL2 below follows the same choice.
  TableVerifier verifier(m_model3 ? "[IS][dI]S*[dIS]+" : "[IS][dI]S*[dI]+");
  verifier.verify(m_data);
  verifier.setRegExp("[SI][d]");
  verifier.verify(m_model1);
  verifier.setRegExp(m_model3 ? "[IS][d][dIS]+" : "[IS][d][dI]+");
  verifier.verify(m_model2);
  if (m_model3) {
    verifier.setRegExp("[IS]SI");
    verifier.verify(m_model3);
  }
  verifier.setRegExp("SIdS");
  verifier.verify(m_parameters);
  const std::uint64_t rows = m_data->getColumn(0)->size64();
  if (rows == 0) return;  // nothing to learn from: nothing is written
  impl_kib::checkNulls(m_data, legacyTrainTableName(m_data));
  // one value that is not finite makes the whole model NaN: refused, naming
  // its column and row, as the newer training does
  refuseNonFiniteCells(*m_data);

  // Integer and double parameters are read through separate readers over the same table, one per
  // value type.
  KibParameters<int> ip(m_parameters);
  KibParameters<double> dp(m_parameters);
  const auto flag = [] { return new rangeChecker<int>(0, 1, true, true); };
  ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
  ip.registerParameter("KERNEL_TYPE", 2, new rangeChecker<int>(0, 3, true, true));
  // Registered without a default value, unlike the other scalar integer parameters here.
  ip.registerParameter("TYPE", new rangeChecker<int>(1, 3, true, true));
  ip.registerParameter("POLY_DEGREE", 3, new btChecker<int>(1, true));
  ip.registerParameter("CROSS_VALIDATION", 0, flag());
  ip.registerParameter("PARAM_SELECTION", 0, flag());
  ip.registerParameter("NR_FOLD", 3, new btChecker<int>(2, true));
  ip.registerParameter("SCALE_INFO", 1, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("SHRINK", 1, flag());
  ip.registerParameter("CROSS_VALIDATION_INTERNAL", 1, flag());
  std::vector<int> categoryColumns;
  if (ip.registerParameterVec("CATEGORY_COL")) categoryColumns = ip.getParameterVec("CATEGORY_COL");
  dp.registerParameter("SVM_C", 100.0, new btChecker<double>(0, false));
  dp.registerParameter("REGRESSION_EPS", 0.1, new btChecker<double>(0, false));
  dp.registerParameter("RBF_GAMMA", 0.005, new btChecker<double>(0, false));
  dp.registerParameter("COEF_LIN", 0.0);
  dp.registerParameter("COEF_CONST", 0.0);
  dp.registerParameter("ERROR_TOL", 0.001, new btChecker<double>(0, false));
  dp.registerParameter("CATEGORY_WEIGHT", 0.707, new btChecker<double>(0, true));
  const int threads = ip["THREAD_NUMBER"];
  const int type = ip["TYPE"];
  const int folds = ip["NR_FOLD"];
  const int scaleInfo = ip["SCALE_INFO"];
  // Either flag asks for the selection, so CROSS_VALIDATION 1 with PARAM_SELECTION 0 is enough.
  // CROSS_VALIDATION_INTERNAL must be 1 as well, which is its default. Folds come through this
  // line too: one whose parameters carry 0 there trains directly, without a selection nested
  // inside.
  const bool select = ip["CROSS_VALIDATION"] + ip["PARAM_SELECTION"] > 0 && ip["CROSS_VALIDATION_INTERNAL"] == 1;
  const double weight = dp["CATEGORY_WEIGHT"];
  SVM::parameters prm;
  prm.kernel_type = ip["KERNEL_TYPE"];
  prm.poly_degree = ip["POLY_DEGREE"];
  // TYPE counts from 1 and svm_type from 0: TYPE 2, regression, becomes 1.
  prm.svm_type = type - 1;
  prm.shrink = ip["SHRINK"];
  prm.svm_c = dp["SVM_C"];
  prm.regression_eps = dp["REGRESSION_EPS"];
  prm.rbf_gamma = dp["RBF_GAMMA"];
  prm.coef_lin = dp["COEF_LIN"];
  prm.coef_const = dp["COEF_CONST"];
  prm.error_tol = dp["ERROR_TOL"];
  prm.category_weight = weight;
  // A kernel or solver number that is not finite leaves no model (an empty
  // MODEL2, a NaN in MODEL1) where the training reads it: refused there like
  // a value outside its range, as the newer training does. The regression
  // tube only for regression, RBF_GAMMA only for the RBF kernel, the
  // coefficients only for the polynomial and sigmoid kernels; the tolerance
  // always. An infinite SVM_C is a hard margin and trains.
  const auto refuseNonFinite = [&](const char* name, double v, bool read) {
    if (read && !std::isfinite(v)) kibParametersThrow(std::isnan(v) ? "[nan]" : v > 0 ? "[inf]" : "[-inf]", name);
  };
  refuseNonFinite("REGRESSION_EPS", prm.regression_eps, type == 2);
  refuseNonFinite("RBF_GAMMA", prm.rbf_gamma, prm.kernel_type == 2);
  refuseNonFinite("COEF_LIN", prm.coef_lin, prm.kernel_type == 1 || prm.kernel_type == 3);
  refuseNonFinite("COEF_CONST", prm.coef_const, prm.kernel_type == 1 || prm.kernel_type == 3);
  refuseNonFinite("ERROR_TOL", prm.error_tol, true);

  const std::size_t n = m_data->getColumnCount();
  // Index of the first attribute column: ID and label come before it, and for TYPE 3 also the
  // query id.
  const std::size_t l = type == 3 ? 3 : 2;
  if (n <= l) return;  // no attribute column: nothing to learn from, nothing is written
  // MODEL2 has two leading columns and then one for each attribute. With 5 data columns and TYPE 3
  // that is 5 - 3 + 2 = 4.
  if (m_model2->getColumnCount() != n - l + 2)
    KIB_RAISE(ERR_KIB_CLASSIFY_MODELFILE2_WRONG_FORMAT, "TAB", legacyTrainTableName(m_model2), "APPEND",
              "the data type part of this table should be the same as the input data table");
  // Only text against non-text is compared, so an integer attribute may meet a double column in
  // MODEL2.
  for (std::size_t k = l; k < n; ++k)
    if (legacyTrainIsText(m_data->getColumn(k)) != legacyTrainIsText(m_model2->getColumn(k - l + 2)))
      KIB_RAISE(ERR_KIB_CLASSIFY_MODELFILE2_WRONG_FORMAT, "TAB", legacyTrainTableName(m_model2), "APPEND",
                "the data type part of this table should be the same as the input data table");

  // Categorical attributes: CATEGORY_COL integer columns and text columns.
  std::vector<std::int32_t> positions;
  for (int v : categoryColumns) {
    // The values are zero-based column positions in DATA. Those pointing at the ID, label or query
    // id, or past the last column, are skipped silently; a double column inside the range is an
    // error.
    if (v < static_cast<int>(l) || v >= static_cast<int>(n)) continue;
    const ColumnBase* c = m_data->getColumn(static_cast<std::size_t>(v));
    if (c->getValueType() != KoltTypes::TYPE_INT && !legacyTrainIsText(c))
      KIB_RAISE(ERR_KIB_PREPROCESS_PARAM_CATEGORY, "COL_NUM", std::string(c->getName().data(), c->getName().size()));
    positions.push_back(v);
  }
  for (std::size_t k = l; k < n; ++k)
    if (legacyTrainIsText(m_data->getColumn(k))) positions.push_back(static_cast<std::int32_t>(k));
  // A text column that is also named in CATEGORY_COL is in the list twice at this point. Sorting
  // makes duplicates adjacent for unique(), and the ascending order is relied on when the columns
  // are removed from the copy.
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  // Without MODEL3, text attributes have already failed the comparison with MODEL2, whose pattern
  // then admits no text. What this check catches is an integer column named in CATEGORY_COL.
  if (!positions.empty() && m_model3 == nullptr)
    KIB_RAISE(ERR_KIB_CLASSIFY_MODELFILE3_WRONG_FORMAT, "APPEND",
              "need a model table to store your category information");
  // the one-hot entries carry the weight: an infinite one makes every kernel
  // value between rows of other categories infinite or NaN
  refuseNonFinite("CATEGORY_WEIGHT", weight, !positions.empty());

  // A working copy: categorical columns out, their one-hot blocks appended.
  kibRequireTableCopy(sub.get(), *m_data, "the training data's copy");
  OwnedTable work;
  work.adopt(m_data->clone());
  SVM::LegacyCategories cats;
  cats.weight = weight;
  if (!positions.empty()) {
    OwnedTable categories;
    categories.adopt(InternalTable::create("category"));
    // The ID column fills position 0, which puts the categorical columns at 1 to m, the range
    // passed to fetchColsInfo and transform.
    categories->addColumn(work->getColumn(0));
    for (auto p : positions) categories->addColumn(work->getColumn(static_cast<std::size_t>(p)));
    const int m = static_cast<int>(positions.size());
    ContColsHandle handle(sub.get());
    handle.fetchColsInfo(1, m + 1, categories.get());
    Attri2IntRep* rep = transform(1, m + 1, threads, &handle, sub.get(), categories.get(), 0);
    std::vector<ColumnBase*> blocks;
    try {
      for (int a = 0; a < m; ++a) {
        _Attri2IntBase* coder = (*rep)[static_cast<std::size_t>(a)];
        const unsigned width = coder->getNumDistinct();
        const ColumnBase* col = categories->getColumn(static_cast<std::size_t>(a + 1));
        std::map<std::string, std::uint32_t> map;
        // Start of this attribute's block within the shared list. With widths 3 and 2 the second
        // attribute starts at 3, and its code 1 lands in blocks[4].
        const std::size_t first = blocks.size();
        for (unsigned b = 0; b < width; ++b) {
          ColumnBase* c = ColumnBase::create("binary", KoltTypes::TypeDefinition(KoltTypes::TYPE_DOUBLE));
          c->resize(rows);
          for (std::uint64_t r = 0; r < rows; ++r) c->set(r, 0.0);
          blocks.push_back(c);
        }
        for (std::uint64_t r = 0; r < rows; ++r) {
          const unsigned code = coder->get(static_cast<unsigned>(r));
          // A code outside the block leaves the row all zero for this attribute and adds no entry
          // to the map.
          if (code >= width) continue;
          // Before scaling, two rows of different categories differ by the weight in two columns.
          // With the default 0.707 their squared distance is 2 * 0.707 * 0.707, about 1.
          blocks[first + code]->set(r, weight);
          map.emplace(SVM::categoryText(col, r), code);
        }
        // maps, widths and positions run in parallel, one entry per categorical attribute;
        // positions keeps the column's place in DATA, not in the copy.
        cats.maps.push_back(std::move(map));
        cats.widths.push_back(width);
        cats.positions.push_back(positions[static_cast<std::size_t>(a)]);
      }
    } catch (...) {
      // No table holds the new columns yet, so they must be released here by hand along with the
      // coder before the exception goes on.
      destroyAttri2IntRep(rep, sub.get());
      for (ColumnBase* c : blocks) c->release();
      throw;
    }
    destroyAttri2IntRep(rep, sub.get());
    // Removal runs from the highest position down, because taking out a column shifts those behind
    // it: with positions 2 and 4, removing 2 first would move the other to 3. Six columns with
    // these two replaced by blocks of widths 3 and 2 end as 4 + 5 = 9.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) work->removeColumn(static_cast<std::size_t>(*it));
    for (ColumnBase* c : blocks) work->addColumnNoAddRef(c);
  }

  const auto madeReader = kibAllocating("TYPE", "In SVM training for regression",
                                        [&] { return qtk::make_smart<SVM::CdataReadandScale>(sub.get(), sub.get()); });
  SVM::CdataReadandScale& reader = *madeReader;
  // The trainer exists before the rows are read and the selection and the
  // evaluation run: a call without memory for it fails here, whatever they
  // would need.
  const auto madeTrainer = kibAllocating("TYPE", "In SVM training execution",
                                         [&] { return qtk::make_smart<SVM::SVMTrain>(sub.get(), sub.get()); });
  SVM::SVMTrain& trainer = *madeTrainer;
  trainer.legacy = true;
  {
    // every row's label and its vector of features (its capacity grown to
    // twice the features at most, and the block's header), then the
    // trainer's matrix of them outside the allocators: asked for before
    // they are read
    const long double features = static_cast<long double>(work->getColumnCount() - l);
    // Computed in long double so that the product cannot wrap around: 1,000,000 rows of 10
    // features ask for 1,000,000 * (72 + 240) = 312,000,000 bytes.
    kibRequireMemory(sub.get(), static_cast<long double>(rows) * (72.0L + 24.0L * features),
                     "the training data of " + std::to_string(rows) + " rows (" +
                         std::to_string(work->getColumnCount()) + " columns)");
  }
  reader.readData(work.get(), rows, 0);
  // Emptied before the scaling step, which writes its block into MODEL1; emptying it later would
  // lose that block. With SCALE_INFO 0 writeNoScaling still gets the table.
  m_model1->resize(0);
  if (scaleInfo == 1)
    reader.scale_Normalize(0, m_model1);
  else if (scaleInfo == 2)
    reader.scale_Range(-1, 1, 0, m_model1);
  else
    SVM::CdataReadandScale::writeNoScaling(m_model1);

  TableList outputs{m_model1, m_model2};
  if (m_model3) outputs.push_back(m_model3);
  // Working copies of the templates the folds train into.
  std::vector<OwnedTable> templates;
  // Holds plain pointers to tables owned by templates, in the order MODEL1, MODEL2, MODEL3 that
  // newParameterSelection indexes by. templates must outlive every use of this list.
  TableList foldModels;
  for (InternalTable* t : outputs) {
    templates.emplace_back();
    templates.back().adopt(t->clone());
    // The clone of MODEL1 was taken after the scaling step and is emptied here so that folds start
    // with tables that have the columns but no rows.
    templates.back()->resize(0);
    foldModels.push_back(templates.back().get());
  }
  // A copy, since the tuned values are written into it and the caller's PARAMETERS must stay
  // unchanged.
  OwnedTable params;
  params.adopt(m_parameters->clone());
  OwnedTable predictParams;
  predictParams.adopt(legacyTrainNewTable("PARAMS", {{"name", KoltTypes::TYPE_STRING},
                                                     {"param_int", KoltTypes::TYPE_INT},
                                                     {"param_double", KoltTypes::TYPE_DOUBLE},
                                                     {"param_string", KoltTypes::TYPE_STRING}}));
  predictParams->resize(1);
  predictParams->getColumn(0)->set(0, std::string_view("THREAD_NUMBER"));
  // Fold predictions use 8 threads regardless of the THREAD_NUMBER given for training.
  predictParams->getColumn(1)->set(0, 8);
  if (select && (prm.kernel_type >= 0 && prm.kernel_type <= 3)) {
    KibParameters<qtk::string> sp(m_parameters);
    sp.registerParameter("PARAM_SELECTION_MEASURE", qtk::string("ACCURACY"));
    const std::string measure(sp["PARAM_SELECTION_MEASURE"].data(), sp["PARAM_SELECTION_MEASURE"].size());
    KibParameters<int> seedReader(m_parameters);
    seedReader.registerParameter("EVALUATION_SEED", 0, new btChecker<int>(0, true));
    const bool auc = prm.svm_type == SVM::SVM_CLASSIFICATION && measure == "AUC";
    OwnedTable results;
    results.adopt(
        auc ? legacyTrainNewTable("RESULT", {{"ID", KoltTypes::TYPE_INT},
                                             {"Result", KoltTypes::TYPE_DOUBLE},
                                             {"Probability", KoltTypes::TYPE_DOUBLE}})
            : legacyTrainNewTable("RESULT", {{"ID", KoltTypes::TYPE_INT}, {"Result", KoltTypes::TYPE_DOUBLE}}));
    const MetricPtr metric = legacyTrainMetricFor(prm.svm_type, measure, true);
    CandidateLists lists;
    std::vector<std::string> names{"SVM_C"};
    lists.emplace_back();
    // Ten values in steps of factor 4, from 2^-5 = 0.03125 to 2^13 = 8192.
    for (int e = -5; e <= 13; e += 2) lists.back().push_back(std::ldexp(1.0, e));
    if (prm.kernel_type == SVM::KERNEL_RBF) {
      names.push_back("RBF_GAMMA");
      lists.emplace_back();
      // Again ten values, from 0.1 * 2^-15, about 0.00000305, to 0.1 * 2^3 = 0.8. Together with
      // SVM_C this spans 10 * 10 pairs.
      for (int e = -15; e <= 3; e += 2) lists.back().push_back(0.1 * std::ldexp(1.0, e));
    }
    // The optional lets the object be constructed inside the guarded call and still live for the
    // rest of this block.
    std::optional<newParameterSelection> made;
    kibAllocating([&] { made.emplace(); },
                  [] {
                    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "",
                              std::string("Parameter selection initialization failed. Check trace for details."));
                  });
    newParameterSelection& selection = *made;
    // Splits the caller's table, not the expanded copy: the folds look up CATEGORY_COL by the
    // original positions and code the categories themselves.
    selection.split(m_data, static_cast<std::uint32_t>(folds),
                    static_cast<std::uint32_t>(seedReader["EVALUATION_SEED"]), static_cast<std::uint32_t>(threads));
    std::vector<double> best;
    selection.runParameterSelection(params.get(), foldModels, predictParams.get(), TableList{results.get()}, metric,
                                    static_cast<std::uint32_t>(threads), lists, best, names);
    // best follows the order of names: SVM_C first, then RBF_GAMMA for the RBF kernel only. Where
    // an entry is absent, the value from PARAMETERS stays in force.
    if (!best.empty()) prm.svm_c = best[0];
    if (best.size() > 1) prm.rbf_gamma = best[1];
    if (m_selection != nullptr && m_selection->getColumnCount() >= 3) {
      legacyTrainPutRow(m_selection, 0, 0, "SVM_C", legacyTrainGeneralText(prm.svm_c));
      if (best.size() > 1) legacyTrainPutRow(m_selection, 1, 1, "RBF_GAMMA", legacyTrainGeneralText(prm.rbf_gamma));
    }
  }

  if (m_evaluation) {
    KibParameters<int> seedReader(m_parameters);
    seedReader.registerParameter("EVALUATION_SEED", 0, new btChecker<int>(0, true));
    OwnedTable results;
    results.adopt(legacyTrainNewTable("RESULT", {{"ID", KoltTypes::TYPE_INT}, {"Result", KoltTypes::TYPE_DOUBLE}}));
    newParameterSelection cv;
    cv.split(m_data, static_cast<std::uint32_t>(folds), static_cast<std::uint32_t>(seedReader["EVALUATION_SEED"]), 1);
    // Puts the values now in prm into the copied parameters, so the evaluation scores the same
    // settings that the final training uses.
    parameterSelection::updateParameterTable(params.get(), {prm.svm_c, prm.rbf_gamma}, {"SVM_C", "RBF_GAMMA"});
    const MetricPtr metric = legacyTrainMetricFor(prm.svm_type, "ACCURACY", false);
    const double score = cv.execute(params.get(), foldModels, predictParams.get(), TableList{results.get()}, metric, 0);
    if (m_statistics != nullptr && m_statistics->getColumnCount() >= 3) {
      if (prm.svm_type == SVM::SVM_CLASSIFICATION) {
        CountMatrix matrix;
        double f1 = 0;
        std::vector<std::string> classes;
        // Goes through executeCM separately from the score above, to obtain the confusion matrix,
        // F1 and the class names.
        cv.executeCM(params.get(), foldModels, predictParams.get(), TableList{results.get()},
                     std::make_shared<confusionMatrixClassify>(1, 1), 1.0, matrix, f1, classes);
        std::string json;
        ModelEvaluationUtility::confusionMatrix2JSON(matrix, classes, json);
        legacyTrainPutRow(m_statistics, 0, 0, ModelEvaluationUtility::ACCURACY, legacyTrainGeneralText(score));
        legacyTrainPutRow(m_statistics, 1, 1, ModelEvaluationUtility::F1_SCORE, legacyTrainGeneralText(f1));
        // The JSON is cut into pieces of at most 5000 characters, numbered from row 2. A text of
        // 12000 gives rows 2, 3 and 4 with 5000, 5000 and 2000; exactly 5000 gives one row, an
        // empty text none.
        for (std::size_t p = 0; p * 5000 < json.size(); ++p)
          legacyTrainPutRow(m_statistics, 2 + p, static_cast<std::int32_t>(2 + p),
                            ModelEvaluationUtility::CONFUSIONMATRIX, json.substr(p * 5000, 5000));
      } else if (prm.svm_type == SVM::SVM_REGRESSION) {
        // The metric is 1 / mean squared error.
        legacyTrainPutRow(m_statistics, 0, 0, "MSE", legacyTrainGeneralText(1.0 / score));
      } else {
        legacyTrainPutRow(m_statistics, 0, 0, ModelEvaluationUtility::ACCURACY, legacyTrainGeneralText(score));
      }
    }
  }

  // the trainer's matrix of the rows (the matrix library's own block)
  kibRequireMemory(sub.get(),
                   8.0L * static_cast<long double>(rows) * static_cast<long double>(work->getColumnCount() - l),
                   "the training matrix of " + std::to_string(rows) + " rows of " +
                       std::to_string(work->getColumnCount() - l) + " features");
  // Must come after the scaling and before train(), which takes the rows from reader.doc.
  SVM::rowsToMatrix(reader.doc);
  trainer.train(reader.doc, prm);
  SVM::model& md = trainer.model;
  // Both lists are emptied before the model is written, so none of their entries reach the tables
  // of a ranking model.
  if (prm.svm_type == SVM::SVM_RANKING) {
    md.labels.clear();
    md.sv_number.clear();
  }
  // The original table and l are passed along with cats, because the model was trained on expanded
  // columns while MODEL2 keeps the column layout of DATA.
  SVM::writeModeltoTable(md, m_model1, m_model2, m_model3, m_data, l, cats);
}

namespace {

// PSME's SVMTRAIN: with seven or more tables the older trainer with
// evaluation on (ACCURACY, F1_SCORE and the confusion matrix rows); with six
// the newer trainer, which writes the model into OUTPUT and has no use for
// the evaluation and selected-parameter tables (they stay empty).
void runSvmForPsme(const PsmeCall& call) {
  // The first additional table decides: without it there is no MODEL2 for the older driver to
  // write to.
  if (call.specified[0] == nullptr) {
    KIBSVMTrainDriverPop(*call.allocator, call.data, call.parameters, call.output).execute();
    return;
  }
  KIBSVMTrainPop(call.data, call.parameters, call.output, call.specified[0], call.specified[1], call.evaluation,
                 call.selected, true)
      .execute();
}

// The registration is a side effect of initialising this constant when the module is loaded.
// Nothing here reads it, but removing it would leave SVMTRAIN unregistered.
const bool kSvmPsmeRegistered = registerPsmeTrainer("SVMTRAIN", &runSvmForPsme);

}  // namespace

}  // namespace ZFN_KIB
