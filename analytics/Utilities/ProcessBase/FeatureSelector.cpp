/*
 * Rebuilds a driver's input table before its algorithm runs, with one path for training and one
 * for forecast. Training either picks the listed features or, without a list, moves the dependent
 * column to the end of a private table; forecast picks the columns named by the model. Parameter
 * rows refer to columns by position, so a path that moves columns also rewrites those rows, in a
 * copy made on first need. The results are published by pointing t.input and t.params at the new
 * tables, while the handles keep them alive.
 */
#include "Utilities/ProcessBase/FeatureSelector.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltUtils/BitVector.h>
#include <qtk/containers.h>
#include <qtk/string.h>

#include "Utilities/Kits/Constants.h"
#include "Utilities/CrossValidation/CVCore.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace impl_kib {

namespace {
using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

[[noreturn]] void paramError(const std::string& msg) { KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", msg); }

std::string colName(const InternalTable* t, std::size_t i) {
  const auto& n = t->getColumn(i)->getName();
  return std::string(n.data(), n.size());
}

// Compares exact names from the left, so the leftmost of several equal names wins; npos means no
// match.
std::size_t findByName(const InternalTable* t, const std::string& name) {
  for (std::size_t i = 0; i < t->getColumnCount(); ++i)
    if (colName(t, i) == name) return i;
  return InternalTable::npos;
}

std::string readString(InternalTable* params, const char* name) {
  KibParameters<qtk::string> sp(params);
  sp.registerParameter(name, qtk::string());
  const qtk::string& v = sp[name];
  return std::string(v.data(), v.size());
}

int readHasId(InternalTable* params, int defaultValue) {
  KibParameters<int> ip(params);
  ip.registerParameter("HAS_ID", defaultValue, new rangeChecker<int>(0, 1, true, true));
  return ip["HAS_ID"];
}

// Rows named CATEGORY_COL, ascending.
std::vector<std::uint64_t> categoryRows(const InternalTable* params) {
  std::vector<std::uint64_t> rows;
  // Callers read the value from column 1, so a table without that column yields no rows.
  if (params->getColumnCount() < 2) return rows;
  kibTraceParameterLookup("CATEGORY_COL", 1, params);
  std::string name;
  for (std::uint64_t r = 0; r < params->size64(); ++r)
    if (params->getColumn(0)->get(r, name) && name == "CATEGORY_COL") rows.push_back(r);
  return rows;
}

// The first call clones the table and redirects t.params; later calls find the pointers equal and
// return the same copy, so earlier edits are kept.
InternalTable* privateParamCopy(FeatureSelectionTables& t) {
  if (t.paramCopy.get() != t.params) {
    t.paramCopy.adopt(t.params->clone());
    t.params = t.paramCopy.get();
  }
  return t.params;
}

// Rewrites the category rows of the private parameter copy: a row naming a
// column of `source` gets the position of that column in `target` plus
// `shift`; a row without a match is removed.
void remapCategoryRows(FeatureSelectionTables& t, const InternalTable* source, const InternalTable* target,
                       std::size_t shift, bool fillSet) {
  InternalTable* params = privateParamCopy(t);
  // Row numbers are taken from the copy that is edited below, so they stay valid until removeRows.
  std::vector<std::uint64_t> rows = categoryRows(params);
  if (t.multiClassPass) std::reverse(rows.begin(), rows.end());
  // Unmatched rows are collected and removed after the loop, since removing one inside it would
  // shift the numbers still held in rows.
  KoltUtils::BitVector drop(params->size64());
  bool any = false;
  for (std::uint64_t r : rows) {
    std::int32_t v = 0;
    if (!params->getColumn(1)->get(r, v)) {
      if (t.multiClassPass) break;
      paramError("CATEGORY_COL is invalid");
    }
    // The sign is tested before the cast, which would turn a negative value into a huge position.
    if (v < 0 || static_cast<std::size_t>(v) >= source->getColumnCount()) paramError("CATEGORY_COL is invalid");
    const std::size_t j = findByName(target, colName(source, static_cast<std::size_t>(v)));
    if (j == InternalTable::npos) {
      drop.set(r);
      any = true;
      continue;
    }
    // The row counts the id column through shift, the set does not. With source ID, A, B, C, Y,
    // target B, C and shift 1, a row holding 3 (C) finds j = 1, is rewritten to 2, and the set
    // receives 1.
    params->getColumn(1)->set(r, static_cast<std::int32_t>(j + shift));
    if (fillSet && t.categorical != nullptr) t.categorical->insert(static_cast<unsigned>(j));
  }
  if (any) params->removeRows(drop);
}
}  // namespace

void selectTrainingFeatures(FeatureSelectionTables& t, TableHandle& selected) {
  InternalTable* input = t.input;
  if (t.params == nullptr || input == nullptr) return;
  const std::string features = readString(t.params, "SELECTED_FEATURES");
  std::string dependent = readString(t.params, "DEPENDENT_VARIABLE");
  if (dependent.empty() && input->getColumnCount() > 0) {
    std::size_t at = input->getColumnCount() - 1;
    // min keeps the position inside a narrow table: with HAS_ID 1, three columns give position 1,
    // but a single column gives 0.
    if (t.dependentFollowsId) at = std::min<std::size_t>(readHasId(t.params, t.hasIdDefault) == 1 ? 1 : 0, at);
    dependent = colName(input, at);
  }
  const std::size_t dep = findByName(input, dependent);
  if (dep == InternalTable::npos) paramError("Depend variable " + dependent + " doesn't exist");

  if (!features.empty()) {
    std::map<std::string, int> wanted;
    CV::splitFeatures(wanted, features);
    if (wanted.empty()) paramError("No feature is specified");
    TableHandle table;
    table.adopt(InternalTable::create(std::string_view(input->getName().data(), input->getName().size())));
    // Walking the input rather than the wanted names fixes the column order, whatever order the
    // features were listed in. Each hit records its position, which the check below relies on.
    for (std::size_t c = 0; c < input->getColumnCount(); ++c) {
      auto it = wanted.find(colName(input, c));
      if (it == wanted.end()) continue;
      it->second = static_cast<int>(c);
      table->addColumn(input->getColumn(c));
    }
    for (const auto& [name, pos] : wanted) {
      if (name == dependent) paramError(name + " is used as feature and depend variable at the same time");
      // An entry still at -1 was not met in the walk over the input.
      if (pos == -1)
        paramError("Specified feature " + name + " is not a column in table " +
                   std::string(input->getName().data(), input->getName().size()));
    }
    const int hasId = readHasId(t.params, t.hasIdDefault);
    // Must run while the table holds the features alone, so that the positions found are feature
    // positions; the id column is accounted for by the shift and inserted afterwards. The
    // dependent column is not in the table yet, so a category row naming it is dropped.
    remapCategoryRows(t, input, table.get(), hasId == 1 ? 1 : 0, true);
    if (hasId == 1) table->insertColumn(0, input->getColumn(0));
    table->addColumn(input->getColumn(dep));
    // t.input is a raw pointer, so the caller's handle has to own the table before the local one
    // goes out of scope.
    selected = table;
    t.input = selected.get();
    return;
  }

  // plain path: the dependent column moves to the end of a private copy
  if (t.shareInputColumns) {
    t.inputCopy.adopt(InternalTable::create(std::string_view(input->getName().data(), input->getName().size())));
    for (std::size_t c = 0; c < input->getColumnCount(); ++c) t.inputCopy->addColumn(input->getColumn(c));
    t.inputCopy->resize(input->size64());
  } else {
    t.inputCopy.adopt(input->clone());
  }
  InternalTable* copy = t.inputCopy.get();
  t.input = copy;
  const int hasId = readHasId(t.params, t.hasIdDefault);
  if (hasId == 1 && copy->getColumnCount() > 0 && colName(copy, 0) == dependent)
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("ID column can not be set to the DEPENDENT_VARIABLE"));
  // The private table has the input's column order, so positions in the category rows can be
  // compared with d directly.
  const std::size_t d = findByName(copy, dependent);
  const std::vector<std::uint64_t> rows = categoryRows(t.params);
  if (!rows.empty()) {
    InternalTable* params = privateParamCopy(t);
    for (std::uint64_t r : rows) {
      std::int32_t v = 0;
      if (!params->getColumn(1)->get(r, v)) paramError("CATEGORY_COL is invalid");
      if (static_cast<std::size_t>(v) == d)
        KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("DEPENDENT_VARIABLE cannot be set to CATEGORY VARIABLE."));
      // Taking out column d moves the columns behind it one place left: with d = 2, a row holding
      // 4 becomes 3 and a row holding 1 stays.
      if (v > 0 && static_cast<std::size_t>(v) > d) params->getColumn(1)->set(r, static_cast<std::int32_t>(v - 1));
    }
  }
  ColumnBase* depCol = copy->getColumn(d);
  // The extra reference keeps the column alive through removeColumn, which may drop the last other
  // one; addColumnNoAddRef then hands this reference to the table. Columns A, Y, B with Y
  // dependent end as A, B, Y.
  depCol->addReference();
  copy->removeColumn(d);
  copy->addColumnNoAddRef(depCol);
}

// Without data, a model column or a model row it returns early and leaves t.input as it was.
void selectForecastFeatures(FeatureSelectionTables& t, TableHandle& selected, qtk::allocator& allocator) {
  InternalTable* data = t.input;
  InternalTable* model = t.model;
  if (data == nullptr || model == nullptr || model->getColumnCount() == 0) return;
  const ColumnBase* first = model->getColumn(0);
  const std::uint64_t n = first->size();
  if (n == 0) return;
  qtk_adp::set<qtk::string, std::less<>> names{qtk::stl_allocator<qtk::string>(allocator)};
  std::string s;
  for (std::uint64_t r = 0; r < n; ++r) {
    if (!first->get(r, s)) continue;
    // Without a delimiter find returns npos and substr keeps the whole name. Several coefficients
    // cut to the same column name collapse into one set entry.
    names.emplace(std::string_view(s).substr(0, s.find(ZFN_KIB::LOGR::DELIMIT)), qtk::stl_allocator<char>(allocator));
  }
  TableHandle table;
  table.adopt(InternalTable::create(std::string_view(data->getName().data(), data->getName().size())));
  // Every data column the model names, the first one included; the first
  // column then goes in front as the ID whatever the model names.
  for (std::size_t c = 0; c < data->getColumnCount(); ++c)
    if (names.count(std::string_view(colName(data, c)))) table->addColumn(data->getColumn(c));
  if (data->getColumnCount() > 0) table->insertColumn(0, data->getColumn(0));
  // Runs after the id column went in, so the positions found already count it and the shift is 0.
  if (t.copyParamsForForecast && t.params != nullptr) remapCategoryRows(t, data, table.get(), 0, false);
  selected = table;
  t.input = selected.get();
}

}  // namespace impl_kib
}  // namespace ZFN_KIB
