// The older SVM model in host tables: MODEL1 (id, value: the scaling block,
// then svm type, kernel type, the kernel's values, the class count, one
// intercept per class pair and, for classification, the labels and the
// support vectors per class), MODEL2 (id, coefficient, the support vector's
// raw attribute values; (k - 1) rows per support vector) and MODEL3 (id,
// value text, binary column from 1; a "segment" row with 0 and a weight row
// with the attribute's column position close each categorical attribute).
// Model tables are user data: the reader refuses short or inconsistent
// tables instead of reading past them.
//
// Include Utilities/EigenCommon/EigenCommon.h first.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Classification/SVM/basicStruct.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace SVM {

struct LegacyCategories {
  std::vector<std::map<std::string, std::uint32_t>> maps;  // value -> 0-based binary column
  std::vector<std::uint32_t> widths;
  std::vector<std::int32_t> positions;  // training-table column of each attribute
  double weight = -1.0;
};

// Appends the model rows to MODEL1 (behind the scaling block), fills MODEL2
// from the training table `data` (first attribute column `firstAttribute`)
// and MODEL3 (when given) from the categories.
void writeModeltoTable(const model& m, KoltCommonObjects::InternalTable* model1,
                       KoltCommonObjects::InternalTable* model2, KoltCommonObjects::InternalTable* model3,
                       const KoltCommonObjects::InternalTable* data, std::size_t firstAttribute,
                       const LegacyCategories& categories);

// Reads MODEL1 (sorted by id) from its svm-type row on; MODEL2's rows give
// the coefficients (the support vectors are read by the caller).
void readModelParameters(KoltCommonObjects::InternalTable* model1, model& m);
// Reads MODEL3 (sorted by id).
LegacyCategories readCategories(KoltCommonObjects::InternalTable* model3);

}  // namespace SVM
}  // namespace ZFN_KIB
