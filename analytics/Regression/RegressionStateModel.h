// A regression model as read back from its model table: the indexed
// coefficient list, or the coefficients by name with the input columns they
// name and the training levels of each categorical column, and the
// missing-value rules kept with the model.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

struct RegressionStateModel {
  enum Form : std::int32_t { FORM_INDEXED = 0, FORM_NAMED = 1, FORM_PMML = 2 };

  std::int32_t form = FORM_INDEXED;
  std::vector<double> coefficients;                                // indexed form, in key order
  std::map<std::string, double> coefficientMap;                    // named and PMML forms
  std::set<std::string> featureNames;                              // input columns the names refer to
  std::map<std::string, std::set<std::string>> categoricalLevels;  // column -> training levels
  std::string missingValueModel;

  // Reads (name, value) rows: "{...}" rows are numbered pieces of the
  // missing-value rules, joined in ascending ROW_INDEX order (a repeated
  // index: the later piece; an absent one adds nothing; a text that is not
  // such an object or a negative index: ERR_KIB_LOGIC_ERROR "parse missing
  // value model failed."); other names go
  // into the coefficient map, column + "__KIB_DELIMIT__" + level names also
  // into the level map. A null value raises
  // ERR_KIB_COMM_NULL_VALUES_IN_TABLE.
  void readModelFromCoeKeyTab(const KoltCommonObjects::InternalTable* table);
};

}  // namespace ZFN_KIB
