// Turns a prepared SVM table into a `document`: continuous attributes into
// the dense part of its data matrix, categorical attributes into weighted
// one-hot columns of its sparse part (values in ascending text order, an
// integer column's values as their decimal text), labels as numbers (text
// labels coded 1, 2, ... in order of first appearance through the caller's
// label map), ranking query ids parsed from "qid:<digits>". Also the
// scaling of the continuous attributes (SCALE_INFO 1: mean and deviation,
// 2: to [-1, 1]) and of regression labels, with the scale information
// written into the model document.
//
// Include Utilities/EigenCommon/EigenCommon.h first.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <json/value.h>

#include "Classification/SVM/basicStruct.h"

namespace KoltCommonObjects {
class InternalTable;
class ColumnBase;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {
namespace SVM {

// "qid:<1 to 100 decimal digits>" -> the number; any other text 0. A number
// past 64 bits is refused.
std::int64_t parseQueryId(const std::string& text);

// The cell as category text: a text column's text, an integer column's
// decimal text, a double column's shortest text.
std::string categoryText(const KoltCommonObjects::ColumnBase* column, std::uint64_t row);

class DataReadScale {
public:
  explicit DataReadScale(qtk::allocator& allocator) : doc(allocator) {}

  // Features of columns [first, first + flags.size()) of the table.
  void loadFeatureData(const KoltCommonObjects::InternalTable* table, std::size_t first,
                       const std::vector<bool>& categorical, double weight,
                       std::vector<std::map<std::string, std::uint32_t>>& valueMaps);
  void loadLabelData(const KoltCommonObjects::ColumnBase* label, std::int32_t svmType,
                     std::map<std::string, std::int32_t>& labelMap);
  void loadQueryId(const KoltCommonObjects::ColumnBase* queryIds);
  // Scales the dense columns by mode 1 or 2, appending the statistics to
  // `info` ("means"/"deviations" or "maximums"/"minimums").
  void scaleFeatures(std::int32_t mode, Json::Value& info);
  // Regression labels: standardised with "Ymeans"/"Ydeviation" in `info`.
  void scaleLabels(Json::Value& info);

  document doc;
  std::vector<std::string> continuousNames;
  std::vector<std::string> categoricalNames;
};

}  // namespace SVM
}  // namespace ZFN_KIB
