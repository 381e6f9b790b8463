// Imputation rules kept with a model: training appends them to the model
// table as JSON piece rows {"ROW_INDEX": k, "CONTENT": "<600 bytes of the rules
// text>"} in the first (string) column; prediction joins the pieces and
// imputes new data with the same rules.
//
// Rules text: {"impute_model": {"column_statistics": [{"COLUMN_NAME": ...,
// "NUMBER_OF_NULLS": ..., "IMPUTATION_TYPE": ..., "IMPUTED_VALUE": ...}, ...]}}
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <json/json.h>
#include <qtk/string.h>

#include "Utilities/Kits/ModelTextWriter.h"

namespace qtk {
class allocator;
}
namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace MVHCommon {

// The rules of one call: column name -> position (the first entry of a name
// wins), and per position the imputation type and the imputed value.
struct ImputeRules {
  std::map<std::string, std::size_t> position;
  std::vector<int> types;
  std::vector<std::string> values;
};

// Appends the compact rules text as piece rows of `pieceLength` bytes after
// the table's rows (ROW_INDEX from 0); nothing when the first column is not
// a string column. Columns 2 to 4 (four-column tables) or column 2
// (two-column tables) are extended to the new row count.
void saveMissingValueModelText(const std::string& rulesText, KoltCommonObjects::InternalTable* modelTable,
                               unsigned long pieceLength = 600);

// The handler form used by the training drivers: the handler writes its rules
// (writeModelToJson(Json::Value&)); nothing happens when `save` is false.
template <class Handler>
void saveMissingValueModel(bool save, Handler* handler, KoltCommonObjects::InternalTable* modelTable,
                           unsigned long pieceLength = 600) {
  if (!save || handler == nullptr) return;
  Json::Value rules;
  handler->writeModelToJson(rules);
  saveMissingValueModelText(ModelTextWriter::writeCompactJson(rules), modelTable, pieceLength);
}

// Joins the CONTENT of the piece rows of a model table's first column in
// ROW_INDEX order (rows that are no piece objects are passed over).
std::string joinMissingValueModel(const KoltCommonObjects::InternalTable* modelTable);

// Parses a rules text: ERR_KIB_COMM_ERROR "parse missing value model
// failed." for a text that is no JSON; ERR_KIB_MISSINGS_HANDLER_ERROR when
// the root has no "impute_model".
ImputeRules parseMissingValueModel(const std::string& rulesText);

// Imputes the data table in place with the rules (nothing for an empty
// text); raises ERR_KIB_MISSINGS_HANDLER_ERROR when no row is left.
void imputeMissingValueWithModel(KoltCommonObjects::InternalTable* data, const qtk::string& rulesText, int threads,
                                 qtk::allocator& allocator);

// The imputation itself (the column-encoding code supplies it); the library's
// default raises ERR_KIB_MISSINGS_HANDLER_ERROR when there are rules to apply.
void applyImputeRules(KoltCommonObjects::InternalTable* data, const ImputeRules& rules, int threads,
                      qtk::allocator& allocator);

}  // namespace MVHCommon
}  // namespace ZFN_KIB
