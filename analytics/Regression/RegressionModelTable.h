// Reading a regression model table back into a coefficient vector (the
// intercept at position 0): position-keyed rows (key i holds coefficient
// i), name-keyed rows ("__KIB_INTERCEPT__", a data column's name, or for a
// polynomial the variable, "__KIB_DELIMIT__" and the power) and PMML text
// rows (intercept, then the NumericPredictor coefficients in document
// order).
#pragma once

#include <string>
#include <vector>

#include <qtk/allocator.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB::RegressionHelper {

// The coefficient vector of a forecast, in the caller's allocator.
using CoefficientVector = std::vector<double, qtk::stl_allocator<double>>;

// Position i from the first row whose key equals i (a text key as its
// decimal text). A null value: ERR_KIB_COMM_NULL_VALUES_IN_COL; a position
// without a row: ERR_KIB_CLASSIFY_COEFFICIENT_TAB with ID = i.
void readModelFromTab(const KoltCommonObjects::InternalTable* model, CoefficientVector& coefficients);

// One slot per model row; a later row overwrites an earlier one for the
// same position. A name that is neither the intercept, a polynomial power
// (algorithmName "PolynomialRegression") nor a data column (from column 1
// on), or whose position has no slot, is refused with
// ERR_KIB_CLASSIFY_COEFFICIENT_TAB (ID = the name).
void readModelFromTabByKey(const KoltCommonObjects::InternalTable* model, CoefficientVector& coefficients,
                           const KoltCommonObjects::InternalTable* data, const std::string& algorithmName);

// A text that does not parse: ERR_KIB_COMM_INTERNAL_ERR "XML Parsing error.
// Check trace for details."; an empty table: ERR_KIB_COMM_TABLE_EMPTY.
void readModelFromPmml(const KoltCommonObjects::InternalTable* model, CoefficientVector& coefficients);

}  // namespace ZFN_KIB::RegressionHelper
