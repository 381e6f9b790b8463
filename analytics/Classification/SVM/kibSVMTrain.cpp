#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/SVM/kibSVMTrain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>

#include <json/value.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/allocator.h>
#include <qtk/smartptr_handle.h>

#include "Classification/SVM/CrossValidation/SVMParameterSearch.h"
#include "Classification/SVM/dataReadandScale.h"
#include "Classification/SVM/svmTrain.h"
#include "DataPreProcessing/MissingValues/MissingValueHandler.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "Utilities/Kits/TableProcess.h"
#include "Utilities/CrossValidation/CVCore.h"
#include "services/DataTableView.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using OwnedTable = qtk::smartptr_handle<InternalTable>;

namespace {

std::string svmName(const qtk::string& s) { return std::string(s.data(), s.size()); }

bool svmHasRow(const InternalTable* params, std::string_view name) {
  std::string s;
  for (std::uint64_t r = 0; r < params->size64(); ++r)
    if (params->getColumn(0)->get(r, s) && s == name) return true;
  return false;
}

ColumnBase* svmIntColumn(std::string_view name, std::uint64_t rows, std::int32_t value, bool sequence) {
  ColumnBase* c = ColumnBase::create(name, KoltTypes::TypeDefinition(KoltTypes::TYPE_INT));
  c->resize(rows);
  for (std::uint64_t r = 0; r < rows; ++r) c->set(r, sequence ? static_cast<std::int32_t>(r) : value);
  return c;
}

// The chosen candidate's values, as the search wrote them (integers: TYPE,
// SHRINK, KERNEL_TYPE; the rest doubles, POLY_DEGREE among them).
void applyChosen(const InternalTable* params, KIBSVMTrainDriverPop::Settings& s, double& gamma) {
  KibParameters<int> ip(params);
  KibParameters<double> dp(params);
  ip.registerParameter("KERNEL_TYPE", s.kernelType);
  ip.registerParameter("SHRINK", s.shrink);
  dp.registerParameter("SVM_C", s.svmC);
  dp.registerParameter("NU", s.nu);
  dp.registerParameter("REGRESSION_EPS", s.regressionEps);
  dp.registerParameter("POLY_DEGREE", static_cast<double>(s.polyDegree));
  dp.registerParameter("RBF_GAMMA", gamma);
  dp.registerParameter("COEF_LIN", s.coefLin);
  dp.registerParameter("COEF_CONST", s.coefConst);
  dp.registerParameter("ERROR_TOL", s.errorTol);
  s.kernelType = ip["KERNEL_TYPE"];
  s.shrink = ip["SHRINK"];
  if (s.type != 4) s.svmC = dp["SVM_C"];
  s.nu = dp["NU"];
  s.regressionEps = dp["REGRESSION_EPS"];
  s.polyDegree = static_cast<int>(dp["POLY_DEGREE"]);
  gamma = dp["RBF_GAMMA"];
  s.coefLin = dp["COEF_LIN"];
  s.coefConst = dp["COEF_CONST"];
  s.errorTol = dp["ERROR_TOL"];
}

}  // namespace

KIBSVMTrainDriverPop::Settings KIBSVMTrainDriverPop::readParameter(const InternalTable* params) {
  Settings s;
  KibParameters<int> ip(params);
  KibParameters<double> dp(params);
  const auto flag = [] { return new rangeChecker<int>(0, 1, true, true); };
  ip.registerParameter("HAS_ID", 1, flag());
  ip.registerParameter("HANDLE_MISSING", 1, flag());
  ip.registerParameter("TYPE", new rangeChecker<int>(1, 4, true, true));
  ip.registerParameter("KERNEL_TYPE", 2, new rangeChecker<int>(0, 3, true, true));
  ip.registerParameter("POLY_DEGREE", 3, new btChecker<int>(1, true));
  ip.registerParameter("SHRINK", 1, flag());
  ip.registerParameter("SCALE_INFO", 1, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("SCALE_LABEL", 1, flag());
  ip.registerParameter("PROBABILITY", 0, flag());
  ip.registerParameter("CROSS_VALIDATION", 0, flag());
  ip.registerParameter("PARAM_SELECTION", 0, flag());
  ip.registerParameter("NR_FOLD", 3, new btChecker<int>(2, true));
  ip.registerParameter("CROSS_VALIDATION_INTERNAL", 1, flag());
  // Numbers of the kernel and the solver that are not finite turn the whole
  // model into NaN where the training reads them: refused there (after the
  // data's categorical columns are known), like values outside their ranges.
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const auto above = [&](bool inclusive) { return new rangeChecker<double>(0, kInfinity, inclusive, false); };
  dp.registerParameter("COEF_LIN", 0.0);
  dp.registerParameter("COEF_CONST", 0.0);
  // (an infinite SVM_C is the hard margin: no multiplier is bounded, as in the other forms)
  dp.registerParameter("SVM_C", 100.0, new btChecker<double>(0, false));
  dp.registerParameter("NU", 0.5, new rangeChecker<double>(0, 1, false, false));
  dp.registerParameter("REGRESSION_EPS", 0.1, new btChecker<double>(0, false));
  dp.registerParameter("ERROR_TOL", 0.001, above(false));
  dp.registerParameter("CATEGORY_WEIGHT", 0.707, new btChecker<double>(0, true));
  s.hasId = ip["HAS_ID"];
  s.handleMissing = ip["HANDLE_MISSING"];
  s.type = ip["TYPE"];
  s.kernelType = ip["KERNEL_TYPE"];
  s.polyDegree = ip["POLY_DEGREE"];
  s.shrink = ip["SHRINK"];
  s.scaleInfo = ip["SCALE_INFO"];
  s.scaleLabel = ip["SCALE_LABEL"];
  s.probability = ip["PROBABILITY"];
  s.coefLin = dp["COEF_LIN"];
  s.coefConst = dp["COEF_CONST"];
  s.svmC = dp["SVM_C"];
  s.nu = dp["NU"];
  s.regressionEps = dp["REGRESSION_EPS"];
  s.errorTol = dp["ERROR_TOL"];
  s.categoryWeight = dp["CATEGORY_WEIGHT"];
  // CV_METRIC is read and has no effect: the search ranks by EVALUATION_METRIC.
  KibParameters<qtk::string> sp(params);
  sp.registerParameter("CV_METRIC", qtk::string(s.type == 2 || s.type == 3 ? "RMSE" : "ACCURACY"));
  static_cast<void>(sp["CV_METRIC"]);
  s.threads = impl_kib::readThreadCount(params, impl_kib::ThreadRatioRule::Ceil, 1, "THREAD_NUMBER", 1);
  if (s.probability == 1 && (s.type == 2 || s.type == 4))
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", std::to_string(s.type), "PARA", "TYPE", "APPEND",
              "Probability is not supported for SVM_Regression and One Class currently");
  return s;
}

// The regression tube is read for regression only, the coefficients by the
// polynomial and sigmoid kernels (a kernel list of the search may hold
// them), the category weight with a categorical column: a value there that
// is not finite leaves a model of NaN and is refused; elsewhere it is taken.
void KIBSVMTrainDriverPop::refuseNonFiniteWhereRead(const InternalTable* params, const Settings& s, bool categorical) {
  const bool kernelList = svmHasRow(params, "KERNEL_TYPE_VALUES");
  const bool coefficients = s.kernelType == 1 || s.kernelType == 3 || kernelList;
  const auto refuse = [](const char* name, double v, bool read) {
    if (read && !std::isfinite(v)) kibParametersThrow(std::isnan(v) ? "[nan]" : v > 0 ? "[inf]" : "[-inf]", name);
  };
  refuse("COEF_LIN", s.coefLin, coefficients);
  refuse("COEF_CONST", s.coefConst, coefficients);
  refuse("REGRESSION_EPS", s.regressionEps, s.type == 2);
  refuse("CATEGORY_WEIGHT", s.categoryWeight, categorical);
}

// RBF_GAMMA with the given default (checked > 0 and finite when given: an
// infinite one gives every kernel value 0 and a model of NaN).
double KIBSVMTrainDriverPop::readGamma(const InternalTable* params, double defaultValue) {
  KibParameters<double> dp(params);
  dp.registerParameter("RBF_GAMMA", defaultValue,
                       new rangeChecker<double>(0, std::numeric_limits<double>::infinity(), false, false));
  return dp["RBF_GAMMA"];
}

void KIBSVMTrainDriverPop::handleDependentVariable(InternalTable* work, InternalTable* params, int hasId) {
  const std::size_t m = work->getColumnCount();
  const std::string last = svmName(work->getColumn(m - 1)->getName());
  KibParameters<qtk::string> sp(params);
  sp.registerParameter("DEPENDENT_VARIABLE", qtk::string(last));
  const std::string name = svmName(sp["DEPENDENT_VARIABLE"]);
  std::size_t p = m - 1;
  if (name != last) {
    p = InternalTable::npos;
    for (std::size_t c = 0; c < m && p == InternalTable::npos; ++c)
      if (svmName(work->getColumn(c)->getName()) == name) p = c;
    if (p == InternalTable::npos) KIB_RAISE(ERR_KIB_COMM_COL_NOT_FOUND, "COL", name);
  }
  if (p == 0 && hasId == 1)
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "DEPENDENT_VARIABLE cannot be set to the ID column.");
  if (p == m - 1) return;
  ColumnBase* moved = work->getColumn(p);
  moved->addReference();
  work->removeColumn(p);
  work->addColumnNoAddRef(moved);
  // CATEGORY_COL positions count the caller's columns (without a generated
  // ID column); the moved column's caller position is p - (1 - hasId).
  const auto callerPos = static_cast<std::int32_t>(p) - (hasId == 1 ? 0 : 1);
  std::string s;
  for (std::uint64_t r = 0; r < params->size64(); ++r) {
    if (!params->getColumn(0)->get(r, s) || s != "CATEGORY_COL") continue;
    std::int32_t v = 0;
    if (!params->getColumn(1)->get(r, v)) continue;
    if (v == callerPos)
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "DEPENDENT_VARIABLE cannot be set to CATEGORY VARIABLE.");
    if (v > callerPos) params->getColumn(1)->set(r, v - 1);
  }
}

std::vector<bool> KIBSVMTrainDriverPop::categoricalFlags(const InternalTable* work, const InternalTable* params,
                                                         const Settings& s) const {
  const std::size_t m = work->getColumnCount();
  const std::size_t w = s.type == 3 ? 2 : 1;
  const std::size_t features = m - 1 - w;
  std::vector<bool> flags(features, false);
  KibParameters<qtk::string> sp(params);
  std::vector<qtk::string> listed;
  if (sp.registerParameterVec("CATEGORICAL_VARIABLE")) listed = sp.getParameterVec("CATEGORICAL_VARIABLE");
  if (!listed.empty()) {
    std::set<std::string> names;
    for (const auto& v : listed) names.insert(svmName(v));
    for (std::size_t p = 1; p <= features; ++p)
      if (work->getColumn(p)->getValueType() == KoltTypes::TYPE_INT &&
          names.count(svmName(work->getColumn(p)->getName())))
        flags[p - 1] = true;
  } else {
    KibParameters<int> ip(params);
    std::vector<int> columns;
    if (ip.registerParameterVec("CATEGORY_COL")) columns = ip.getParameterVec("CATEGORY_COL");
    for (int v : columns) {
      if (v < 0) continue;
      const std::size_t p = static_cast<std::size_t>(v) + (s.hasId == 0 ? 1 : 0);
      if (p >= 1 && p <= features) flags[p - 1] = true;
    }
  }
  for (std::size_t p = 1; p <= features; ++p)
    if (work->getColumn(p)->getValueType() == KoltTypes::TYPE_STRING) flags[p - 1] = true;
  return flags;
}

void KIBSVMTrainDriverPop::writeModelRows(const std::string& text) {
  const std::size_t pieces = (text.size() + 4999) / 5000;
  m_model->resize(pieces);
  const bool textIndex = m_model->getColumn(0)->getValueType() == KoltTypes::TYPE_STRING;
  for (std::size_t j = 0; j < pieces; ++j) {
    if (textIndex)
      m_model->getColumn(0)->set(j, std::to_string(j));
    else
      m_model->getColumn(0)->set(j, static_cast<std::int32_t>(j));
    m_model->getColumn(1)->set(j, std::string_view(text).substr(j * 5000, 5000));
  }
}

void KIBSVMTrainDriverPop::writeStatistics(const std::vector<std::string>& names, const std::vector<double>& objectives,
                                           const std::vector<std::int64_t>& iterations, int type) {
  if (m_statistics == nullptr || m_statistics->getColumnCount() < 2) return;
  const auto put = [&](const char* name, const std::string& text, double number) {
    const std::uint64_t r = m_statistics->size64();
    m_statistics->resize(r + 1);
    m_statistics->getColumn(0)->set(r, std::string_view(name));
    ColumnBase* value = m_statistics->getColumn(1);
    if (value->getValueType() == KoltTypes::TYPE_STRING)
      value->set(r, text);
    else
      value->set(r, number);
  };
  std::ostringstream obj, iter;
  if (type == 1) {
    for (std::size_t p = 0; p < names.size(); ++p) {
      obj << (p ? "," : "") << '"' << names[p] << "\":" << objectives[p];
      iter << (p ? "," : "") << '"' << names[p] << "\":" << iterations[p];
    }
    put("obj", obj.str(), 0);
    put("iter", iter.str(), 0);
    return;
  }
  const double o = objectives.empty() ? 0 : objectives[0];
  const std::int64_t it = iterations.empty() ? 0 : iterations[0];
  obj << o;
  iter << it;
  put("obj", obj.str(), o);
  put("iter", iter.str(), static_cast<double>(it));
}

void KIBSVMTrainDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_SVM, 3) << "Information: KIBSVMTrainDriverPop::execute() begin......";
  // one value that is not finite makes the whole model NaN: refused, naming
  // its column and row
  TableVerifier("[IdS]+").refuseNonFinite().verify(m_data);
  TableVerifier verifier("[SI][S]");
  verifier.verify(m_model);
  verifier.setRegExp("SIdS");
  verifier.verify(m_parameters);
  // no rows to learn from: nothing is trained and nothing is written
  if (m_data->getColumnCount() == 0 || m_data->getColumn(0)->size64() == 0) return;

  // Working copies: the caller's tables come back as passed. The data's
  // copy is held while the model is trained: asked for first.
  kibRequireTableCopy(m_allocator, *m_data, "the training data's copy");
  OwnedTable work;
  work.adopt(m_data->clone());
  OwnedTable params;
  params.adopt(m_parameters->clone());
  const std::uint64_t n = work->size64();
  // HAS_ID and the dependent column come first; the other settings are read
  // on the prepared tables.
  int hasId = 1;
  {
    KibParameters<int> ip(params.get());
    ip.registerParameter("HAS_ID", 1, new rangeChecker<int>(0, 1, true, true));
    hasId = ip["HAS_ID"];
  }
  if (hasId == 0) {
    ColumnBase* id = svmIntColumn("ID", n, 0, true);
    work->insertColumn(0, id);
    id->release();
  }
  handleDependentVariable(work.get(), params.get(), hasId);
  Settings s = readParameter(params.get());

  Json::Value imputeDoc;
  if (s.handleMissing == 1) {
    MVH::MissingValueHandlerPtr handler =
        MVH::imputeMissings(work.get(), true, MVH::IMPUTE_NONE, static_cast<int>(work->getColumnCount()) - 1,
                            MVH::IMPUTE_NONE, params.get(), false, true, static_cast<int>(s.threads), m_allocator);
    if (handler) handler->writeModelToJson(imputeDoc);
  }
  // In every case NULL_VALUE_ELIMINATE may still clean the table (its
  // handler is not kept); what remains must hold no NULL.
  MVH::imputeMissings(work.get(), params.get(), m_allocator);
  if (work->size64() == 0)
    KIB_RAISE(ERR_KIB_MISSINGS_HANDLER_ERROR, "ERROR",
              "table " + svmName(m_data->getName()) +
                  " is empty after applying the imputation strategy! Try to use imputation types other than "
                  "'DELETE'.");
  impl_kib::checkNulls(work.get());

  if (s.type == 4) {
    s.svmC = 1.0;
    work->addColumnNoAddRef(svmIntColumn("label", work->size64(), 1, false));
  }
  const std::size_t m = work->getColumnCount();
  const std::int64_t F = static_cast<std::int64_t>(m) - 2;
  // no feature column (ranking: none besides the query id): nothing to
  // learn from, so nothing is trained and nothing is written
  if ((F <= 0 && s.type != 4) || (F == 1 && s.type == 3)) return;
  // a one-class model of no feature would measure every row by a kernel of
  // gamma 1 / 0: its values, and the model, would be no numbers
  if (F <= 0) KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "DATA needs at least one feature column");
  const std::vector<bool> flags = categoricalFlags(work.get(), params.get(), s);
  refuseNonFiniteWhereRead(params.get(), s, std::find(flags.begin(), flags.end(), true) != flags.end());
  s.gammaGiven = svmHasRow(params.get(), "RBF_GAMMA");
  // The search's RBF_GAMMA default counts the feature columns; the final fit's
  // (below) the converted attributes.
  const double searchGamma = readGamma(params.get(), 1.0 / static_cast<double>(F));
  if (s.gammaGiven) s.gamma = searchGamma;
  // No fold table: "loocv" is refused as an invalid method.
  const CV::SearchSettings search = CV::getParameters(params.get(), nullptr);
  SVM::SearchInput in;
  SVM::SearchPlanPtr plan;
  if (search.resamplingMethod != 0) {
    SVM::checkSearchMetric(s.type, search);
    in.allocator = &m_allocator;
    in.type = s.type;
    in.scaleInfo = s.scaleInfo;
    in.categoryWeight = s.categoryWeight;
    in.defaultGamma = searchGamma;
    if (s.gammaGiven) in.candidateGamma = s.gamma;
    in.kernelType = s.kernelType;
    in.polyDegree = s.polyDegree;
    in.coefLin = s.coefLin;
    in.coefConst = s.coefConst;
    in.svmC = s.svmC;
    in.nu = s.nu;
    in.regressionEps = s.regressionEps;
    in.errorTol = s.errorTol;
    in.shrink = s.shrink;
    plan = SVM::buildSvmSearchPlan(search, in, params.get());
  }

  const std::int32_t svmType = s.type - 1;
  // The rows are read once: the search's folds and the final training take
  // them from this reader.
  SVM::DataReadScale reader(m_allocator);
  std::vector<std::map<std::string, std::uint32_t>> valueMaps;
  std::map<std::string, std::int32_t> labelMap;
  Json::Value doc(Json::objectValue);
  {
    // every row's continuous values and category entries, its label, its
    // place and its class's list of rows: asked for before they are read
    long double perRow = 24.0L;
    std::size_t categories = 0;
    for (const bool categorical : flags) {
      if (categorical)
        ++categories;
      else
        perRow += 8.0L;
    }
    if (categories > 0) perRow += 12.0L * static_cast<long double>(categories) + 4.0L;
    kibRequireMemory(m_allocator, perRow * static_cast<long double>(work->size64()),
                     "the training data of " + std::to_string(work->size64()) + " rows (" +
                         std::to_string(flags.size()) + " columns)");
  }
  reader.loadFeatureData(work.get(), 1, flags, s.categoryWeight, valueMaps);
  reader.loadLabelData(work->getColumn(m - 1), svmType, labelMap);
  if (svmType == SVM::SVM_RANKING) reader.loadQueryId(work->getColumn(m - 2));
  const std::uint32_t D = reader.doc.featureCount();
  double gamma = s.gammaGiven ? s.gamma : 1.0 / D;

  if (plan && m_cvParameters != nullptr) {
    in.data = &reader.doc;
    if (SVM::runSvmParameterSearch(search, *plan, in, work.get(), params.get(), m_statistics, m_cvParameters, s.threads,
                                   m_progress))
      return;
    applyChosen(params.get(), s, gamma);
  }
  // The final training, after the search: its training data are loaded as a
  // fold's are, scaled over all rows (the scaling keys go into the model).
  KIB_TRACE(TRACE_KIB_SVM, 3) << "normal training starting...... ";
  KIB_TRACE(TRACE_KIB_SVM, 3) << "load train data starting...... ";
  reader.scaleFeatures(s.scaleInfo, doc);
  if (s.scaleInfo == 1 && svmType == SVM::SVM_REGRESSION && s.scaleLabel == 1) reader.scaleLabels(doc);
  KIB_TRACE(TRACE_KIB_SVM, 3) << "load train data finished...... ";

  doc["is_literal_label"] = labelMap.empty() ? 0 : 1;
  doc["is_prob"] = s.probability;
  for (const auto& [text, code] : labelMap) {
    doc["literal_label"].append(text);
    doc["transformed_integer_label"].append(code);
  }
  doc["scale_info"] = s.scaleInfo == 1 ? 1 : (s.scaleInfo == 2 ? 2 : 0);
  if (s.scaleInfo == 1 && svmType == SVM::SVM_REGRESSION) doc["scale_label"] = s.scaleLabel;

  SVM::parameters prm;
  prm.kernel_type = s.kernelType;
  prm.poly_degree = s.polyDegree;
  prm.rbf_gamma = gamma;
  prm.coef_lin = s.coefLin;
  prm.coef_const = s.coefConst;
  prm.svm_type = svmType;
  prm.svm_c = s.svmC;
  prm.nu = s.nu;
  prm.regression_eps = s.regressionEps;
  prm.shrink = s.shrink;
  prm.error_tol = s.errorTol;
  prm.probability = s.probability;
  prm.scale_label = s.scaleLabel;
  prm.category_weight = s.categoryWeight;
  const qtk::smart_ptr<SVM::SVMTrain> made = kibAllocating("VAL", "SVM training initialization failed", [&] {
    return qtk::make_smart<SVM::SVMTrain>(m_allocator, m_allocator);
  });
  SVM::SVMTrain& trainer = *made;
  for (const auto& [text, code] : labelMap) trainer.class_names.emplace_back(code, text);
  trainer.train(reader.doc, prm);
  const SVM::model& md = trainer.model;

  KIB_TRACE(TRACE_KIB_SVM, 3) << "begin to write model into table...... ";
  doc["svm_type"] = md.param.svm_type;
  doc["kernel_type"] = md.param.kernel_type;
  // (the model text holds numbers only: an infinite C, the hard margin, as the largest double,
  // which no bound on a multiplier reaches either)
  doc["C"] = std::isinf(md.param.svm_c) ? std::numeric_limits<double>::max() : md.param.svm_c;
  if (md.param.kernel_type == SVM::KERNEL_POLY) doc["poly_degree"] = md.param.poly_degree;
  if (md.param.kernel_type == SVM::KERNEL_POLY || md.param.kernel_type == SVM::KERNEL_SIGMOID) {
    doc["coef1"] = md.param.coef_lin;
    doc["coef2"] = md.param.coef_const;
  }
  if (md.param.kernel_type == SVM::KERNEL_RBF) doc["rbf_gamma"] = md.param.rbf_gamma;
  doc["class_number"] = md.class_number;
  for (double b : md.bias) doc["bias"].append(b);
  for (std::size_t p = 0; p < md.probA.size(); ++p) {
    doc["probA"].append(md.probA[p]);
    doc["probB"].append(md.probB[p]);
  }
  for (double v : md.labels) doc["labels"].append(v);
  for (std::int32_t v : md.sv_number) doc["sv_number"].append(static_cast<double>(v));
  const auto attrs = static_cast<unsigned>(F - (s.type == 3 ? 1 : 0));
  doc["attr_number"] = attrs;
  doc["categorical_attr_number"] = static_cast<unsigned>(valueMaps.size());
  doc["converted_attributes_number"] = D;
  for (const auto& name : reader.categoricalNames) doc["category_feature"].append(name);
  for (const auto& name : reader.continuousNames) doc["continuous_feature"].append(name);
  const std::size_t l = md.sv_indices.size();
  const std::uint32_t d = reader.doc.denseCols();
  Json::Value svs(Json::arrayValue);
  for (std::size_t r = 0; r < md.sv_coef.size(); ++r)
    for (std::size_t i = 0; i < l; ++i) {
      const auto row = static_cast<Eigen::Index>(trainer.row_positions[static_cast<std::size_t>(md.sv_indices[i])]);
      std::vector<double> x(D, 0.0);
      for (std::uint32_t c = 0; c < d; ++c) x[c] = reader.doc.data.rowDense(row, c);
      if (reader.doc.sparseCols() > 0)
        for (dense_sparse_matrix::DSMatrix::SparseRow::InnerIterator it(reader.doc.data.rowSparse, row); it; ++it)
          x[d + static_cast<std::size_t>(it.col())] = s.categoryWeight;
      Json::Value sv(Json::arrayValue);
      sv.append(md.sv_coef[r][i]);
      for (double v : x) sv.append(v);
      Json::Value entry(Json::objectValue);
      entry["sv"] = sv;
      svs.append(entry);
    }
  if (!svs.empty()) doc["svs"] = svs;
  std::size_t b = 0;
  for (std::size_t p = 1; p < flags.size() + 1; ++p) {
    if (!flags[p - 1]) continue;
    Json::Value conv(Json::objectValue);
    for (const auto& [value, ordinal] : valueMaps[b]) {
      conv["value"].append(value);
      conv["order"].append(ordinal + 1);
    }
    conv["weight"] = s.categoryWeight;
    conv["position"] = static_cast<int>(p);
    conv["count"] = static_cast<int>(valueMaps[b].size());
    doc["conversion"].append(conv);
    ++b;
  }
  if (!imputeDoc.isNull()) doc["CONTENT"] = ModelTextWriter::writeCompactJson(imputeDoc);
  writeModelRows(ModelTextWriter::writeCompactJson(doc));
  KIB_TRACE(TRACE_KIB_SVM, 3) << "write model finished...... ";
  writeStatistics(md.model_names, md.objectives, md.iterations, s.type);
  KIB_TRACE(TRACE_KIB_SVM, 3) << "Information: KIBSVMTrainDriverPop::execute() finished......";
}

}  // namespace ZFN_KIB
