/*
 * Stores a cluster model as rows of text, which the assignment driver later joins by index and
 * parses.
 */
#include "ClusterAnalysis/ClusterAssignment/ClusterModelTable.h"

#include <cstdint>
#include <string>
#include <string_view>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <json/json.h>

#include "Utilities/Kits/ModelTextWriter.h"

namespace ZFN_KIB {

namespace {
constexpr std::size_t kClusterModelPiece = 5000;
}

void writeClusterModelTable(const Json::Value& model, KoltCommonObjects::InternalTable* table) {
  const std::string text = ModelTextWriter::writeJson(model, true);
  KoltCommonObjects::ColumnBase* idx = table->getColumn(0);
  KoltCommonObjects::ColumnBase* content = table->getColumn(1);
  // Rounds up, so the last row holds the remainder: 12000 bytes give 3 rows of 5000, 5000 and
  // 2000, while exactly 10000 give 2.
  const std::size_t pieces = (text.size() + kClusterModelPiece - 1) / kClusterModelPiece;
  idx->resize(pieces);
  content->resize(pieces);
  for (std::size_t i = 0; i < pieces; ++i) {
    idx->set(i, static_cast<std::int32_t>(i));
    content->set(i, std::string_view(text).substr(i * kClusterModelPiece, kClusterModelPiece));
  }
}

}  // namespace ZFN_KIB
