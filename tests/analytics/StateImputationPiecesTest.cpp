// Imputation rules kept with models: 600-byte piece rows, joining, parsing.
#include <gtest/gtest.h>

#include <string>

#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "StateEnabledFunctions/MVHCommon.h"
#include "services/kibDefines.h"

namespace state_imputation_pieces_test {

using namespace kibtest;
using namespace ZFN_KIB;

namespace {
// Column 0 holds text and the others numbers, matching a model table whose rules go into a string
// column. With rows = 0 the columns exist but are empty, so the pieces start at row 0.
TableHandle modelTable(int columns, int rows) {
  std::vector<Col> cols;
  for (int c = 0; c < columns; ++c) {
    Col col{"C" + std::to_string(c), c == 0 ? 83 : 100, {}};
    for (int r = 0; r < rows; ++r) col.cells.push_back(c == 0 ? Cell("row" + std::to_string(r)) : Cell(1.0 * r));
    cols.push_back(col);
  }
  return makeTable("MODEL", cols);
}
}  // namespace

TEST(StateImputationPieces, PiecesOf600Bytes) {
  for (std::size_t length : {600u, 601u, 1500u}) {
    std::string text(length, 'x');
    text[0] = '"';  // quotes and backslashes are escaped inside the piece
    // Index 599 is the last byte of the first piece. Its escape lengthens the JSON but must not
    // count towards the 600 bytes, or the piece count would change.
    text[599] = '\\';
    auto model = modelTable(2, 0);
    MVHCommon::saveMissingValueModelText(text, model.get(), 600);
    // Division rounded up: 600 gives 1199 / 600 = 1, 601 gives 1200 / 600 = 2 and 1500 gives 2099
    // / 600 = 3.
    const std::size_t pieces = (length + 599) / 600;
    ASSERT_EQ(model->size64(), pieces) << length;
    EXPECT_EQ(MVHCommon::joinMissingValueModel(model.get()), text);
    if (length == 601) {
      EXPECT_EQ(textAt(model.get(), 0, 1), "{\"CONTENT\":\"x\",\"ROW_INDEX\":1}");
    }
    EXPECT_EQ(model->getColumn(1)->size64(), pieces);
  }
}

namespace {
// Writes a rules document whose compact text has `length` bytes.
struct SizedRules {
  std::size_t length;
  // The wrapper {"a":""} takes 8 bytes, so the value fills the rest. length must be at least 8,
  // since the unsigned subtraction would wrap below that.
  void writeModelToJson(Json::Value& root) const { root["a"] = std::string(length - 8, 'r'); }
};
}  // namespace

TEST(StateImputationPieces, RulesTextIsCompactWithoutALineFeed) {
  for (std::size_t length : {600u, 601u}) {
    const SizedRules rules{length};
    auto model = modelTable(2, 0);
    MVHCommon::saveMissingValueModel(true, &rules, model.get());
    // At 600 bytes the text just fits one piece. A trailing line feed from the JSON writer would
    // make it 601 and add a second row, so this count catches it.
    ASSERT_EQ(model->size64(), length == 600 ? 1u : 2u) << length;
    const std::string joined = MVHCommon::joinMissingValueModel(model.get());
    EXPECT_EQ(joined.size(), length);
    EXPECT_EQ(joined.substr(0, 6), "{\"a\":\"");
    EXPECT_EQ(joined.back(), '}');
    const std::string row = textAt(model.get(), 0, 0);
    EXPECT_EQ(row.find('\n'), std::string::npos);
    EXPECT_EQ(row.substr(0, 12), "{\"CONTENT\":\"");
  }
}

TEST(StateImputationPieces, AppendedAfterExistingRowsAndOnlyInStringColumns) {
  auto model = modelTable(4, 5);
  MVHCommon::saveMissingValueModelText(std::string(700, 'a'), model.get(), 600);
  ASSERT_EQ(model->size64(), 7u);
  // The pieces land in rows 5 and 6, yet ROW_INDEX starts at 0: it numbers the pieces, not the
  // table's rows.
  EXPECT_NE(textAt(model.get(), 0, 5).find("\"ROW_INDEX\":0"), std::string::npos);
  EXPECT_NE(textAt(model.get(), 0, 6).find("\"ROW_INDEX\":1"), std::string::npos);
  EXPECT_EQ(textAt(model.get(), 3, 6), "<null>");
  auto three = modelTable(3, 0);
  MVHCommon::saveMissingValueModelText("abc", three.get(), 600);
  EXPECT_EQ(three->getColumn(0)->size64(), 1u);
  EXPECT_EQ(three->getColumn(1)->size64(), 0u);
  auto numeric = makeTable("M", {{"V", 100, {1.0}}});
  // The only column is numeric, so there is nowhere to put the text: the call returns without an
  // error and the table keeps its one row.
  MVHCommon::saveMissingValueModelText("abc", numeric.get(), 600);
  EXPECT_EQ(numeric->size64(), 1u);
}

TEST(StateImputationPieces, ParseRules) {
  const std::string text =
      "{\"impute_model\":{\"column_statistics\":[{\"COLUMN_NAME\":\"A\",\"NUMBER_OF_NULLS\":2,\"IMPUTATION_TYPE\":1,"
      "\"IMPUTED_VALUE\":\"3.5\"},{\"COLUMN_NAME\":\"A\",\"NUMBER_OF_NULLS\":0,\"IMPUTATION_TYPE\":2,"
      "\"IMPUTED_VALUE\":\"x\"}]}}";
  const MVHCommon::ImputeRules rules = MVHCommon::parseMissingValueModel(text);
  ASSERT_EQ(rules.types.size(), 2u);
  // Both entries for A stay in the parallel lists, which is why types has size 2 and values[1] is
  // "x". Only the lookup by name settles on index 0.
  EXPECT_EQ(rules.position.at("A"), 0u);  // the first entry of a name wins
  EXPECT_EQ(rules.values[1], "x");
  EXPECT_EQ(errorOf([] { MVHCommon::parseMissingValueModel("{not json"); }), 73001085);
  // Malformed text and well-formed JSON without impute_model give different error codes, while a
  // null column_statistics, checked next, counts as no rules and raises nothing.
  EXPECT_EQ(errorOf([] { MVHCommon::parseMissingValueModel("{\"other\":1}"); }), 73001422);
  EXPECT_TRUE(MVHCommon::parseMissingValueModel("{\"impute_model\":{\"column_statistics\":null}}").types.empty());
  auto data = makeTable("DATA", {{"A", 100, {1.0}}});
  MVHCommon::imputeMissingValueWithModel(data.get(), qtk::string(), 1, getGlobalKIBAllocator());
  EXPECT_EQ(data->size64(), 1u);
}

TEST(StateImputationPieces, MultiByteCharactersStayWhole) {
  std::string text(599, 'a');
  text += "\xC3\xA9\xC3\xA9";  // the 600-byte cut would fall inside the second character
  auto model = modelTable(2, 0);
  MVHCommon::saveMissingValueModelText(text, model.get(), 600);
  // The text has 599 + 4 = 603 bytes, which makes two pieces whether the first ends just before or
  // just after a character. The joined text below then shows that no byte was lost or replaced at
  // the cut.
  EXPECT_EQ(model->size64(), 2u);
  EXPECT_EQ(MVHCommon::joinMissingValueModel(model.get()), text);
}

}  // namespace state_imputation_pieces_test
