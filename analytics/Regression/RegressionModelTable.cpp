/*
 * Turns the stored forms of a regression model into one coefficient vector with the intercept at
 * position 0. Both table readers check the value column first, size the vector to the number of
 * model rows and then match rows to positions, raising an error where that fails. The PMML reader
 * takes the size from the parsed text and assigns the vector only after a successful parse.
 */
#include "Regression/RegressionModelTable.h"

#include <cctype>
#include <cmath>
#include <string_view>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "Regression/RegressionLiteral.h"
#include "services/kibDefines.h"
#include "Utilities/PMML/Pmml.h"
#include "Utilities/PMML/PmmlReader.h"
#include "Utilities/PMML/PmmlRegressionParser.h"

namespace ZFN_KIB::RegressionHelper {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

std::string rmtName(const qtk::string& s) { return std::string(s.data(), s.size()); }

// The value column: no NULL, and numbers (a text column, such as the names
// of a table of three columns, would be read as zeros).
void rmtCheckValueColumn(const InternalTable* model) {
  const ColumnBase* values = model->getColumn(1);
  // A value column shorter than the key column counts as holding nulls, so the readers need not
  // test get on it.
  if (values->hasNulls() || values->size64() < model->getColumn(0)->size64())
    KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", rmtName(values->getName()));
  const int code = values->getValueType();
  if (!KoltTypes::isIntegerCode(code) && !KoltTypes::isDoubleCode(code) && !KoltTypes::isDecimalCode(code))
    KIB_RAISE(ERR_KIB_INVALID_COLUMN_TYPE, "VAL", rmtName(values->getName()) + " is not a numeric column");
}

// The position a key stands for, or n when it names none of 0 .. n - 1 (a
// text key as its decimal text).
std::uint64_t rmtKeyPosition(const ColumnBase* keys, std::uint64_t row, std::uint64_t n) {
  if (KoltTypes::isTextCode(keys->getValueType())) {
    std::string text;
    // Only the plain decimal form counts: "7" gives 7, while "07" and "+7" name no position. At
    // most 19 digits pass, and 9999999999999999999 still fits in 64 unsigned bits, so stoull
    // cannot overflow.
    if (!keys->get(row, text) || text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0') ||
        text.find_first_not_of("0123456789") != std::string::npos)
      return n;
    const std::uint64_t v = std::stoull(text);
    return v < n ? v : n;
  }
  double key = 0;
  // The negated comparisons refuse NaN as well. 2.0 gives 2 and 2.5 gives n; the range is tested
  // before the cast, which is undefined for values that do not fit.
  if (!keys->get(row, key) || !(key >= 0) || !(key < static_cast<double>(n)) || key != std::floor(key)) return n;
  return static_cast<std::uint64_t>(key);
}

}  // namespace

void readModelFromTab(const InternalTable* model, CoefficientVector& coefficients) {
  rmtCheckValueColumn(model);
  const ColumnBase* keys = model->getColumn(0);
  const std::uint64_t n = keys->size64();
  coefficients.assign(n, 0.0);
  // The first row of every position.
  std::vector<std::uint64_t, qtk::stl_allocator<std::uint64_t>> rowOf(
      n, n, qtk::stl_allocator<std::uint64_t>(coefficients.get_allocator()));
  // The value n marks a position without a row. As n rows must fill n positions, a duplicate, null
  // or out-of-range key leaves a gap: keys 0, 1, 1 raise the error with ID 2.
  for (std::uint64_t row = 0; row < n; ++row) {
    const std::uint64_t i = rmtKeyPosition(keys, row, n);
    if (i < n && rowOf[i] == n) rowOf[i] = row;
  }
  for (std::uint64_t i = 0; i < n; ++i) {
    if (rowOf[i] == n) KIB_RAISE(ERR_KIB_CLASSIFY_COEFFICIENT_TAB, "ID", std::to_string(i));
    model->getColumn(1)->get(rowOf[i], coefficients[i]);
  }
}

void readModelFromTabByKey(const InternalTable* model, CoefficientVector& coefficients, const InternalTable* data,
                           const std::string& algorithmName) {
  rmtCheckValueColumn(model);
  const std::uint64_t n = model->getColumn(0)->size64();
  coefficients.assign(n, 0.0);
  const std::string_view delimit(RegressionLiteral::DELIMIT);
  const bool polynomial = algorithmName == "PolynomialRegression";
  for (std::uint64_t r = 0; r < n; ++r) {
    std::string name;
    double value = 0;
    model->getColumn(0)->get(r, name);
    model->getColumn(1)->get(r, value);
    std::uint64_t position = 0;
    const std::size_t cut = name.find(delimit);
    if (name == RegressionLiteral::INTERCEPT) {
      position = 0;
    } else if (polynomial && cut != std::string::npos) {
      // A name ending in the delimiter and "2" gets position 2; white space before the power is
      // skipped and text after its digits is ignored.
      std::size_t at = cut + delimit.size();
      while (at < name.size() && std::isspace(static_cast<unsigned char>(name[at]))) ++at;
      if (at == name.size() || !std::isdigit(static_cast<unsigned char>(name[at])))
        KIB_RAISE(ERR_KIB_CLASSIFY_COEFFICIENT_TAB, "ID", name);
      position = 0;
      for (; at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])); ++at) {
        position = position * 10 + static_cast<std::uint64_t>(name[at] - '0');
        // Stopping once the value reaches n keeps a long run of digits from overflowing; the check
        // after the branches then refuses it.
        if (position >= n) break;
      }
    } else {
      // Column j of data owns coefficient j, so the search starts at 1 and leaves slot 0 to the
      // intercept.
      std::size_t j = 1;
      while (j < data->getColumnCount() && rmtName(data->getColumn(j)->getName()) != name) ++j;
      if (j >= data->getColumnCount()) KIB_RAISE(ERR_KIB_CLASSIFY_COEFFICIENT_TAB, "ID", name);
      position = j;
    }
    if (position >= n) KIB_RAISE(ERR_KIB_CLASSIFY_COEFFICIENT_TAB, "ID", name);
    coefficients[position] = value;
  }
}

void readModelFromPmml(const InternalTable* model, CoefficientVector& coefficients) {
  std::string text;
  readFromITab(model, text);
  // the PMML reader's state collects into a vector of its own
  std::vector<double> parsed;
  PmmlCommon common(0);
  KoltBase::XmlParser parser(-1);
  PmmlStartState start(0, common, new PmmlRegressionModelState(0, parsed));
  if (parser.parseXml(text, &start) != 0)
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("XML Parsing error. Check trace for details."));
  coefficients.assign(parsed.begin(), parsed.end());
}

}  // namespace ZFN_KIB::RegressionHelper
