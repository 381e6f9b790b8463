/*
 * Turns a model table into the regression record that the predictor later scores from. The table
 * is checked first, its form is chosen from the types of the first two columns, and a copy sorted
 * by the first column goes to the reader for that form. A PMML document is unpacked into a small
 * name/value table, so it ends in the same by-name reader as a named coefficient table.
 */
#include "Regression/LinearRegression/LRForecastStateModel.h"

#include <sstream>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/smartptr_handle.h>

#include "Regression/RegressionLiteral.h"
#include "services/kibCommonFunction.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "Utilities/PMML/Pmml.h"
#include "Utilities/PMML/PmmlReader.h"
#include "Utilities/PMML/PmmlRegressionParser.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

namespace {

// Returned in place of a text when a delimiter is absent, so that callers can raise their own
// error.
constexpr const char* kLRInterceptNotFound = "__KIB_INTERCEPT_NOT_FOUND__";

// The text between the first `begin` and the next `end` after it.
std::string lrExtractStringInBetween(const std::string& text, const std::string& begin, const std::string& end) {
  // The search for `end` starts after `begin`, so the same mark can serve as both. For x="2.5"
  // with a quote on each side, from is 2, start is 3 and to is 6, which gives 2.5.
  const std::size_t from = text.find(begin);
  if (from == std::string::npos) return kLRInterceptNotFound;
  const std::size_t start = from + begin.size();
  const std::size_t to = text.find(end, start);
  if (to == std::string::npos) return kLRInterceptNotFound;
  return text.substr(start, to - start);
}

void lrReadPmml(const InternalTable* sorted, RegressionStateModel& record) {
  std::string text;
  // Relies on the rows being sorted by their index already, since the document is spread over
  // them.
  readFromITab(sorted, text);
  std::map<std::string, std::map<std::string, double>> categorical;
  {
    PmmlCommon common(0);
    KoltBase::XmlParser parser(-1);
    PmmlStartState start(0, common, new PmmlLogisticRegressionModelState(0, record.coefficientMap, categorical));
    if (parser.parseXml(text, &start) != 0) KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG", "cannot parse MLR PMML");
  }
  // The intercept is taken from the raw text, not from the parser's map. From RegressionTable
  // intercept="1.5"><NumericPredictor the first cut leaves ="1.5"><, and the cut between quotes
  // then leaves 1.5. The first cut needs a NumericPredictor somewhere after the intercept; a
  // document without one ends in the error below.
  const std::string interceptText = lrExtractStringInBetween(text, "RegressionTable intercept", "NumericPredictor");
  if (interceptText == kLRInterceptNotFound)
    KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG", "cannot find intercept string in MLR PMML");
  const std::string quoted = lrExtractStringInBetween(interceptText, "\"", "\"");
  double intercept = 0;
  std::istringstream in(quoted);
  if (quoted == kLRInterceptNotFound || !(in >> intercept))
    KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG", "cannot extract intercept term from intercept string in MLR PMML");
  // Numeric predictors only, as named coefficients.
  record.coefficientMap.erase(RegressionLiteral::INTERCEPT);
  qtk::smartptr_handle<InternalTable> named;
  named.adopt(InternalTable::create("PMML_KIB_TAB"));
  named->addColumnNoAddRef(
      KoltCommonObjects::ColumnBase::create("name", KoltTypes::TypeDefinition(KoltTypes::TYPE_STRING)));
  named->addColumnNoAddRef(
      KoltCommonObjects::ColumnBase::create("value", KoltTypes::TypeDefinition(KoltTypes::TYPE_DOUBLE)));
  // One row more than the map, for the intercept in row 0. The erase above ensures that its name
  // cannot occur a second time: three predictors give four rows.
  const std::uint64_t rows = record.coefficientMap.size() + 1;
  named->resize(rows);
  for (std::size_t c = 0; c < 2; ++c) named->getColumn(c)->resize(rows);
  named->getColumn(0)->set(0, std::string(RegressionLiteral::INTERCEPT));
  named->getColumn(1)->set(0, intercept);
  std::uint64_t r = 1;
  for (const auto& [name, value] : record.coefficientMap) {
    named->getColumn(0)->set(r, name);
    named->getColumn(1)->set(r++, value);
  }
  // The pairs now live in the table, so the map is emptied and holds only what the by-name reader
  // puts back.
  record.coefficientMap.clear();
  record.readModelFromCoeKeyTab(named.get());
}

}  // namespace

void LRForecastStateModel::process(const KIBTableList& models, InternalTable*) {
  KIB_TRACE(TRACE_KIB_LR, 3) << "LRForecastStateModel::process BEGIN";
  // Starts from an empty record, so a second call does not append its coefficients to those of the
  // first.
  record = RegressionStateModel();
  if (models.empty() || models[0] == nullptr || models[0]->getColumnCount() < 2)
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("the model table needs two columns"));
  const InternalTable* table = models[0];
  // Kept for the error messages, which should name the caller's table even when the sorted copy is
  // being read. A key column shorter than the table is treated like one with nulls.
  const std::string tableName(table->getName().data(), table->getName().size());
  if (table->getColumn(0)->hasNulls() || table->getColumn(0)->size64() < table->size64())
    impl_kib::raiseNullColumn(table, 0, tableName);
  if (table->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", tableName);
  const int c0 = table->getColumn(0)->getValueType(), c1 = table->getColumn(1)->getValueType();
  const bool text0 = RegressionHelper::isCoeIdentifiedByKey(table);
  const bool text1 = c1 == KoltTypes::TYPE_STRING || c1 == KoltTypes::TYPE_TEXT_88 || c1 == KoltTypes::TYPE_TEXT_89;
  // A pair of types that matches neither test keeps the form set by the reset; integer keys with
  // double values are read that way, as indexed coefficients.
  if (text0 && c1 == KoltTypes::TYPE_DOUBLE)
    record.form = RegressionStateModel::FORM_NAMED;
  else if (c0 == KoltTypes::TYPE_INT && text1)
    record.form = RegressionStateModel::FORM_PMML;
  // One coefficient that is not finite makes every forecast NaN: refused,
  // naming its row of the caller's table (before the sort).
  refuseNonFiniteCells(*table, 1);
  // The sort yields a separate table, released with this handle, so the caller's row order stays
  // as it was. The indexed and PMML forms both depend on the key order.
  qtk::smartptr_handle<InternalTable> sorted;
  sorted.adopt(table->sort(0, true));
  if (!sorted) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal table sort failed.");
  if (record.form == RegressionStateModel::FORM_NAMED) {
    record.readModelFromCoeKeyTab(sorted.get());
  } else if (record.form == RegressionStateModel::FORM_PMML) {
    lrReadPmml(sorted.get(), record);
  } else {
    // After the sort, row r must hold key r, which catches gaps and duplicates in one test. Keys
    // 0, 2, 1 pass; 0, 1, 1 fail at row 2 with key 1; 0, 2, 3 fail at row 1 with key 2; keys that
    // start at 1 fail at row 0.
    for (std::uint64_t r = 0; r < sorted->size64(); ++r) {
      std::int64_t key = -1;
      if (!sorted->getColumn(0)->get(r, key) || key != static_cast<std::int64_t>(r))
        KIB_RAISE(ERR_KIB_CLASSIFY_COEFFICIENT_TAB, "ID", static_cast<int>(key));
      double value = 0;
      if (!sorted->getColumn(1)->get(r, value)) impl_kib::raiseNullColumn(sorted.get(), 1, tableName);
      record.coefficients.push_back(value);
    }
  }
  KIB_TRACE(TRACE_KIB_LR, 3) << "LRForecastStateModel::process END";
}

}  // namespace ZFN_KIB
