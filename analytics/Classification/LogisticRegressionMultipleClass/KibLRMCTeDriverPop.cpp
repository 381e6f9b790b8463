#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegressionMultipleClass/KibLRMCTeDriverPop.h"

#include <Diagnose/Profiler.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <string_view>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <KoltUtils/BitVector.h>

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
#include "services/kibRunItems.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

constexpr const char* kCoefficientTable = "CoefficientTable";
constexpr std::uint64_t kScoreBlock = 4096;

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

// The model as coefficient rows plus, for positional models, the data
// column of each synthetic feature name.
struct ModelRows {
  std::vector<MultiClassCoefficient> rows;
  std::map<std::string, std::size_t> positions;  // positional names -> data column
};

std::string positionalName(std::size_t column) { return "#" + std::to_string(column); }

ModelRows coefficientTableRows(const InternalTable* model, std::size_t dataColumns) {
  ModelRows out;
  const ColumnBase* names = model->getColumn(0);
  const ColumnBase* labels = model->getColumn(1);
  const ColumnBase* weights = model->getColumn(2);
  const bool integerNames = !KoltTypes::isTextCode(names->getValueType());
  std::set<std::pair<std::string, std::string>> seen;
  std::set<std::int64_t> ids;
  bool intercept = false;
  for (std::uint64_t r = 0; r < model->size64(); ++r) {
    if (names->isNull(r) || labels->isNull(r) || weights->isNull(r)) lrmcDimension(kCoefficientTable);
    double w = 0;
    weights->get(r, w);
    if (!std::isfinite(w))
      KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "the model holds a coefficient that is not a finite number");
    const std::string label = lrmcCellText(labels, r);
    std::string name;
    if (integerNames) {
      std::int32_t id = 0;
      names->get(r, id);
      if (id < 1 || static_cast<std::size_t>(id) > dataColumns) lrmcDimension(kCoefficientTable);
      ids.insert(id);
      if (id == 1) {
        name = TRUE_INTERCEPT;
      } else {
        name = positionalName(static_cast<std::size_t>(id) - 1);
        out.positions[name] = static_cast<std::size_t>(id) - 1;
      }
    } else {
      name = lrmcCellText(names, r);
    }
    if (isInterceptName(name)) intercept = true;
    if (!seen.emplace(name, label).second) lrmcDimension(kCoefficientTable);
    out.rows.push_back({std::move(name), label, w});
  }
  if (!intercept) lrmcDimension(kCoefficientTable);
  if (integerNames && ids.size() != dataColumns) lrmcDimension(kCoefficientTable);
  return out;
}

ModelRows positionalPmmlRows(const std::string& text, const std::string& modelName, std::size_t dataColumns) {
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
  ModelRows out;
  const std::size_t features = dataColumns - 1;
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
  ModelRows model;
  bool integerLabels = false;
  const std::size_t modelColumns = m_model->getColumnCount();
  if (modelColumns == 2) {
    verifier.setRegExp("IS");
    verifier.verify(m_model);
    std::string text;
    readFromITab(m_model, text);
    model.rows = readMultiClassPmml(text, modelName);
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
      if (!byName) model = positionalPmmlRows(text, modelName, dataColumns);
    }
    for (const auto& r : model.rows)
      if (!std::isfinite(r.weight))
        KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "the model holds a coefficient that is not a finite number");
  } else if (modelColumns == 3 || modelColumns == 5) {
    verifier.setRegExp(modelColumns == 3 ? "[IS][IS]d" : "[IS][IS][d][d][d]");
    verifier.verify(m_model);
    integerLabels = !KoltTypes::isTextCode(m_model->getColumn(1)->getValueType());
    model = coefficientTableRows(m_model, dataColumns);
  } else {
    KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG",
              std::string("incorrect coeffcient table, the column number should be 3 or 5"));
  }

  const MultiClassScorer scorer(model.rows);
  const auto& features = scorer.features();
  const std::size_t F = features.size(), K = scorer.labels().size();
  {
    // The score matrix's columns (the features and the constant), the
    // model's distinct coefficient names (the intercept's two names as one)
    // and the classes.
    std::set<std::string> names;
    for (const auto& r : model.rows) names.insert(isInterceptName(r.name) ? std::string(TRUE_INTERCEPT) : r.name);
    KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3)
        << "Information: KIBLRMCTeDriverPop::execute() ... (m_P, attribute_dim, m_K)"
        << "(" << F + 1 << "," << names.size() << "," << K << ")";
  }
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

  const Utility::DataTableAdaptView view(m_data);
  const std::uint64_t N = m_data->size64();
  // Per row the predicted class and its probability; with VERBOSE_OUTPUT
  // every class's probability instead.
  std::vector<std::uint32_t> predicted(N);
  std::vector<double> top(verbose ? 0 : N), probabilities(verbose ? N * K : 0);
  const auto blocks = static_cast<std::uint32_t>((N + kScoreBlock - 1) / kScoreBlock);
  const auto jobs = static_cast<std::uint32_t>(std::max(1, threads));
  // The scoring's temporaries.
  KIBSubAllocator scoring("FuncLRMC");
  kibRunItems(KibJobTexts{"multi-class logistic regression scoring", "multi-class logistic regression scoring", ""},
              jobs, blocks, scoring, [&](std::uint32_t b) {
                const std::uint64_t r0 = static_cast<std::uint64_t>(b) * kScoreBlock;
                const std::uint64_t rows = std::min<std::uint64_t>(kScoreBlock, N - r0);
                // The block's values feature after feature.
                std::vector<double> x(rows * F), work;
                std::map<std::size_t, std::vector<std::string>> texts;  // categorical columns of the block
                for (std::size_t j = 0; j < F; ++j) {
                  const FeatureSource& s = sources[j];
                  double* column = x.data() + j * rows;
                  if (!s.categorical) {
                    KoltUtils::BitVector nulls;
                    if (view.getColumnValueType(s.column) == KoltTypes::TYPE_INT ||
                        !view.getNative(s.column, r0, rows, column, sizeof(double), nulls)) {
                      for (std::uint64_t r = 0; r < rows; ++r) view.get(s.column, r0 + r, column[r]);
                    }
                    continue;
                  }
                  auto [it, fresh] = texts.try_emplace(s.column);
                  if (fresh) {
                    it->second.resize(rows);
                    const int type = view.getColumnValueType(s.column);
                    for (std::uint64_t r = 0; r < rows; ++r) {
                      if (KoltTypes::isTextCode(type)) {
                        qtk::string v;
                        view.get(s.column, r0 + r, v);
                        it->second[r].assign(v.data(), v.size());
                      } else if (type == KoltTypes::TYPE_INT) {
                        std::int32_t v = 0;
                        view.get(s.column, r0 + r, v);
                        it->second[r] = std::to_string(v);
                      } else {
                        double v = 0;
                        view.get(s.column, r0 + r, v);
                        it->second[r] = std::to_string(static_cast<long long>(v));
                      }
                    }
                  }
                  for (std::uint64_t r = 0; r < rows; ++r) column[r] = it->second[r] == s.level ? 1.0 : 0.0;
                }
                scorer.scoreColumns(x.data(), rows, work, predicted.data() + r0, verbose ? nullptr : top.data() + r0,
                                    verbose ? probabilities.data() + r0 * K : nullptr);
              });

  const std::uint64_t R = verbose ? N * K : N;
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
  std::vector<std::int32_t> ids(N);
  const ColumnBase* idIn = m_data->getColumn(0);
  KoltUtils::BitVector idNulls;
  if (!idIn->getNative(0, N, ids.data(), sizeof(std::int32_t), idNulls))
    for (std::uint64_t i = 0; i < N; ++i) idIn->get(i, ids[i]);
  m_result->resize(0);
  m_result->resize(R);
  // The result in columns, block by block (blocks start at multiples of 64
  // rows, so jobs write disjoint parts of the columns).
  const std::uint64_t per = verbose ? K : 1;
  const auto writeBlocks = static_cast<std::uint32_t>((N + kScoreBlock - 1) / kScoreBlock);
  std::vector<std::uint32_t> codes(integerResult ? 0 : R);
  std::vector<char> failed(writeBlocks, 0);
  kibRunItems(KibJobTexts{"multi-class logistic regression result", "multi-class logistic regression result", ""}, jobs,
              writeBlocks, m_allocator, [&](std::uint32_t b) {
                const std::uint64_t i0 = static_cast<std::uint64_t>(b) * kScoreBlock;
                const std::uint64_t i1 = std::min<std::uint64_t>(N, i0 + kScoreBlock);
                const std::uint64_t o0 = i0 * per, o1 = i1 * per;
                std::vector<std::int32_t> idBlock(o1 - o0), labelBlock(integerResult ? o1 - o0 : 0);
                for (std::uint64_t i = i0; i < i1; ++i)
                  for (std::uint64_t k = 0; k < per; ++k) {
                    const std::uint64_t o = i * per + k - o0;
                    const std::uint32_t c = verbose ? static_cast<std::uint32_t>(k) : predicted[i];
                    idBlock[o] = ids[i];
                    if (integerResult)
                      labelBlock[o] = labelInts[c];
                    else
                      codes[o0 + o] = c;
                  }
                const double* prob = verbose ? probabilities.data() + o0 : top.data() + o0;
                bool ok = idOut->setNative(o0, o1, idBlock.data(), sizeof(std::int32_t)) &&
                          probOut->setNative(o0, o1, prob, sizeof(double));
                if (integerResult) ok = ok && labelOut->setNative(o0, o1, labelBlock.data(), sizeof(std::int32_t));
                failed[b] = ok ? 0 : 1;
              });
  bool ok = std::find(failed.begin(), failed.end(), 1) == failed.end();
  if (ok && !integerResult) ok = labelOut->setTexts(0, R, codes.data(), labelTexts.data(), labelTexts.size());
  if (!ok) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("the result table could not be written"));
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "Information: KIBLRMCTeDriverPop::execute() end";
}

}  // namespace ZFN_KIB
