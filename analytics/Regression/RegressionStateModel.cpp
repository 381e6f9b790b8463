/*
 * Reads a name-keyed model table in one pass, sorting its rows into coefficients, feature names,
 * category levels and numbered pieces of the missing-value rules, which are joined after the last
 * row. The results are added to what the members already hold, and form is left as it is.
 */
#include "Regression/RegressionStateModel.h"

#include <json/json.h>
#include <KoltCommonObjects/InternalTable.h>

#include "Regression/RegressionLiteral.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "Utilities/Kits/ModelTextWriter.h"

namespace ZFN_KIB {

void RegressionStateModel::readModelFromCoeKeyTab(const KoltCommonObjects::InternalTable* table) {
  const std::string tableName(table->getName().data(), table->getName().size());
  const std::string delimit(RegressionLiteral::DELIMIT);
  std::map<std::int64_t, std::string> pieces;
  std::string name;
  for (std::uint64_t r = 0; r < table->size64(); ++r) {
    if (!table->getColumn(0)->get(r, name)) impl_kib::raiseNullColumn(table, 0, tableName);
    // A leading brace alone marks a piece, and its value cell is never read, so it may be null.
    if (!name.empty() && name.front() == '{') {
      Json::Value piece;
      if (!ModelTextWriter::parseJson(name, piece) || !piece.isObject() || !piece["ROW_INDEX"].isIntegral() ||
          !piece["CONTENT"].isString() || piece["ROW_INDEX"].asInt64() < 0)
        KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG", "parse missing value model failed.");
      // a repeated index: the later piece replaces the earlier one
      pieces[piece["ROW_INDEX"].asInt64()] = piece["CONTENT"].asString();
      continue;
    }
    double value = 0;
    if (!table->getColumn(1)->get(r, value)) impl_kib::raiseNullColumn(table, 1, tableName);
    coefficientMap[name] = value;
    if (name == RegressionLiteral::INTERCEPT) continue;
    // The first delimiter splits the name: "COLOR", the delimiter and "red" give the feature COLOR
    // with the level red. The coefficient itself stays under the full name.
    const std::size_t cut = name.find(delimit);
    if (cut == std::string::npos) {
      featureNames.insert(name);
      continue;
    }
    const std::string column = name.substr(0, cut);
    featureNames.insert(column);
    categoricalLevels[column].insert(name.substr(cut + delimit.size()));
  }
  // the pieces in ascending index order; an index without a piece adds
  // nothing
  for (const auto& piece : pieces) missingValueModel += piece.second;
}

}  // namespace ZFN_KIB
