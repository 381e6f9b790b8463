/*
 * Converts an SVM model between its in-memory form and three host tables. Writing flattens
 * parameters, intercepts and labels into MODEL1, expands support vectors into MODEL2 rows and
 * lists categorical encodings in MODEL3. Reading walks MODEL1 and MODEL3 in id order, because the
 * meaning of a row depends only on its position. The order in which values are written must
 * therefore match the order in which they are read. Malformed input raises an error through one
 * shared helper.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/SVM_Compatible/svmModelTables.h"

#include <cmath>
#include <sstream>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "Classification/SVM_Compatible/dataReadandScale.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace SVM {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

[[noreturn]] void tablesBadModel(const InternalTable* t, const std::string& what) {
  KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG",
            "invalid SVM model table " + std::string(t->getName().data(), t->getName().size()) + ": " + what);
}

// Id columns may be text or numeric, so the id is written in the column's own kind; the numeric
// form is narrowed to 32 bits.
void tablesPutId(ColumnBase* c, std::uint64_t r, std::uint64_t id) {
  if (c->getValueType() == KoltTypes::TYPE_STRING)
    c->set(r, std::to_string(id));
  else
    c->set(r, static_cast<std::int32_t>(id));
}

// Default stream formatting keeps six significant digits and drops trailing zeros, so -1.0 becomes
// "-1".
std::string tablesGeneralText(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

void writeModeltoTable(const model& m, InternalTable* model1, InternalTable* model2, InternalTable* model3,
                       const InternalTable* data, std::size_t firstAttribute, const LegacyCategories& categories) {
  std::vector<double> values;
  values.push_back(m.param.svm_type);
  values.push_back(m.param.kernel_type);
  switch (m.param.kernel_type) {
    case KERNEL_POLY:
      values.insert(values.end(), {static_cast<double>(m.param.poly_degree), m.param.coef_lin, m.param.coef_const});
      break;
    case KERNEL_RBF:
      values.push_back(m.param.rbf_gamma);
      break;
    case KERNEL_SIGMOID:
      values.insert(values.end(), {m.param.coef_lin, m.param.coef_const});
      break;
    // Other kernels store no values of their own; the class count then follows the kernel type
    // directly, and the reader relies on the same rule.
    default:
      break;
  }
  values.push_back(m.class_number);
  values.insert(values.end(), m.bias.begin(), m.bias.end());
  if (m.param.svm_type == SVM_CLASSIFICATION) {
    values.insert(values.end(), m.labels.begin(), m.labels.end());
    for (auto c : m.sv_number) values.push_back(c);
  }
  // Rows already in the table stay in front and the ids continue from them: with 8 existing rows,
  // the svm type lands in row 8 with id 9.
  const std::uint64_t s = model1->getColumn(0)->size64();
  model1->resize(s + values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    tablesPutId(model1->getColumn(0), s + i, s + i + 1);
    model1->getColumn(1)->set(s + i, values[i]);
  }
  const std::size_t l = m.sv_indices.size();
  const std::size_t sets = m.sv_coef.size();
  model2->resize(sets * l);
  // Rows run through all support vectors for one coefficient set before the next set starts. With
  // l = 3, row 4 takes set 1 and support vector 1. When there are no support vectors the loop body
  // never runs, so the division by l is not reached.
  for (std::size_t r = 0; r < sets * l; ++r) {
    tablesPutId(model2->getColumn(0), r, r + 1);
    model2->getColumn(1)->set(r, m.sv_coef[r / l][r % l]);
    const auto row = static_cast<std::uint64_t>(m.sv_indices[r % l]);
    for (std::size_t j = firstAttribute; j < data->getColumnCount(); ++j) {
      const ColumnBase* from = data->getColumn(j);
      // Columns 0 and 1 hold the id and the coefficient, so the first attribute goes to column 2.
      // An attribute without a target column is skipped.
      ColumnBase* to = model2->getColumn(j - firstAttribute + 2);
      if (to == nullptr) continue;
      // If either side is text, the value travels as text, with integers formatted explicitly;
      // otherwise both sides are numeric and it travels as a double.
      if (from->getValueType() == KoltTypes::TYPE_STRING || to->getValueType() == KoltTypes::TYPE_STRING) {
        std::string v;
        if (from->getValueType() == KoltTypes::TYPE_INT) {
          std::int64_t x = 0;
          from->get(row, x);
          v = std::to_string(x);
        } else {
          from->get(row, v);
        }
        to->set(r, v);
      } else {
        double v = 0;
        from->get(row, v);
        to->set(r, v);
      }
    }
  }
  if (model3 == nullptr || categories.maps.empty()) return;
  std::uint64_t row = 0;
  for (std::size_t a = 0; a < categories.maps.size(); ++a) {
    // The two extra rows are the closing "segment" row and the weight row. The table grows
    // attribute by attribute; the first resize starts from row 0, so earlier contents are not
    // kept.
    const std::uint64_t need = categories.maps[a].size() + 2;
    model3->resize(row + need);
    for (const auto& [value, column] : categories.maps[a]) {
      tablesPutId(model3->getColumn(0), row, row + 1);
      model3->getColumn(1)->set(row, value);
      // Columns are stored from 1 because 0 in this field marks the segment row.
      model3->getColumn(2)->set(row, static_cast<std::int32_t>(column + 1));
      ++row;
    }
    tablesPutId(model3->getColumn(0), row, row + 1);
    model3->getColumn(1)->set(row, std::string_view("segment"));
    model3->getColumn(2)->set(row, 0);
    ++row;
    tablesPutId(model3->getColumn(0), row, row + 1);
    model3->getColumn(1)->set(row, tablesGeneralText(categories.weight));
    model3->getColumn(2)->set(row, categories.positions[a]);
    ++row;
  }
}

void readModelParameters(InternalTable* model1, model& m) {
  CdataReadandScale::sortTablebyId(model1);
  const ColumnBase* v = model1->getColumn(1);
  const std::uint64_t n = model1->size64();
  std::uint64_t at = 0;
  // Every MODEL1 value is taken through this cursor, which checks the end of the table before
  // reading and rejects NaN and infinity, so later range checks can rely on finite numbers.
  const auto next = [&](const char* what) {
    if (at >= n) tablesBadModel(model1, std::string("the table ends before ") + what);
    double x = 0;
    v->get(at++, x);
    if (!std::isfinite(x)) tablesBadModel(model1, std::string("the ") + what + " is not a number");
    return x;
  };
  const double kind = next("scaling kind");
  // A nonzero kind means a scaling block: kind, feature count, then two values per feature. With 3
  // features the svm type is at row 8. Kind 0 occupies just its own row. The count is bounded
  // before the conversion to unsigned, and a jump past the end is caught by the following read.
  if (kind != 0) {
    const double features = next("feature count");
    if (features < 0 || features > static_cast<double>(n)) tablesBadModel(model1, "the scaling block is short");
    at = 2 + 2 * static_cast<std::uint64_t>(features);
  }
  const double type = next("svm type");
  if (type != 0 && type != 1 && type != 2) tablesBadModel(model1, "the svm type is not 0, 1 or 2");
  m.param.svm_type = static_cast<std::int32_t>(type);
  m.param.kernel_type = static_cast<std::int32_t>(next("kernel type"));
  switch (m.param.kernel_type) {
    case KERNEL_POLY:
      m.param.poly_degree = static_cast<std::int32_t>(next("polynomial degree"));
      m.param.coef_lin = next("linear coefficient");
      m.param.coef_const = next("constant coefficient");
      break;
    case KERNEL_RBF:
      m.param.rbf_gamma = next("RBF gamma");
      break;
    case KERNEL_SIGMOID:
      m.param.coef_lin = next("linear coefficient");
      m.param.coef_const = next("constant coefficient");
      break;
    default:
      break;
  }
  const double k = next("class count");
  // The upper bound keeps the narrowing to 32 bits and the pair count below from overflowing.
  if (k < 2 || k > 65536 || k != std::floor(k))
    tablesBadModel(model1, "the class count must be an integer of at least 2");
  m.class_number = static_cast<std::int32_t>(k);
  const auto K = static_cast<std::uint64_t>(k);
  // Classification has one intercept per unordered class pair, so 4 classes give 6; the other
  // types have a single intercept and must state 2 classes.
  const std::uint64_t pairs = m.param.svm_type == SVM_CLASSIFICATION ? K * (K - 1) / 2 : 1;
  if (m.param.svm_type != SVM_CLASSIFICATION && K != 2) tablesBadModel(model1, "the class count must be 2");
  // Checking the whole remainder first stops a large class count from filling the vectors before
  // the shortage shows. Three classes need 3 intercepts, 3 labels and 3 counts, so 9 more rows.
  if (at + pairs + (m.param.svm_type == SVM_CLASSIFICATION ? 2 * K : 0) > n)
    tablesBadModel(model1, "the table is too short for its class count");
  m.bias.clear();
  for (std::uint64_t p = 0; p < pairs; ++p) m.bias.push_back(next("intercept"));
  m.labels.clear();
  m.sv_number.clear();
  if (m.param.svm_type == SVM_CLASSIFICATION) {
    for (std::uint64_t c = 0; c < K; ++c) m.labels.push_back(next("label"));
    for (std::uint64_t c = 0; c < K; ++c) {
      const double s = next("support vector count");
      if (s < 0 || s != std::floor(s) || s > 2147483647.0) tablesBadModel(model1, "a support vector count is invalid");
      m.sv_number.push_back(static_cast<std::int32_t>(s));
    }
  }
}

LegacyCategories readCategories(InternalTable* model3) {
  // Value rows belong to the next segment row after them, so grouping is correct only in id order.
  CdataReadandScale::sortTablebyId(model3);
  LegacyCategories out;
  const std::uint64_t n = model3->size64();
  std::map<std::string, std::uint32_t> current;
  std::uint32_t width = 0;
  for (std::uint64_t r = 0; r < n; ++r) {
    std::string text;
    double number = 0;
    model3->getColumn(1)->get(r, text);
    model3->getColumn(2)->get(r, number);
    const auto code = static_cast<std::int64_t>(number);
    // A group ends on the number 0, not on the text, so a category whose value is "segment" is
    // still read as a value.
    if (code != 0) {
      if (code < 1 || code > 1000000) tablesBadModel(model3, "a binary column number is outside 1 to 1000000");
      // The stored column becomes 0-based again. For a repeated value text the first row wins,
      // though the width still counts the later one's column.
      current.emplace(text, static_cast<std::uint32_t>(code - 1));
      width = std::max(width, static_cast<std::uint32_t>(code));
      continue;
    }
    if (r + 1 >= n) tablesBadModel(model3, "the last attribute has no weight row");
    // The weight row is consumed here together with its segment row, so the loop never sees it as
    // a value row.
    ++r;
    std::string weightText;
    model3->getColumn(1)->get(r, weightText);
    std::int32_t position = 0;
    model3->getColumn(2)->get(r, position);
    // The writer repeats one weight for every attribute; only the first is parsed, and later ones
    // are ignored.
    if (out.maps.empty()) {
      try {
        out.weight = std::stod(weightText);
      } catch (...) {
        tablesBadModel(model3, "the weight " + weightText + " is not a number");
      }
      // every one-hot value of the attributes, and so every prediction
      if (!std::isfinite(out.weight)) raiseNonFiniteCell(*model3, 1, r, out.weight);
    }
    out.maps.push_back(std::move(current));
    out.widths.push_back(width);
    out.positions.push_back(position);
    // The map was moved from, so it is cleared to be surely empty before the next attribute.
    current.clear();
    width = 0;
  }
  // Value rows left over here were never closed by a segment row.
  if (!current.empty()) tablesBadModel(model3, "the last attribute has no weight row");
  return out;
}

}  // namespace SVM
}  // namespace ZFN_KIB
