#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegressionMultipleClass/KibLRMCTeDriverPop.h"

#include <Diagnose/Profiler.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <KoltUtils/BitVector.h>
#include <qtk/containers.h>

#include "Classification/LogisticRegressionMultipleClass/KIBMCLRTrainDriverPop.h"
#include "Utilities/Kits/Constants.h"
#include "Utilities/PMML/PmmlMultiClass.h"
#include "Utilities/PMML/PmmlReader.h"
#include "Utilities/PMML/PmmlRegressionParser.h"
#include "Utilities/PMML/XmlParser.h"
#include "services/DataTableView.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "Utilities/Matrix/BlasOpsEigen.h"
#include "Utilities/Matrix/HugePages.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

constexpr const char* kCoefficientTable = "CoefficientTable";
constexpr std::uint64_t kScoreBlock = 4096;
// Rows of a product job's tile.
constexpr std::uint64_t kScoreTile = 512;

std::string lrmcName(const qtk::basic_string<char>& s) { return std::string(s.data(), s.size()); }
std::string lrmcTableName(const InternalTable* t) { return lrmcName(t->getName()); }

[[noreturn]] void lrmcDimension(const std::string& table) { KIB_RAISE(ERR_KIB_CLASSIFY_DIM_DISAGREE, "TAB", table); }

bool lrmcHasRow(const InternalTable* params, std::string_view name) {
  std::string s;
  for (std::uint64_t r = 0; r < params->size64(); ++r)
    if (params->getColumn(0)->get(r, s) && s == name) return true;
  return false;
}

// The text of a key cell: a text cell, or the decimal text of an integer.
std::string lrmcCellText(const ColumnBase* col, std::uint64_t row) {
  if (KoltTypes::isTextCode(col->getValueType())) {
    std::string s;
    col->get(row, s);
    return s;
  }
  std::int32_t v = 0;
  col->get(row, v);
  return std::to_string(v);
}

bool isInterceptName(const std::string& n) { return n == TRUE_INTERCEPT || n == DUMMY_INTERCEPT; }

// Where a model feature takes its value from: a data column, read as a
// number or compared with a level.
struct FeatureSource {
  std::size_t column = 0;
  bool categorical = false;
  std::string level;
};

// The model as coefficient rows (in the driver's allocator) plus, for
// positional models, the data column of each synthetic feature name.
struct ModelRows {
  explicit ModelRows(qtk::allocator& allocator) : rows(allocator) {}
  qtk::vector<MultiClassCoefficient> rows;
  std::map<std::string, std::size_t> positions;  // positional names -> data column
  bool integerNames = false;                     // a coefficient table naming its features by position
  bool positionalPmml = false;                   // a PMML multi-class regression model read by position
  std::int64_t largestId = 0;                    // integer names: the largest
  // The classes in the order they first occur once the rows are sorted by
  // name (a stable sort), where the form fixes one; empty: byte order.
  std::vector<std::string> labelOrder;
};

// The labels of `labels` (one per row) in the order they first occur when
// the rows are sorted stably by `before`.
template <typename Before>
std::vector<std::string> firstLabelsInNameOrder(const std::vector<std::string>& labels, Before before) {
  std::vector<std::size_t> order(labels.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), before);
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const std::size_t i : order)
    if (seen.insert(labels[i]).second) out.push_back(labels[i]);
  return out;
}

std::string positionalName(std::size_t column) { return "#" + std::to_string(column); }

ModelRows coefficientTableRows(const InternalTable* model, std::size_t dataColumns, qtk::allocator& allocator) {
  ModelRows out(allocator);
  const ColumnBase* names = model->getColumn(0);
  const ColumnBase* labels = model->getColumn(1);
  const ColumnBase* weights = model->getColumn(2);
  const bool integerNames = !KoltTypes::isTextCode(names->getValueType());
  out.integerNames = integerNames;
  std::vector<std::string> rowLabels;
  std::vector<std::int32_t> rowIds;
  std::vector<std::string> rowNames;
  for (std::uint64_t r = 0; r < model->size64(); ++r) {
    if (names->isNull(r) || labels->isNull(r) || weights->isNull(r)) lrmcDimension(kCoefficientTable);
    double w = 0;
    weights->get(r, w);
    // every class's score of every row would be NaN: refused, naming its
    // cell, as the other model readers do
    if (!std::isfinite(w)) raiseNonFiniteCell(*model, 2, r, w);
    const std::string label = lrmcCellText(labels, r);
    std::string name;
    if (integerNames) {
      std::int32_t id = 0;
      names->get(r, id);
      rowIds.push_back(id);
      if (id < 1 || static_cast<std::size_t>(id) > dataColumns) lrmcDimension(kCoefficientTable);
      out.largestId = std::max<std::int64_t>(out.largestId, id);
      if (id == 1) {
        name = TRUE_INTERCEPT;
      } else {
        name = positionalName(static_cast<std::size_t>(id) - 1);
        out.positions[name] = static_cast<std::size_t>(id) - 1;
      }
    } else {
      name = lrmcCellText(names, r);
      rowNames.push_back(name);
    }
    // A repeated (name, class) row is no error: the scorer keeps its later value.
    rowLabels.push_back(label);
    out.rows.push_back({std::move(name), label, w});
  }
  // Class codes follow the table sorted by its name column (integers by
  // value, texts by bytes; equal names keep their rows' order).
  if (integerNames)
    out.labelOrder =
        firstLabelsInNameOrder(rowLabels, [&rowIds](std::size_t a, std::size_t b) { return rowIds[a] < rowIds[b]; });
  else
    out.labelOrder = firstLabelsInNameOrder(
        rowLabels, [&rowNames](std::size_t a, std::size_t b) { return rowNames[a] < rowNames[b]; });
  return out;
}

ModelRows positionalPmmlRows(const std::string& text, const std::string& modelName, std::size_t dataColumns,
                             qtk::allocator& allocator) {
  std::vector<double> v;
  std::map<int, std::string> classes;
  {
    PmmlCommon common(0);
    PmmlStartState start(0, common, new PmmlMultiClassRegressionModelState(0, v, classes));
    KoltBase::XmlParser parser(-1);
    if (parser.parseXml(text, &start) != 0) KIB_RAISE(ERR_KIB_COMM_PMML_ERR, "REASON", modelName);
  }
  const std::size_t K = classes.size();
  if (K < 2 || v.size() % (K - 1) != 0 || v.size() / (K - 1) != dataColumns) lrmcDimension(modelName);
  ModelRows out(allocator);
  out.positionalPmml = true;
  const std::size_t features = dataColumns - 1;
  for (std::size_t k = 0; k < K; ++k) out.labelOrder.push_back(classes.at(static_cast<int>(k)));
  for (std::size_t k = 0; k < K; ++k) {
    const std::string& label = classes.at(static_cast<int>(k));
    const double intercept = k + 1 < K ? v[features * (K - 1) + k] : 0.0;
    out.rows.push_back({TRUE_INTERCEPT, label, intercept});
    for (std::size_t j = 0; j < features; ++j) {
      const std::string name = positionalName(j + 1);
      out.positions[name] = j + 1;
      out.rows.push_back({name, label, k + 1 < K ? v[k + j * (K - 1)] : 0.0});
    }
  }
  return out;
}

}  // namespace

void KibLRMCTeDriverPop::execute() {
  Diagnose::ProfilerSection profile("Profiling ZFN_KIB Logistic Regression Multiple Class Testing function");
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "Information: KIBLRMCTeDriverPop::execute() begin";
  if (m_data == nullptr || m_params == nullptr || m_model == nullptr || m_result == nullptr)
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("a table of the call is missing"));
  TableVerifier verifier("[I][ISd]+");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("[I][IS][d]");
  verifier.verify(m_result);
  for (const InternalTable* t : {m_data, m_params, m_model})
    if (t->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", lrmcTableName(t));
  impl_kib::checkNulls(m_data);

  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  std::int32_t threads = 1;
  if (lrmcHasRow(m_params, "THREAD_RATIO")) {
    dp.registerParameter("THREAD_RATIO", 0.0);
    threads = mclr::threadCount(true, dp["THREAD_RATIO"], 1, std::max(1, getSysNumsCore()));
  } else {
    ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
    threads = ip["THREAD_NUMBER"];
  }
  ip.registerParameter("VERBOSE_OUTPUT", 0, new rangeChecker<int>(0, 1, true, true));
  const bool verbose = ip["VERBOSE_OUTPUT"] == 1;

  const std::size_t dataColumns = m_data->getColumnCount();
  const std::string modelName = lrmcTableName(m_model);
  ModelRows model(m_allocator);
  bool integerLabels = false;
  const std::size_t modelColumns = m_model->getColumnCount();
  if (modelColumns == 2) {
    verifier.setRegExp("IS");
    verifier.verify(m_model);
    std::string text;
    readFromITab(m_model, text);
    {
      std::vector<MultiClassCoefficient> read = readMultiClassPmml(text, modelName);
      model.rows.assign(std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    }
    if (text.find(LABEL_DELIMIT) == std::string::npos) {
      // Our softmax documents name their predictors after the training
      // columns; a document naming anything else is read by position.
      std::set<std::string> columns;
      for (std::size_t c = 1; c < dataColumns; ++c) columns.insert(lrmcName(m_data->getColumn(c)->getName()));
      bool byName = true;
      for (const auto& r : model.rows) {
        if (isInterceptName(r.name)) continue;
        const std::size_t at = r.name.find(KEY_DELIMIT);
        byName = byName && columns.count(at == std::string::npos ? r.name : r.name.substr(0, at)) > 0;
      }
      if (!byName) model = positionalPmmlRows(text, modelName, dataColumns, m_allocator);
    }
    for (const auto& r : model.rows)
      if (!std::isfinite(r.weight))
        KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "the model holds a coefficient that is not a finite number");
  } else if (modelColumns == 3 || modelColumns == 5) {
    verifier.setRegExp(modelColumns == 3 ? "[IS][IS]d" : "[IS][IS][d][d][d]");
    verifier.verify(m_model);
    integerLabels = !KoltTypes::isTextCode(m_model->getColumn(1)->getValueType());
    model = coefficientTableRows(m_model, dataColumns, m_allocator);
  } else {
    KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG",
              std::string("incorrect coeffcient table, the column number should be 3 or 5"));
  }

  // Both intercept names name one position: the model is refused once its
  // dimensions are traced; its scorer is built without the second name.
  const auto named = [&](const char* n) {
    return std::any_of(model.rows.begin(), model.rows.end(), [&](const auto& r) { return r.name == n; });
  };
  const bool bothIntercepts = named(TRUE_INTERCEPT) && named(DUMMY_INTERCEPT);
  if (bothIntercepts)
    model.rows.erase(
        std::remove_if(model.rows.begin(), model.rows.end(), [](const auto& r) { return r.name == DUMMY_INTERCEPT; }),
        model.rows.end());
  std::size_t distinctNames = 0;  // as the model names them, the intercept's two names as two
  {
    std::set<std::string> names;
    for (const auto& r : model.rows) names.insert(r.name);
    distinctNames = names.size() + (bothIntercepts ? 1 : 0);
  }
  const MultiClassScorer scorer(model.rows.data(), model.rows.size(), m_allocator,
                                model.labelOrder.empty() ? nullptr : &model.labelOrder);
  const auto& features = scorer.features();
  const std::size_t F = features.size(), K = scorer.labels().size();
  // The data column of every feature: by position, or the first column of
  // that name after the ID.
  std::map<std::string, std::size_t> byName;
  for (std::size_t c = dataColumns; c-- > 1;) byName[lrmcName(m_data->getColumn(c)->getName())] = c;
  std::vector<FeatureSource> sources(F);
  for (std::size_t j = 0; j < F; ++j) {
    const auto& f = features[j];
    const auto pos = model.positions.find(f.variable);
    std::size_t column;
    if (pos != model.positions.end()) {
      column = pos->second;
    } else {
      const auto it = byName.find(f.variable);
      if (it == byName.end()) lrmcDimension(modelName);
      column = it->second;
    }
    if (!f.categorical && KoltTypes::isTextCode(m_data->getColumn(column)->getValueType()))
      KIB_RAISE(ERR_KIB_INVALID_COLUMN_TYPE, "VAL",
                lrmcName(m_data->getColumn(column)->getName()) + " is text but the model reads it as a number");
    sources[j] = {column, f.categorical, f.level};
  }
  if (!model.positionalPmml) {
    // The score matrix's columns P (the features and the constant), the
    // model's dimension D (distinct coefficient names, or the largest id)
    // and the classes; D must be P.
    const std::size_t P = model.integerNames ? dataColumns : F + 1;
    const std::size_t D = model.integerNames ? static_cast<std::size_t>(model.largestId) : distinctNames;
    KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3)
        << "Information: KIBLRMCTeDriverPop::execute() ... (m_P, attribute_dim, m_K)"
        << "(" << P << "," << D << "," << K << ")";
    if (D != P) lrmcDimension(kCoefficientTable);
  }

  const Utility::DataTableAdaptView view(m_data);
  const std::uint64_t N = m_data->size64();
  const std::uint64_t R = verbose ? N * K : N;
  // The scoring's temporaries.
  KIBSubAllocator scoring("FuncLRMC");
  ColumnBase* idOut = m_result->getColumn(0);
  ColumnBase* labelOut = m_result->getColumn(1);
  ColumnBase* probOut = m_result->getColumn(2);
  const bool integerResult = !KoltTypes::isTextCode(labelOut->getValueType());
  std::vector<std::int32_t> labelInts(K, 0);
  std::vector<std::string_view> labelTexts(K);
  for (std::size_t k = 0; k < K; ++k) {
    const std::string& l = scorer.labels()[k];
    labelTexts[k] = l;
    if (!integerResult) continue;
    const auto [end, ec] = std::from_chars(l.data(), l.data() + l.size(), labelInts[k]);
    if (ec != std::errc() || end != l.data() + l.size())
      KIB_RAISE(ERR_KIB_INVALID_COLUMN, "COL", lrmcName(labelOut->getName()) + " cannot hold the class label " + l);
  }
  (void)integerLabels;
  // The data columns read as class indicators, each once per tile.
  std::vector<std::size_t> textColumns;
  std::vector<std::size_t> textSlot(F, 0);
  for (std::size_t j = 0; j < F; ++j) {
    if (!sources[j].categorical) continue;
    const auto at = std::find(textColumns.begin(), textColumns.end(), sources[j].column);
    textSlot[j] = static_cast<std::size_t>(at - textColumns.begin());
    if (at == textColumns.end()) textColumns.push_back(sources[j].column);
  }

  // The scores S = X W of all rows, class after class (class c at S + c N),
  // from the product's row jobs: each job reads its rows' values a tile at
  // a time, feature after feature, and multiplies the tile with W; the
  // intercept is added with the probabilities.
  const std::uint64_t jobs = productJobCount(static_cast<std::uint64_t>(std::max(1, threads)), N);
  kibRequireMemory(scoring.get(),
                   8.0L * (static_cast<long double>(N) * static_cast<long double>(K) +
                           static_cast<long double>(jobs) * kScoreTile * static_cast<long double>(F)),
                   "the scores of " + std::to_string(N) + " rows");
  const auto release = [&scoring](double* p) { scoring.get().deallocate(p); };
  std::unique_ptr<double, decltype(release)> scores(
      static_cast<double*>(scoring.get().allocate(std::max<std::size_t>(1, N * K) * sizeof(double), 64)), release);
  double* const S = scores.get();
  adviseHugePages(S, N * K * sizeof(double));
  productRows(static_cast<std::uint64_t>(std::max(1, threads)), N, K, F + 1,
              [&](std::uint64_t begin, std::uint64_t end) {
                // the rows' values (the score matrix), a tile at a time
                qtk::vector<double> tile(kScoreTile * F, 0.0, m_allocator);
                // and the class-indicator columns' texts, in the driver's allocator
                const qtk::string blank{qtk::stl_allocator<char>(m_allocator)};
                qtk::vector<qtk::string> texts(textColumns.size() * kScoreTile, blank, m_allocator);
                KoltUtils::BitVector nulls;
                qtk::string text;
                for (std::uint64_t t0 = begin; t0 < end; t0 += kScoreTile) {
                  kibPollCancel();
                  const std::uint64_t rows = std::min<std::uint64_t>(kScoreTile, end - t0);
                  for (std::size_t c = 0; c < textColumns.size(); ++c) {
                    const std::size_t col = textColumns[c];
                    const int type = view.getColumnValueType(col);
                    qtk::string* columnTexts = texts.data() + c * kScoreTile;
                    for (std::uint64_t r = 0; r < rows; ++r) {
                      if (KoltTypes::isTextCode(type)) {
                        view.get(col, t0 + r, text);
                        columnTexts[r].assign(text.data(), text.size());
                      } else if (type == KoltTypes::TYPE_INT) {
                        std::int32_t v = 0;
                        view.get(col, t0 + r, v);
                        const std::string digits = std::to_string(v);
                        columnTexts[r].assign(digits.data(), digits.size());
                      } else {
                        double v = 0;
                        view.get(col, t0 + r, v);
                        const std::string digits = std::to_string(static_cast<long long>(v));
                        columnTexts[r].assign(digits.data(), digits.size());
                      }
                    }
                  }
                  for (std::size_t j = 0; j < F; ++j) {
                    const FeatureSource& s = sources[j];
                    double* column = tile.data() + j * kScoreTile;
                    if (s.categorical) {
                      const qtk::string* t = texts.data() + textSlot[j] * kScoreTile;
                      for (std::uint64_t r = 0; r < rows; ++r) column[r] = t[r] == s.level ? 1.0 : 0.0;
                    } else if (view.getColumnValueType(s.column) == KoltTypes::TYPE_INT ||
                               !view.getNative(s.column, t0, rows, column, sizeof(double), nulls)) {
                      for (std::uint64_t r = 0; r < rows; ++r) view.get(s.column, t0 + r, column[r]);
                    }
                  }
                  scorer.blockScores(tile.data(), kScoreTile, rows, S + t0, N);
                }
              });

  // The probabilities, the chosen classes and the result on the calling
  // thread, one block of rows at a time, in the driver's allocator.
  const std::uint64_t blockRows = std::min<std::uint64_t>(kScoreBlock, N), blockCells = blockRows * (verbose ? K : 1);
  kibRequireMemory(m_allocator,
                   static_cast<long double>(blockRows) * (4.0L + 4.0L + 8.0L) +
                       static_cast<long double>(blockCells) * (4.0L + 4.0L + 8.0L),
                   "the result rows of " + std::to_string(N) + " rows");
  qtk::vector<std::int32_t> ids(blockRows, 0, m_allocator), idBlock(blockCells, 0, m_allocator),
      labelBlock(integerResult ? blockCells : 0, 0, m_allocator);
  qtk::vector<std::uint32_t> predicted(blockRows, 0, m_allocator),
      codes(integerResult ? 0 : blockCells, 0, m_allocator);
  qtk::vector<double> sums(blockRows, 0.0, m_allocator), probabilities(blockCells, 0.0, m_allocator);
  const ColumnBase* idIn = m_data->getColumn(0);
  KoltUtils::BitVector idNulls;
  m_result->resize(0);
  m_result->resize(R);
  const std::uint64_t per = verbose ? K : 1;
  bool ok = true;
  for (std::uint64_t i0 = 0; ok && i0 < N; i0 += kScoreBlock) {
    kibPollCancel();
    const std::uint64_t rows = std::min<std::uint64_t>(kScoreBlock, N - i0);
    scorer.chooseClasses(S + i0, N, rows, sums.data(), predicted.data(), verbose ? nullptr : probabilities.data(),
                         verbose ? probabilities.data() : nullptr);
    if (!idIn->getNative(i0, i0 + rows, ids.data(), sizeof(std::int32_t), idNulls))
      for (std::uint64_t i = 0; i < rows; ++i) idIn->get(i0 + i, ids[i]);
    const std::uint64_t o0 = i0 * per, n = rows * per;
    if (verbose) {
      for (std::uint64_t i = 0; i < rows; ++i)
        for (std::size_t k = 0; k < K; ++k) {
          idBlock[i * K + k] = ids[i];
          if (integerResult)
            labelBlock[i * K + k] = labelInts[k];
          else
            codes[i * K + k] = static_cast<std::uint32_t>(k);
        }
    } else if (integerResult) {
      for (std::uint64_t i = 0; i < rows; ++i) labelBlock[i] = labelInts[predicted[i]];
    }
    const std::int32_t* idsOut = verbose ? idBlock.data() : ids.data();
    ok = idOut->setNative(o0, o0 + n, idsOut, sizeof(std::int32_t)) &&
         probOut->setNative(o0, o0 + n, probabilities.data(), sizeof(double));
    if (ok && integerResult) ok = labelOut->setNative(o0, o0 + n, labelBlock.data(), sizeof(std::int32_t));
    if (ok && !integerResult)
      ok = labelOut->setTexts(o0, n, verbose ? codes.data() : predicted.data(), labelTexts.data(), labelTexts.size());
  }
  if (!ok) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("the result table could not be written"));
}

}  // namespace ZFN_KIB
