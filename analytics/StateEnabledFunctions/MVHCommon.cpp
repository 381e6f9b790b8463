// Imputation rules kept with models: piece rows and the imputation hand-over.
#include "StateEnabledFunctions/MVHCommon.h"

#include <algorithm>

#include <KoltCommonObjects/InternalTable.h>

#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace MVHCommon {

using KoltCommonObjects::InternalTable;

void saveMissingValueModelText(const std::string& text, InternalTable* model, unsigned long pieceLength) {
  if (model == nullptr || model->getColumnCount() == 0 || model->getColumn(0)->getValueType() != KoltTypes::TYPE_STRING)
    return;
  // A length of 0 selects the same 600 that the declaration has as its default.
  if (pieceLength == 0) pieceLength = 600;
  KoltCommonObjects::ColumnBase* first = model->getColumn(0);
  // Taken once before anything is written, so row numbers come from start + pieces and not from
  // the growing column.
  const std::uint64_t start = model->size64();
  std::uint64_t pieces = 0;
  // pieces end on character boundaries, so no UTF-8 character is cut in two
  qtk::string block;
  for (std::size_t offset = 0; offset < text.size(); ++pieces) {
    // A UTF-8 character takes up to 4 bytes, so a limit of at least 4 leaves room for a whole one.
    // The loop relies on this, as it ends only if each piece moves offset forward. 1300 ASCII
    // bytes at 600 make pieces of 600, 600 and 100 with ROW_INDEX 0, 1 and 2.
    const unsigned used = splitStringBlock(text, block, static_cast<unsigned>(offset),
                                           static_cast<unsigned>(std::max<unsigned long>(pieceLength, 4)));
    Json::Value piece;
    piece["ROW_INDEX"] = Json::UInt64(pieces);
    piece["CONTENT"] = std::string(block.data(), block.size());
    first->set(start + pieces, std::string_view(ModelTextWriter::writeCompactJson(piece)));
    offset += used;
  }
  // Columns are only lengthened, never cut, and tables with any other column count keep their
  // further columns as they are.
  const std::size_t cols = model->getColumnCount();
  if (cols == 4 || cols == 2)
    for (std::size_t c = 1; c < cols; ++c)
      if (model->getColumn(c)->size64() < start + pieces) model->getColumn(c)->resize(start + pieces);
}

std::string joinMissingValueModel(const InternalTable* model) {
  if (model == nullptr || model->getColumnCount() == 0) return {};
  const KoltCommonObjects::ColumnBase* first = model->getColumn(0);
  std::vector<std::pair<std::uint64_t, std::string>> pieces;
  std::string cell;
  for (std::uint64_t r = 0; r < first->size64(); ++r) {
    // The test for a leading brace spares a JSON parse for the model's other rows; objects lacking
    // the two members, or with other value types, are dropped after it.
    if (!first->get(r, cell) || cell.empty() || cell.front() != '{') continue;
    Json::Value v;
    if (!ModelTextWriter::parseJson(cell, v) || !v.isObject() || !v.isMember("ROW_INDEX") || !v.isMember("CONTENT") ||
        !v["ROW_INDEX"].isUInt64() || !v["CONTENT"].isString())
      continue;
    pieces.emplace_back(v["ROW_INDEX"].asUInt64(), v["CONTENT"].asString());
  }
  // The order comes from ROW_INDEX, not from the table: pieces read as 2, 0, 1 are joined as 0, 1,
  // 2. Equal indices keep their table order and are both joined.
  std::stable_sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  for (auto& p : pieces) text += p.second;
  return text;
}

ImputeRules parseMissingValueModel(const std::string& text) {
  Json::Value root;
  if (!ModelTextWriter::parseJson(text, root))
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "parse missing value model failed.");
  // isObject has to come first, since isMember may only be asked of an object or null value.
  if (!root.isObject() || !root.isMember("impute_model")) {
    const char* msg = "invalid json model, there is no member 'impute_model' in the json object.";
    KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 1) << msg;
    KIB_RAISE(ERR_KIB_MISSINGS_HANDLER_ERROR, "ERROR", msg);
  }
  ImputeRules rules;
  const Json::Value& stats = root["impute_model"]["column_statistics"];
  if (!stats.isArray()) return rules;  // a handler without columns
  const Json::ArrayIndex n = stats.size();
  // Both vectors are sized up front, so one position indexes types and values alike.
  rules.types.resize(n);
  rules.values.resize(n);
  try {
    for (Json::ArrayIndex i = 0; i < n; ++i) {
      const Json::Value& c = stats[i];
      // emplace leaves an existing name alone: entries A, B, A map A to 0 and B to 1, while the
      // third still fills types[2] and values[2] with no name leading there.
      rules.position.emplace(c["COLUMN_NAME"].asString(), i);
      rules.types[i] = c["IMPUTATION_TYPE"].asInt();
      // Kept as text whatever its JSON type, so a number 5 becomes "5". A value that cannot be
      // converted, such as an array, throws and is raised below as a handler error.
      rules.values[i] = c["IMPUTED_VALUE"].asString();
    }
  } catch (const Json::Exception& e) {
    KIB_RAISE(ERR_KIB_MISSINGS_HANDLER_ERROR, "ERROR", e.what());
  }
  return rules;
}

// Being weak, this body gives way at link time to an ordinary definition of the same function.
// Without one, empty rules pass quietly and other rules raise instead of leaving the data
// unimputed unnoticed.
__attribute__((weak)) void applyImputeRules(InternalTable*, const ImputeRules& rules, int, qtk::allocator&) {
  if (!rules.types.empty())
    KIB_RAISE(ERR_KIB_MISSINGS_HANDLER_ERROR, "ERROR", "the imputation of missing values is not part of this build");
}

void imputeMissingValueWithModel(InternalTable* data, const qtk::string& rulesText, int threads,
                                 qtk::allocator& allocator) {
  if (rulesText.empty() || data == nullptr) return;
  const ImputeRules rules = parseMissingValueModel(std::string(rulesText.data(), rulesText.size()));
  applyImputeRules(data, rules, threads, allocator);
  // Checked after the rules have run because they may delete rows. A table that was empty from the
  // start ends here too, but only when there is a rules text.
  if (data->size64() == 0) {
    const std::string msg = "table " + std::string(data->getName()) +
                            " is empty after applying the imputation strategy! Try to use imputation types "
                            "other than 'DELETE'.";
    KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 1) << msg;
    KIB_RAISE(ERR_KIB_MISSINGS_HANDLER_ERROR, "ERROR", msg);
  }
}

}  // namespace MVHCommon
}  // namespace ZFN_KIB
