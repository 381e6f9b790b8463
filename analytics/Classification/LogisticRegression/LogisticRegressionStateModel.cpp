/*
 * Fills a kept model from one coefficient table. process() picks the layout from the types of the
 * first two columns, refuses coefficients that are not finite, sorts a copy of the table by its
 * first column and then fills the members that layout uses: the two coefficient maps for PMML, the
 * vector for index rows, the maps plus the imputation text for name rows. The later steps lean on
 * that sort, for the index check and for grouping the levels of a categorical column.
 */
#include "Classification/LogisticRegression/LogisticRegressionStateModel.h"

#include <cmath>
#include <string>

#include <json/json.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/smartptr_handle.h>

#include "Classification/LogisticRegression/LogROptions.h"
#include "services/kibCommonFunction.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "Utilities/PMML/Pmml.h"
#include "Utilities/PMML/PmmlReader.h"
#include "Utilities/PMML/PmmlRegressionParser.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

namespace {

[[noreturn]] void logrModelFunctionError(const char* msg) { KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", msg); }

bool logrIsNameText(int code) {
  return code == KoltTypes::TYPE_STRING || code == KoltTypes::TYPE_TEXT_88 || code == KoltTypes::TYPE_TEXT_89;
}

}  // namespace

void LogisticRegressionStateModel::process(const KIBTableList& tables, InternalTable*) {
  if (tables.empty() || tables[0] == nullptr || tables[0]->getColumnCount() < 2)
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("the model table needs two columns"));
  const InternalTable* table = tables[0];
  const std::string tableName(table->getName().data(), table->getName().size());
  const auto* first = table->getColumn(0);
  for (std::uint64_t r = 0; r < table->size64(); ++r)
    if (first->isNull(r)) impl_kib::raiseNullsOfTable(tableName);
  const int c0 = first->getValueType(), c1 = table->getColumn(1)->getValueType();
  if (c0 == KoltTypes::TYPE_INT && logrIsNameText(c1))
    tableLayout = LAYOUT_PMML;
  else if (c0 == KoltTypes::TYPE_INT && c1 == KoltTypes::TYPE_DOUBLE)
    tableLayout = LAYOUT_INDEX;
  else if (c0 == KoltTypes::TYPE_STRING && c1 == KoltTypes::TYPE_DOUBLE)
    tableLayout = LAYOUT_NAME;

  // One coefficient that is not finite makes every score NaN: refused,
  // naming its row of the caller's table (before the sort). A piece of the
  // imputation model (a name-keyed row whose name is a JSON text) has no
  // coefficient: its second column is never read.
  if (tableLayout != LAYOUT_NAME) {
    refuseNonFiniteCells(*table, 1);
  } else {
    std::string name;
    for (std::uint64_t r = 0; r < table->size64(); ++r) {
      double v = 0;
      // Nulls and unreadable cells pass here: whether they are errors depends on the kind of row,
      // and the fill loop below raises for a coefficient row without a value.
      if (table->getColumn(1)->isNull(r) || !table->getColumn(1)->get(r, v) || std::isfinite(v)) continue;
      first->get(r, name);
      if (name.empty() || name[0] != '{') raiseNonFiniteCell(*table, 1, r, v);
    }
  }
  qtk::smartptr_handle<InternalTable> sorted;
  sorted.adopt(table->sort(0, true));
  if (!sorted) logrModelFunctionError("Internal table sort failed.");
  const std::uint64_t rows = sorted->size64();

  if (tableLayout == LAYOUT_PMML) {
    std::string text;
    readFromITab(sorted.get(), text);
    PmmlCommon common(0);
    KoltBase::XmlParser parser(-1);
    PmmlStartState start(0, common, new PmmlLogisticRegressionModelState(0, coefficientMap, levelCoefficientMap));
    if (parser.parseXml(text, &start) != 0) {
      KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 1) << "PMML: can not parse the source string of model !";
      logrModelFunctionError("PMML: can not parse the source string of model !");
    }
    return;
  }
  if (tableLayout == LAYOUT_INDEX) {
    coefficientVector.clear();
    coefficientVector.reserve(rows);
    for (std::uint64_t r = 0; r < rows; ++r) {
      std::int32_t index = -1;
      sorted->getColumn(0)->get(r, index);
      // After the sort row r must hold index r, so one comparison catches gaps, repeats and
      // negative indices: keys 0, 1, 1 fail at r = 2 and keys 0, 2 fail at r = 1.
      if (index != static_cast<std::int32_t>(r))
        KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "the coefficient indices must be 0, 1, 2, ... each exactly once");
      double v = 0;
      if (!sorted->getColumn(1)->get(r, v)) impl_kib::raiseNullColumn(sorted.get(), 1, tableName);
      coefficientVector.push_back(v);
    }
    return;
  }
  if (tableLayout != LAYOUT_NAME) return;
  const qtk::stl_allocator<char> texts(m_allocator);
  const auto text = [&](std::string_view v) { return qtk::string(v, texts); };
  qtk::string current = text("");
  CoefficientMap collection{qtk::stl_allocator<CoefficientMap::value_type>(m_allocator)};
  qtk_adp::map<std::int64_t, qtk::string> pieces{
      qtk::stl_allocator<std::pair<const std::int64_t, qtk::string>>(m_allocator)};
  const std::string_view delimit(LOGR::DELIMIT);
  std::string name;
  for (std::uint64_t r = 0; r < rows; ++r) {
    sorted->getColumn(0)->get(r, name);
    if (!name.empty() && name[0] == '{') {
      Json::Value root;
      Json::CharReaderBuilder builder;
      std::string errors;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      // The tests run left to right: members are looked up once the root is known to be an object,
      // and asInt64 is called once the number is known to be integral.
      if (!reader->parse(name.data(), name.data() + name.size(), &root, &errors) || !root.isObject() ||
          !root["ROW_INDEX"].isIntegral() || !root["CONTENT"].isString() || root["ROW_INDEX"].asInt64() < 0)
        logrModelFunctionError("parse missing value model failed.");
      // Keyed by number because the text sort orders pieces by their characters: a piece numbered
      // 10 can come before number 2. A repeated number keeps the last piece read.
      pieces.insert_or_assign(root["ROW_INDEX"].asInt64(), text(root["CONTENT"].asString()));
      continue;
    }
    double value = 0;
    if (!sorted->getColumn(1)->get(r, value)) impl_kib::raiseNullColumn(sorted.get(), 1, tableName);
    // The intercept's name is never split, even if it should contain the delimiter. Other names
    // split at the first delimiter into column and level; a name without one is a plain
    // coefficient.
    const std::size_t cut = name == LOGR::INTERCEPT ? std::string::npos : name.find(delimit);
    if (cut == std::string::npos) {
      coefficientMap.insert_or_assign(text(name), value);
      continue;
    }
    const std::string_view column = std::string_view(name).substr(0, cut);
    // The sort has put the levels of one column next to each other, so a new column name means the
    // previous group is complete and can be stored. At the first level row the collection is still
    // empty and nothing is stored.
    if (column != std::string_view(current)) {
      if (!collection.empty()) levelCoefficientMap.insert_or_assign(current, std::move(collection));
      collection.clear();
      current = text(column);
    }
    collection.insert_or_assign(text(std::string_view(name).substr(cut + delimit.size())), value);
  }
  // The last group has no following column to trigger its storing.
  if (!collection.empty()) levelCoefficientMap.insert_or_assign(current, std::move(collection));
  // The pieces in number order; a missing number adds nothing (the joined
  // text is then refused by the imputation that reads it).
  for (const auto& piece : pieces) missingValueModel += piece.second;
}

}  // namespace ZFN_KIB
