#include "Classification/NaiveBayes/KIBNBCPredictDriverPop.h"

#include <cmath>
#include <limits>

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/NaiveBayes/NaiveBayesEngine.h"
#include "Classification/NaiveBayes/NaiveBayesModelText.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

using NbTable = KoltCommonObjects::InternalTable;

}  // namespace

bool naiveBayesNamesParameter(const NbTable* params, std::string_view name) {
  if (params == nullptr || params->getColumnCount() == 0) return false;
  const auto* c = params->getColumn(0);
  std::string text;
  for (std::uint64_t r = 0; r < c->size64(); ++r)
    if (c->get(r, text) && text == name) return true;
  return false;
}

namespace {

std::string nbNameOr(const NbTable* t, const char* fallback) {
  return t->getName().empty() ? std::string(fallback) : std::string(t->getName());
}

int nbIdTypeGroup(int code) { return KoltTypes::isFixedCode(code) ? KoltTypes::TYPE_FIXED8 : code; }

// The class names of the rows' class codes: by dictionary into a text
// column, cell by cell otherwise.
void writeClassColumn(KoltCommonObjects::ColumnBase& column, const NaiveBayesPrediction::Column<std::int32_t>& classes,
                      const std::vector<std::string>& names) {
  std::vector<std::string_view> dictionary(names.begin(), names.end());
  qtk::allocator& allocator = classes.get_allocator().get_allocator();
  kibRequireMemory(allocator, static_cast<long double>(classes.size()) * sizeof(std::uint32_t),
                   "the class codes of " + std::to_string(classes.size()) + " rows");
  const NaiveBayesPrediction::Column<std::uint32_t> codes(classes.begin(), classes.end(),
                                                          qtk::stl_allocator<std::uint32_t>(allocator));
  if (KoltTypes::isTextCode(column.getValueType()) &&
      column.setTexts(0, codes.size(), codes.data(), dictionary.data(), dictionary.size()))
    return;
  for (std::size_t r = 0; r < classes.size(); ++r) column.set(r, names[static_cast<std::size_t>(classes[r])]);
}

}  // namespace

std::int32_t naiveBayesThreads(const NbTable* parameters) {
  return static_cast<std::int32_t>(
      impl_kib::readThreadCount(parameters, impl_kib::ThreadRatioRule::Trunc, 1, "THREAD_NUMBER", 1));
}

void KIBNBCPredictDriverPop::verifyModelTbl() const {
  TableVerifier v("SIdS");
  v.verify(parameterTable);
  v.setRegExp("IS");
  v.verify(modelTable);
}

void KIBNBCPredictDriverPop::verifyTbl() {
  TableVerifier v("[ISF8_19_0][ISd]+");
  // An infinite value has density 0 in every class, so every class would
  // score the lowest double and the row would get the first class.
  v.refuseInfinite();
  v.verify(dataTable);
  v.setRegExp("SIdS");
  v.verify(parameterTable);
  v.setRegExp("[ISF8_19_0][ISd]+");
  v.verify(resultTable);
  const std::uint64_t N = dataTable->getColumn(0)->size64();
  if (N == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", nbNameOr(dataTable, "DataTable"));
  for (std::size_t i = 0; i < dataTable->getColumnCount(); ++i)
    if (dataTable->getColumn(i)->hasNulls()) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", static_cast<int>(i));
  const std::size_t resultColumns = resultTable->getColumnCount();
  if (resultColumns == 2) {
    withScores = false;
  } else if (resultColumns == 3) {
    if (resultTable->getColumn(2)->getValueType() != KoltTypes::TYPE_DOUBLE)
      KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", resultTable->getColumn(2)->getName());
    withScores = true;
  } else {
    KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", nbNameOr(resultTable, "ResultTable"));
  }
  if (nbIdTypeGroup(dataTable->getColumn(0)->getValueType()) !=
      nbIdTypeGroup(resultTable->getColumn(0)->getValueType()))
    KIB_RAISE(ERR_KIB_COMM_COL_TYPE_NOT_MATCH, "COL1", dataTable->getColumn(0)->getName(), "COL2",
              resultTable->getColumn(0)->getName(), "",
              "Data type of ID columns in data table and in result table do not match");
}

void KIBNBCPredictDriverPop::readModelParameters() {
  KibParameters<int> ip(parameterTable);
  ip.registerParameter("MODEL_FORMAT", 0);
  modelFormat = ip["MODEL_FORMAT"] != 0;
  KibParameters<double> dp(parameterTable);
  // An infinite smoothing is taken here; predict refuses it where a counted
  // attribute reads it.
  dp.registerParameter("LAPLACE", 0.0,
                       new rangeChecker<double>(0.0, std::numeric_limits<double>::infinity(), true, true));
  laplace = dp["LAPLACE"];
}

void KIBNBCPredictDriverPop::readParameters(bool verboseToo) {
  threadCount = naiveBayesThreads(parameterTable);
  if (!verboseToo) return;
  KibParameters<int> ip(parameterTable);
  ip.registerParameter("VERBOSE_OUTPUT", 0, new rangeChecker<int>(0, 1, true, true));
  verbose = ip["VERBOSE_OUTPUT"] != 0;
}

void KIBNBCPredictDriverPop::predict(const CNaiveBayesTandP& engine, qtk::allocator& allocator) const {
  const auto N = static_cast<std::uint32_t>(dataTable->getColumn(0)->size64());
  const auto A = static_cast<std::uint32_t>(dataTable->getColumnCount() - 1);
  const std::string dataName = nbNameOr(dataTable, "DataTable");
  // The attributes are the model's first ones, one column each; the model's
  // attributes beyond the data's last column take no part in the scores.
  if (A > engine.attributeCount()) KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", dataName);
  if (engine.classCount() == 0) KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
  for (std::uint32_t i = 1; i <= A; ++i) {
    const int code = dataTable->getColumn(i)->getValueType();
    const NBCDataType type = engine.predictionType(i - 1);
    const bool ok = code == KoltTypes::TYPE_STRING   ? type == NBC_STRING_CATEGORICAL
                    : code == KoltTypes::TYPE_DOUBLE ? (type == NBC_CONTINUOUS || type == NBC_DISCRETIZED)
                                                     : true;
    if (!ok) KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", dataName);
  }
  // An infinite smoothing makes the probability of every counted value
  // (categorical or discretized) inf/inf, NaN for every class; continuous
  // attributes do not read it.
  if (std::isinf(engine.laplace()))
    for (std::uint32_t i = 0; i < A; ++i) {
      const NBCDataType type = engine.predictionType(i);
      if (type == NBC_INTEGER_CATEGORICAL || type == NBC_STRING_CATEGORICAL || type == NBC_DISCRETIZED)
        kibParametersThrow("[inf]", "LAPLACE");
    }
  const std::vector<std::string>& names = engine.classNames();
  const auto* ids = dataTable->getColumn(0);
  if (!withScores || !verbose) {
    // One row per data row: the class of the largest log score (the first
    // of equal ones) and, with three columns, that score.
    NaiveBayesPrediction out(allocator);
    engine.predict(dataTable, N, A, threadCount, false, out);
    resultTable->resize(0);
    resultTable->resize(N);
    ids->writeTo(0, N, *resultTable->getColumn(0), 0);
    writeClassColumn(*resultTable->getColumn(1), out.classes, names);
    if (withScores && !resultTable->getColumn(2)->setNative(0, N, out.best.data(), sizeof(double)))
      for (std::uint32_t r = 0; r < N; ++r) resultTable->getColumn(2)->set(r, out.best[r]);
    return;
  }
  // One row per data row and class: the K scores of every row, kept in the
  // call's allocator.
  std::vector<std::string> classNames;
  NaiveBayesPrediction out(allocator);
  engine.getProbability(classNames, out, dataTable, N, A, threadCount);
  resultTable->resize(0);
  const std::size_t K = classNames.size();
  resultTable->resize(static_cast<std::uint64_t>(N) * K);
  std::string id;
  for (std::uint32_t r = 0; r < N; ++r) {
    ids->get(r, id);
    for (std::size_t k = 0; k < K; ++k) {
      const std::uint64_t row = static_cast<std::uint64_t>(r) * K + k;
      resultTable->getColumn(0)->set(row, id);
      resultTable->getColumn(1)->set(row, classNames[k]);
      resultTable->getColumn(2)->set(row, out.scores[row]);
    }
  }
}

void KIBNBCPredictDriverPop::execute() {
  verifyModelTbl();
  verifyTbl();
  readModelParameters();
  readParameters();
  KIBSubAllocator sub("kib-nbc-allocator");
  CNaiveBayesTandP engine(sub, laplace, false);
  loadNaiveBayesModel(engine, modelTable);
  predict(engine, sub);
}

}  // namespace ZFN_KIB
