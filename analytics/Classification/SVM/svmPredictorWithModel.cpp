/*
 * Turns a data table into scores with a kept SVM model. The prediction lines the data's columns up
 * by name in a private scoring table, imputes there, expands that table into one dense row-major
 * feature block for SVMPredict::Predict, and then writes IDs, values and probabilities to the
 * result table. Column positions in the scoring table and block offsets in the feature rows have
 * to follow the model's layout throughout. The driver near the end loads the model from its table
 * before it predicts; the factories serve the registration macro.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/SVM/svmPredictorWithModel.h"

#include <cmath>
#include <sstream>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/smartptr_handle.h>

#include "Classification/SVM/dataReadandScale.h"
#include "Classification/SVM/kibSVMPredict.h"
#include "Classification/SVM/svmModel.h"
#include "StateEnabledFunctions/MVHCommon.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace SVM {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using OwnedTable = qtk::smartptr_handle<InternalTable>;

namespace {

std::string scoringNameOf(const qtk::string& s) { return std::string(s.data(), s.size()); }

// Default stream formatting keeps six significant digits: 3.0 becomes 3 and 0.12345678 becomes
// 0.123457.
std::string scoringNumberText(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

void SVMPredictorWithModel::predict(KIBTableList& dataTables, InternalTable* params, const KIBTableList& resultTables) {
  // The cast gives null for another kind of model and for a null pointer alike, so one check
  // covers both.
  const auto* model = dynamic_cast<const SVMModel*>(m_model.get());
  if (model == nullptr) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "the kept model is not an SVM model");
  if (dataTables.empty() || resultTables.empty() || dataTables[0] == nullptr || resultTables[0] == nullptr)
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "SVM prediction needs a data and a result table");
  InternalTable* data = dataTables[0];
  InternalTable* result = resultTables[0];
  if (result->getColumnCount() < 2)
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "the SVM result table needs an ID and a SCORE column");
  if (data->getColumnCount() < 1) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "the SVM data table needs an ID column");
  const SVM::model& md = model->scorer.model;
  KIB_TRACE(TRACE_KIB_SVM, 3) << "Model Info: hasProbInfo: " << model->is_prob
                              << ", categoricalAttrNum: " << model->categorical_attr_number
                              << ", scale_info: " << model->scale_info << ", svm_type: " << model->svm_type
                              << ", category_weight: " << model->category_weight
                              << ", attributeNumber: " << model->converted_attributes_number;
  const bool ranking = model->svm_type == SVM_RANKING;
  const std::size_t n = data->getColumnCount();
  // Exclusive end of the columns that find may look at. A ranking model's last column is the query
  // id and must not match an attribute name.
  const std::size_t lastAttr = ranking ? n - 1 : n;
  if (ranking && n < 2) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "a ranking model needs a query id column last");
  // Starts at column 1, so the ID column cannot serve as an attribute. With duplicate names the
  // leftmost column wins.
  const auto find = [&](const std::string& name) -> ColumnBase* {
    for (std::size_t c = 1; c < lastAttr; ++c)
      if (scoringNameOf(data->getColumn(c)->getName()) == name) return data->getColumn(c);
    return nullptr;
  };
  // The scoring table: private copies, so imputation never touches DATA.
  OwnedTable scoring;
  scoring.adopt(InternalTable::create("scoringTBL"));
  const auto add = [&](const ColumnBase* c) {
    ColumnBase* copy = c->clone();
    scoring->addColumnNoAddRef(copy);
  };
  // An attribute the data lacks scores as 0.0 (continuous) or as a category
  // no map holds, so its one-hot block stays all zeros.
  const std::uint64_t rows = data->getColumn(0)->size64();
  const auto addAbsent = [&](const std::string& name, int type, const auto& value) {
    ColumnBase* c = ColumnBase::create(name, KoltTypes::TypeDefinition(type, 0));
    scoring->addColumnNoAddRef(c);
    c->resize(rows);
    for (std::uint64_t i = 0; i < rows; ++i) c->set(i, value);
  };
  // The order of these adds is fixed: the ID at 0, continuous attribute j at 1 + j, categorical
  // attribute k at 1 + R + k, and a query id last. The feature loops below address columns by
  // these positions and no longer by name.
  add(data->getColumn(0));
  for (const auto& name : model->continuous_feature) {
    if (const ColumnBase* c = find(name))
      add(c);
    else
      addAbsent(name, KoltTypes::TYPE_DOUBLE, 0.0);
  }
  for (const auto& name : model->category_feature) {
    if (const ColumnBase* c = find(name))
      add(c);
    else
      addAbsent(name, KoltTypes::TYPE_STRING, std::string("__KIB__NOT_EXIST_CATEGORY"));
  }
  if (ranking) add(data->getColumn(n - 1));
  // Imputation runs once all columns are in place and before the null check, so that check sees
  // just the nulls imputation leaves behind.
  if (!model->impute_model_text.empty())
    MVHCommon::imputeMissingValueWithModel(scoring.get(), qtk::string(model->impute_model_text),
                                           static_cast<int>(impl_kib::readNumThreads(params, 1.0)), m_allocator);
  // Read after imputation from the scoring table, where the IDs and features also come from, so
  // all three agree. With no rows the result table stays as it was passed in.
  const std::uint64_t N = scoring->getColumn(0)->size64();
  if (N == 0) return;
  impl_kib::checkNulls(scoring.get(), scoringNameOf(data->getName()));

  const std::uint32_t threads =
      impl_kib::readThreadCount(params, impl_kib::ThreadRatioRule::Ceil, 1, "THREAD_NUMBER", 1);
  KibParameters<int> ip(params);
  ip.registerParameter("VERBOSE_OUTPUT", 0, new rangeChecker<int>(0, 1, true, true));
  const int verbose = ip["VERBOSE_OUTPUT"];
  const std::size_t resultCols = result->getColumnCount();
  KIB_TRACE(TRACE_KIB_SVM, 3) << "Column number for result table: " << resultCols;
  // With three result columns, VERBOSE_OUTPUT 1 gives every class its own row and probability,
  // while 0 gives the predicted class's probability if the model has the information. Two columns
  // with 0 give the value alone.
  PROBTYPE kind = PROB_NONE;
  if (verbose == 1) {
    if (model->is_prob == 0) KIB_RAISE(ERR_KIB_CLASSIFY_NO_PROBINFO);
    if (resultCols == 2) KIB_RAISE(ERR_KIB_CLASSIFY_NO_PROBCOL);
    if (resultCols == 3) kind = PROB_ALL;
  } else if (resultCols == 3 && model->is_prob == 1) {
    kind = PROB_PREDICTED;
  }
  // Without fitted sigmoids there is nothing to couple, so the request falls back to plain values.
  // The label check after it covers the md.labels[c] reads for c below class_number in the result
  // loop.
  if (kind != PROB_NONE && md.probA.empty()) kind = PROB_NONE;
  if (kind != PROB_NONE && md.labels.size() < static_cast<std::size_t>(md.class_number))
    KIB_RAISE(ERR_KIB_CLASSIFY_NO_PROBINFO);
  KIB_TRACE(TRACE_KIB_SVM, 3) << "isVerbose: " << verbose;

  // Feature rows: the scaled continuous attributes, then the one-hot blocks.
  const auto R = static_cast<std::size_t>(model->continuous_attr_number);
  const auto D = static_cast<std::size_t>(model->converted_attributes_number);
  // the feature rows, their scores and their probabilities, and each
  // scoring job's scratch, in the predictor's allocator
  using Values = std::vector<double, qtk::stl_allocator<double>>;
  const std::size_t P = SVMPredict::probabilityWidth(md, kind);
  // Each row needs D features, one score and P probabilities as doubles. N = 1000, D = 20 and P =
  // 3 ask for 8 * 1000 * 24 = 192000 bytes, plus one scratch per job.
  kibRequireMemory(m_allocator,
                   8.0L * static_cast<long double>(N) * static_cast<long double>(D + 1 + P) +
                       static_cast<long double>(SVMPredict::jobCount(N, threads)) * SVMPredict::Scratch::bytes(md),
                   "Data reader");
  // The zero fill is relied on: the one-hot loop writes just the matching cell of a block and
  // leaves the rest untouched.
  Values features =
      kibAllocating("VAL", "Data reader", [&] { return Values(N * D, 0.0, qtk::stl_allocator<double>(m_allocator)); });
  Values values =
      kibAllocating("VAL", "Data reader", [&] { return Values(N, 0.0, qtk::stl_allocator<double>(m_allocator)); });
  Values probabilities =
      kibAllocating("VAL", "Data reader", [&] { return Values(N * P, 0.0, qtk::stl_allocator<double>(m_allocator)); });
  const auto at = [&](std::uint64_t i, std::size_t j) -> double& { return features[i * D + j]; };
  if (model->scale_info == 2) {
    std::ostringstream range;
    range << "Scale Range: ";
    for (std::size_t j = 0; j < R; ++j)
      range << "{i: " << j << " | "
            << "max: " << model->maximums[j] << " | "
            << "min: " << model->minimums[j] << "} ";
    KIB_TRACE(TRACE_KIB_SVM, 3) << range.str();
  }
  for (std::size_t j = 0; j < R; ++j) {
    const ColumnBase* col = scoring->getColumn(1 + j);
    for (std::uint64_t i = 0; i < N; ++i) {
      double x = 0;
      col->get(i, x);
      if (model->scale_info == 1) {
        // A zero deviation would divide by zero, so such an attribute passes through unscaled.
        if (model->deviations[j] != 0) x = (x - model->means[j]) / model->deviations[j];
      } else if (model->scale_info == 2) {
        // Maps the training range onto -1 to 1 and clamps what lies outside: with min 10 and max
        // 20, 15 gives 0 and 25 gives 1. A range narrower than 1e-6 skips the division, and a
        // value inside it stays as it is.
        const double mx = model->maximums[j], mn = model->minimums[j];
        if (x > mx)
          x = 1;
        else if (x < mn)
          x = -1;
        else if (std::fabs(mx - mn) >= 1e-6)
          x = (x - mn) / (mx - mn) * 2 - 1;
      }
      at(i, j) = x;
    }
  }
  // Start of the current one-hot block. With R = 2 and category counts 3 and 4, the blocks start
  // at 2 and 5.
  std::size_t offset = R;
  for (std::size_t k = 0; k < model->category_maps.size(); ++k) {
    const ColumnBase* col = scoring->getColumn(1 + R + k);
    for (std::uint64_t i = 0; i < N; ++i) {
      const auto it = model->category_maps[k].find(categoryText(col, i));
      // A category the map lacks writes nothing, and the bound against D keeps the write inside
      // row i.
      if (it != model->category_maps[k].end() && offset + it->second < D)
        at(i, offset + it->second) = model->category_weight;
    }
    offset += model->category_counts[k];
  }
  SVMPredict::Predict(features.data(), N, D, md, kind, threads, values.data(), probabilities.data(), m_allocator);

  // Result rows.
  const ColumnBase* ids = scoring->getColumn(0);
  ColumnBase* idOut = result->getColumn(0);
  ColumnBase* valueOut = result->getColumn(1);
  const bool textValue = valueOut->getValueType() == KoltTypes::TYPE_STRING;
  // The code is cut to int32 before the search through the label texts. A code without a text
  // raises, so no row is written with an empty label.
  const auto labelText = [&](double v) -> std::string {
    const auto code = static_cast<std::int32_t>(v);
    for (const auto& [text, c] : md.literal_labels)
      if (c == code) return text;
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG",
              "the SVM model has no label text for the class code " + scoringNumberText(v));
  };
  // Label texts take priority over the column type. Without them a text column gets the number as
  // text and another column gets the double itself.
  const auto putValue = [&](std::uint64_t r, double v) {
    if (!md.literal_labels.empty())
      valueOut->set(r, labelText(v));
    else if (textValue)
      valueOut->set(r, scoringNumberText(v));
    else
      valueOut->set(r, v);
  };
  // A text output column accepts an ID of either type through categoryText. Otherwise the ID is
  // passed on in its own form, as a string or as a 64-bit integer.
  const auto putId = [&](std::uint64_t r, std::uint64_t from) {
    if (idOut->getValueType() == KoltTypes::TYPE_STRING) {
      idOut->set(r, categoryText(ids, from));
    } else if (ids->getValueType() == KoltTypes::TYPE_STRING) {
      std::string s;
      ids->get(from, s);
      idOut->set(r, s);
    } else {
      std::int64_t v = 0;
      ids->get(from, v);
      idOut->set(r, v);
    }
  };
  const std::uint64_t first = 0;
  if (kind == PROB_ALL) {
    // One output row per input row and class: with k = 3, class 1 of input row 2 lands in row 2 *
    // 3 + 1 = 7. The value column names the class of that row here, not the predicted one.
    const auto k = static_cast<std::uint64_t>(md.class_number);
    result->resize(first + N * k);
    for (std::uint64_t i = 0; i < N; ++i)
      for (std::uint64_t c = 0; c < k; ++c) {
        const std::uint64_t r = first + i * k + c;
        putId(r, i);
        putValue(r, md.labels[c]);
        result->getColumn(2)->set(r, probabilities[i * P + c]);
      }
    return;
  }
  result->resize(first + N);
  for (std::uint64_t i = 0; i < N; ++i) {
    putId(first + i, i);
    putValue(first + i, values[i]);
    if (kind != PROB_PREDICTED) continue;
    // Probabilities follow the order of md.labels, so the predicted label is searched for its
    // position. For the other model types the condition holds at once and entry 0 is written.
    for (std::size_t c = 0; c < md.labels.size(); ++c)
      if (md.labels[c] == values[i] || md.param.svm_type != SVM_CLASSIFICATION) {
        result->getColumn(2)->set(first + i, probabilities[i * P + c]);
        break;
      }
  }
}

namespace {

// The allocator goes in twice, for make_smart to place the object and as the constructor's own
// argument.
qtk::smart_ptr<PredictionModel> makeSvmModel(qtk::allocator& a, bool) { return qtk::make_smart<SVMModel>(a, a); }

qtk::smart_ptr<PredictorWithModel> makeSvmPredictor(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m, bool) {
  return qtk::make_smart<SVMPredictorWithModel>(a, a, m);
}

}  // namespace

}  // namespace SVM

// Matches each table against its column type pattern before anything is allocated, then builds,
// loads and runs the predictor. The result pattern asks for two columns and lets further d columns
// follow, which fits the column counts predict tests.
void KIBSVMPredictDriverPop::execute() {
  TableVerifier verifier("[ISd]+");
  verifier.setRegExp("[IS]S*[dIS]+");
  verifier.verify(m_data);
  verifier.setRegExp("[SI]S");
  verifier.verify(m_model);
  verifier.setRegExp("[IS][dIS]d*");
  verifier.verify(m_result);
  verifier.setRegExp("SIdS");
  verifier.verify(m_parameters);
  // Declared before the model and the predictor, so it is destroyed after both; their memory comes
  // from it.
  KIBSubAllocator sub("KIB_SVM_Prediction");
  const qtk::smart_ptr<PredictionModel> model =
      kibAllocating("VAL", "SVM Model.", [&] { return qtk::make_smart<SVM::SVMModel>(sub.get(), sub.get()); });
  // Has to come before predict, which reads the model's contents.
  model->process(KIBTableList{m_model}, m_parameters);
  const auto predictor = kibAllocating("VAL", "SVM predictor.", [&] {
    return qtk::make_smart<SVM::SVMPredictorWithModel>(sub.get(), sub.get(), model);
  });
  // A named list, because predict takes its data tables by non-const reference and a temporary
  // would not bind.
  KIBTableList data{m_data};
  predictor->predict(data, m_parameters, KIBTableList{m_result});
}

}  // namespace ZFN_KIB

KIB_REGISTER_STATE_ALGORITHM(1, ZFN_KIB::SVM::makeSvmModel, ZFN_KIB::SVM::makeSvmPredictor);
